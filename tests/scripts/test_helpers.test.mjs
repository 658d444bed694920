// The helpers that keep the tests hermetic: a child started with the
// end-to-end tests' environment reads none of the user's start-up files,
// even from a runner without SHLVL whose HOME has a .bashrc that changes
// PATH; and what a marked child leaves running, out of its process group,
// is ended.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { endMarked, marked } from "../leftovers.mjs";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "kavri-test-helpers-"));
process.on("exit", () => fs.rmSync(scratch, { recursive: true, force: true }));

test("a bash started with the tests' environment reads no start-up file, from any runner", () => {
  const home = path.join(scratch, "home");
  fs.mkdirSync(path.join(home, "bin"), { recursive: true });
  fs.writeFileSync(path.join(home, ".bashrc"), 'export PATH="$HOME/bin:$PATH"\necho "from .bashrc" >&2\n');
  fs.writeFileSync(path.join(home, "env.sh"), 'echo "from BASH_ENV" >&2\n');
  const script = `import { spawnSync } from "node:child_process";
import { cleanEnv } from ${JSON.stringify(path.join(repoRoot, "tests", "e2e", "helpers.mjs"))};
const env = cleanEnv({ PATH: "/usr/bin:/bin" });
const shell = spawnSync("bash", ["-c", 'echo "$PATH"; [ -z "$(ls -A "$HOME")" ] && echo "empty HOME"'], { env, encoding: "utf8" });
process.stdout.write(JSON.stringify([shell.stdout, shell.stderr, env.HOME !== process.env.HOME]));`;
  const env = { PATH: process.env.PATH, HOME: home, BASH_ENV: path.join(home, "env.sh"), SSH_CLIENT: "10.0.0.1 50000 22" };
  const runner = spawnSync(process.execPath, ["--input-type=module", "-e", script], { env, encoding: "utf8" });
  assert.equal(runner.status, 0, runner.stderr);
  assert.deepEqual(JSON.parse(runner.stdout), ["/usr/bin:/bin\nempty HOME\n", "", true]);
});

// Gone, or a zombie that only waits for init to reap it.
const running = (pid) => {
  try {
    return !/^\S+ \(.*\) [ZX]/s.test(fs.readFileSync(`/proc/${pid}/stat`, "utf8"));
  } catch {
    return false;
  }
};
const commandOf = (pid) => (running(pid) ? fs.readFileSync(`/proc/${pid}/cmdline`, "latin1").split("\0")[0] : "");
const pause = () => Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 10);

test("what a marked child leaves running, in a session of its own, is ended", () => {
  const pidFile = path.join(scratch, "left.pid");
  const run = marked({ PATH: process.env.PATH });
  const started = spawnSync("/bin/sh", ["-c", `setsid sleep 1000 >/dev/null 2>&1 & echo $! >"${pidFile}"`], { env: run.env });
  assert.equal(started.status, 0);
  const pid = Number(fs.readFileSync(pidFile, "utf8"));
  for (let i = 0; i < 500 && commandOf(pid) !== "sleep"; i++) pause();
  assert.equal(endMarked(run.mark), 1);
  for (let i = 0; i < 500 && running(pid); i++) pause();
  assert.equal(running(pid), false);
});

// The runner's time limit stops a test file with SIGTERM.
test("a test file told to stop ends what its runs left running, then ends as the signal would", async () => {
  const pidFile = path.join(scratch, "orphan.pid");
  const script = `import { spawn } from "node:child_process";
import { marked } from ${JSON.stringify(path.join(repoRoot, "tests", "leftovers.mjs"))};
spawn("/bin/sh", ["-c", 'setsid sleep 1000 >/dev/null 2>&1 & echo $! >"${pidFile}"'], { env: marked({ PATH: process.env.PATH }).env });
setInterval(() => {}, 1000);`;
  const { spawn } = await import("node:child_process");
  const file = spawn(process.execPath, ["--input-type=module", "-e", script], { stdio: "ignore" });
  const ended = new Promise((resolve) => file.on("close", (status, signal) => resolve({ status, signal })));
  for (let i = 0; i < 500 && !(fs.existsSync(pidFile) && commandOf(Number(fs.readFileSync(pidFile, "utf8"))) === "sleep"); i++) pause();
  const pid = Number(fs.readFileSync(pidFile, "utf8"));
  file.kill("SIGTERM");
  assert.deepEqual(await ended, { status: 143, signal: null });
  for (let i = 0; i < 500 && running(pid); i++) pause();
  assert.equal(running(pid), false);
});
