// Ctrl-C while a probe is running: the watcher shows the cursor, ends the
// run with status 130 (the project is written) and takes the probe's
// process group with it, also when the probe is still being started.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { spawnCli, cleanEnv, fakeTools, launcher, strace, straceWorks, tempDir, BOLD, RED, RESET } from "./helpers.mjs";
import { isRunning } from "../files.mjs";


const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A fake rustc that leaves a sleeper in its group and names it in a file.
function sleepingRustc() {
  const pidFile = path.join(tempDir("kavri-marks-"), "pid");
  return { pidFile, tools: fakeTools({ rustc: `/bin/sleep 1000 & echo $! > "${pidFile}"; wait` }) };
}

async function sleeperOf(pidFile) {
  for (let i = 0; i < 1000 && (!fs.existsSync(pidFile) || fs.readFileSync(pidFile, "utf8").trim() === ""); i++) await sleep(20);
  return Number(fs.readFileSync(pidFile, "utf8"));
}

// Sends SIGINT to the launcher and checks how the run ends.
async function interrupt(child, launcherPid, sleeper) {
  let stderr = "";
  let stdout = "";
  child.stderr.on("data", (chunk) => (stderr += chunk));
  child.stdout.on("data", (chunk) => (stdout += chunk));
  process.kill(launcherPid, "SIGINT");
  const [status] = await new Promise((resolve) => child.on("close", (...end) => resolve(end)));
  assert.deepEqual({ status, stderr }, { status: 130, stderr: "\x1b[?25h" }, stdout);
  // A busy machine may take a while to deliver the kill and tear the process down.
  for (let i = 0; i < 500 && isRunning(sleeper); i++) await sleep(20);
  assert.equal(isRunning(sleeper), false, "the probe's child is gone");
}

const ARGS = ["my-app", "-m", "npm", "-t", "vanilla", "-y"];

test("SIGINT during a probe, after the project is written, ends the run with status 130 and kills the probe", async () => {
  const { pidFile, tools } = sleepingRustc();
  const child = spawnCli(ARGS, { env: cleanEnv({ PATH: tools }) });
  const sleeper = await sleeperOf(pidFile);
  await interrupt(child, child.pid, sleeper);
});

// strace holds the launcher's thread after each process it starts has been
// made (and the probe already runs), before the run knows of it: the
// interrupt arrives just then.
test("SIGINT between the start of a probe and its registration still kills the probe", { skip: !straceWorks && "needs strace" }, async () => {
  const { pidFile, tools } = sleepingRustc();
  const delayed = ["-qq", "-o", "/dev/null", "-e", "trace=clone,clone3,vfork", "-e", "inject=clone,clone3,vfork:delay_exit=400000"];
  const child = spawn(strace, [...delayed, process.execPath, launcher, ...ARGS], { cwd: tempDir(), env: cleanEnv({ PATH: tools }) });
  const sleeper = await sleeperOf(pidFile);
  const [node] = fs.readFileSync(`/proc/${child.pid}/task/${child.pid}/children`, "utf8").trim().split(" ").map(Number);
  await interrupt(child, node, sleeper);
});

// The system call numbers that the tests below wait in, by the kernel's
// architecture: under user-mode emulation /proc shows the emulator's calls,
// which are the host's, not those of the Node.js it runs.
function kernelArch() {
  try {
    return fs.readFileSync("/proc/sys/kernel/arch", "utf8").trim();
  } catch {
    return { x64: "x86_64", arm64: "aarch64" }[process.arch];
  }
}
const CALLS = {
  x86_64: { flock: 73, mkdirat: 258, unlinkat: 263 },
  aarch64: { flock: 32, mkdirat: 34, unlinkat: 35 },
}[kernelArch()];

// Runs the launcher under strace, which holds the run's thread in `call`
// as `inject` says; once the thread is seen waiting there, SIGINT comes.
async function interruptedIn(call, inject, cwd, args) {
  const traced = ["-f", "-qq", "-o", "/dev/null", "-e", `trace=${call}`, "-e", `inject=${call}:${inject}`];
  const child = spawn(strace, [...traced, process.execPath, launcher, ...args], { cwd, env: cleanEnv({ PATH: tempDir() }) });
  let stderr = "";
  child.stderr.on("data", (chunk) => (stderr += chunk));
  const closed = new Promise((resolve) => child.on("close", (status) => resolve(status)));
  const waitingIn = (pid) => {
    try {
      return Number(fs.readFileSync(`/proc/${pid}/task/${pid}/syscall`, "utf8").split(" ")[0]) === CALLS[call];
    } catch {
      return false;
    }
  };
  // Seen once: strace also stops the thread as it enters the call, and a
  // second look a moment later may find it running on through it.
  let node;
  let waiting = false;
  for (let i = 0; i < 1000 && !waiting; i++) {
    await sleep(10);
    try {
      [node] = fs.readFileSync(`/proc/${child.pid}/task/${child.pid}/children`, "utf8").trim().split(" ").map(Number);
    } catch {}
    waiting = Boolean(node) && waitingIn(node);
  }
  assert.ok(waiting, `the run never waited in ${call}`);
  process.kill(node, "SIGINT");
  const status = await closed;
  // What strace itself says of a signal that came during a delay is its own.
  return { status, stderr: stderr.replace(new RegExp(`^${strace}: .*\n`, "gm"), "") };
}

// What an interrupt says of the target is what it holds at that moment:
// before the first removal it is as it was (and the run ends as one that
// changed nothing), after it partly emptied, and once the writing has begun
// an incomplete project.
test("SIGINT while the target is being changed says what it holds then", { skip: (!straceWorks || !CALLS) && "needs strace" }, async () => {
  const said = (text) => `\x1b[?25h${BOLD}${RED}error${RESET}: interrupted: ${text}\n`;
  const args = ["p", "-m", "npm", "-t", "vanilla", "-y", "-f"];
  const cases = [
    // Held in the lock taken just before the emptying.
    ["flock", "delay_exit=3000000", ["old1", "old2"], 0, (p) => `\`${p}\` was not changed`, ["old1", "old2"]],
    // Held after the first removal: the interrupt waits for it to end.
    ["unlinkat", "delay_exit=500000:when=1", ["old1", "old2"], 130, (p) => `\`${p}\` is partly emptied`, 1],
    // Held in the first directory of the project, after the target was made.
    ["mkdirat", "delay_exit=500000:when=2", null, 130, (p) => `the project in \`${p}\` is incomplete`, null],
  ];
  for (const [call, inject, files, status, message, left] of cases) {
    const cwd = tempDir();
    const p = path.join(cwd, "p");
    if (files) {
      fs.mkdirSync(p);
      for (const file of files) fs.writeFileSync(path.join(p, file), "mine\n");
    }
    const result = await interruptedIn(call, inject, cwd, args);
    assert.deepEqual(result, { status, stderr: said(message(p)) }, call);
    const now = fs.readdirSync(p).sort();
    if (typeof left === "number") assert.equal(now.filter((name) => name.startsWith("old")).length, left, call);
    else if (left !== null) assert.deepEqual(now, left, call);
  }
});
