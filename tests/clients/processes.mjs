// Child processes of the client tests. Each command runs in a process group
// of its own, so that a command that hangs can be ended with everything it
// started (a package manager starts the launcher, which starts the probes).
// Every group still running when this process ends, or is interrupted, is
// ended by the id recorded when it was started.
import { spawn } from "node:child_process";

const running = new Set();

function endAll() {
  for (const pid of running) {
    try {
      process.kill(-pid, "SIGKILL");
    } catch {
      // Already gone.
    }
  }
  running.clear();
}

process.on("exit", endAll);

// Cleanup functions run once, last registered first, when this process is
// told to stop, before it ends with the status a shell gives for that signal.
const onStop = [];
export function whenStopped(cleanup) {
  onStop.push(cleanup);
}

for (const [signal, number] of [["SIGINT", 2], ["SIGTERM", 15], ["SIGHUP", 1]]) {
  process.on(signal, () => {
    for (const cleanup of onStop.splice(0).reverse()) {
      try {
        cleanup();
      } catch {
        // Stopping anyway.
      }
    }
    endAll();
    process.exit(128 + number);
  });
}

// Runs `file` with `args` and resolves with what it wrote and how it ended.
// Never rejects: a command that cannot start, or that outlives `timeout`,
// comes back with `error` set, for the test to report.
export function run(file, args, { cwd, env, timeout = 300_000, input = "" } = {}) {
  return new Promise((resolve) => {
    const started = Date.now();
    const child = spawn(file, args, { cwd, env, detached: true, stdio: ["pipe", "pipe", "pipe"] });
    let stdout = "";
    let stderr = "";
    let error;
    child.stdout.setEncoding("utf8").on("data", (chunk) => (stdout += chunk));
    child.stderr.setEncoding("utf8").on("data", (chunk) => (stderr += chunk));
    child.stdin.on("error", () => {});
    child.stdin.end(input);
    if (child.pid) running.add(child.pid);
    const timer = setTimeout(() => {
      error = new Error(`${file} ${args.join(" ")} did not end within ${timeout / 1000} s`);
      try {
        process.kill(-child.pid, "SIGKILL");
      } catch {
        // Ended just now.
      }
    }, timeout);
    child.on("error", (cause) => {
      error = new Error(`${file} could not be started: ${cause.message}`);
    });
    child.on("close", (status, signal) => {
      clearTimeout(timer);
      running.delete(child.pid);
      resolve({ status, signal, stdout, stderr, error, seconds: (Date.now() - started) / 1000 });
    });
  });
}

// A long build log keeps its first lines, where a compiler's first error
// is, and its last, where the tool says why it stopped.
export function abridged(text, keep = 40) {
  const lines = text.split("\n");
  if (lines.length <= 2 * keep + 1) return text;
  return [...lines.slice(0, keep), `[... ${lines.length - 2 * keep} lines left out ...]`, ...lines.slice(-keep)].join("\n");
}

// The same, for steps that must work for the tests to mean anything
// (installing a tool, packing, publishing): any failure throws, with the
// command's own output in the message.
export async function runOrThrow(what, file, args, options) {
  const result = await run(file, args, options);
  if (result.error || result.status !== 0) {
    const why = result.error ? result.error.message : `exit status ${result.status ?? result.signal}`;
    throw new Error(`${what} failed (${why})\n--- stdout\n${abridged(result.stdout)}\n--- stderr\n${abridged(result.stderr)}`);
  }
  return result;
}
