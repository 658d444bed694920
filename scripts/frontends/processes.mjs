// Child processes of the check: each runs in a process group of its own, with
// its output going to a log file, so that a timeout or Ctrl-C can end the whole
// tree it started (npm, vite, esbuild...) by the group id recorded here, and
// nothing else.
import { spawn } from "node:child_process";
import fs from "node:fs";

const running = new Set();

// Resolves to { ok, code, signal, timedOut, error }; never rejects, so a job
// always has something to report.
export function run(command, args, { cwd, env, log, timeoutMs = 0 } = {}) {
  return new Promise((resolve) => {
    const out = fs.openSync(log, "a");
    fs.writeSync(out, `$ ${[command, ...args].join(" ")}\n`);
    let child;
    try {
      child = spawn(command, args, { cwd, env, stdio: ["ignore", out, out], detached: true });
    } catch (error) {
      fs.closeSync(out);
      resolve({ ok: false, code: null, signal: null, timedOut: false, error });
      return;
    }
    running.add(child.pid);
    let timedOut = false;
    const timer = timeoutMs
      ? setTimeout(() => {
          timedOut = true;
          killGroup(child.pid);
        }, timeoutMs)
      : null;
    const finish = (result) => {
      if (timer) clearTimeout(timer);
      running.delete(child.pid);
      fs.closeSync(out);
      resolve({ ...result, timedOut });
    };
    child.on("error", (error) => finish({ ok: false, code: null, signal: null, error }));
    child.on("exit", (code, signal) => finish({ ok: code === 0, code, signal, error: null }));
  });
}

// A short text for a failed run(): "exit status 2", "killed by SIGTERM"...
export function failureText(result, timeoutMs) {
  if (result.timedOut) return `timed out after ${Math.round(timeoutMs / 60000)} min`;
  if (result.error) return result.error.message;
  if (result.signal) return `killed by ${result.signal}`;
  return `exit status ${result.code}`;
}

function killGroup(pid) {
  try {
    process.kill(-pid, "SIGTERM");
  } catch {
    // already gone
  }
}

// Ends every process group that run() started and that is still running.
export function killAll() {
  for (const pid of running) killGroup(pid);
}

// The output of a short command that is expected to succeed (npm view...).
export function capture(command, args, { cwd, env } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { cwd, env, stdio: ["ignore", "pipe", "pipe"] });
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (chunk) => (stdout += chunk));
    child.stderr.on("data", (chunk) => (stderr += chunk));
    child.on("error", reject);
    child.on("exit", (code) => {
      if (code === 0) resolve(stdout);
      else reject(new Error(`${command} ${args.join(" ")}: exit status ${code}: ${stderr.trim().split("\n").pop()}`));
    });
  });
}
