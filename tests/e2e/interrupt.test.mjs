// Ctrl-C while a probe is running: the watcher shows the cursor, ends the
// run with status 130 (the project is written) and takes the probe's
// process group with it, also when the probe is still being started.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { spawnCli, cleanEnv, fakeTools, launcher, tempDir } from "./helpers.mjs";
import { isRunning } from "../files.mjs";

const strace = spawnSync("sh", ["-c", "command -v strace"], { encoding: "utf8" }).stdout.trim();
const straceWorks = strace !== "" && spawnSync(strace, ["-qq", "-e", "trace=none", "true"]).status === 0;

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
