// Ctrl-C while a probe is running: the watcher shows the cursor, ends the
// run with status 0 and takes the probe's process group with it.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { spawnCli, cleanEnv, fakeTools, tempDir } from "./helpers.mjs";
import { isRunning } from "../files.mjs";


test("SIGINT during a probe, after the project is written, ends the run with status 130 and kills the probe", async () => {
  const marks = tempDir("kavri-marks-");
  const pidFile = path.join(marks, "pid");
  const tools = fakeTools({ rustc: `/bin/sleep 1000 & echo $! > "${pidFile}"; wait` });
  const child = spawnCli(["my-app", "-m", "npm", "-t", "vanilla", "-y"], { env: cleanEnv({ PATH: tools }) });
  let stderr = "";
  child.stderr.on("data", (chunk) => (stderr += chunk));
  child.stdout.resume();
  for (let i = 0; i < 1000 && (!fs.existsSync(pidFile) || fs.readFileSync(pidFile, "utf8").trim() === ""); i++) {
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  const sleeper = Number(fs.readFileSync(pidFile, "utf8"));
  child.kill("SIGINT");
  const [status] = await new Promise((resolve) => child.on("close", (...end) => resolve(end)));
  assert.equal(status, 130);
  assert.equal(stderr, "\x1b[?25h");
  for (let i = 0; i < 100 && isRunning(sleeper); i++) await new Promise((resolve) => setTimeout(resolve, 20));
  assert.equal(isRunning(sleeper), false, "the probe's child is gone");
});
