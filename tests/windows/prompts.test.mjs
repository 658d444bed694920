// The prompts on Wine's console, driven through a pseudo-terminal as the
// Linux prompt tests drive a real one. Wine draws its console on the
// terminal by itself, so what is checked is the outcome (status, files,
// the terminal mode afterwards), not the frames.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { endMarked, marked } from "../leftovers.mjs";

const env = process.env;
const ready = env.KAVRI_WINE && env.KAVRI_WINDOWS_NODE && env.WINEPREFIX;
const skip = ready ? false : "run through scripts/test-windows";
const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../..");
const windowsPath = (file) => "Z:" + path.resolve(file).replaceAll("/", "\\");

const keys = { up: "\x1b[A", down: "\x1b[B", enter: "\r", ctrlC: "\x03" };

// An empty HOME for every run, so that nothing of the user's changes one.
const home = fs.mkdtempSync(path.join(os.tmpdir(), "kavri-win-home-"));
process.on("exit", () => fs.rmSync(home, { recursive: true, force: true }));

// What the run leaves under Wine (node.exe, a probe) is ended when it returns.
function runPty(args, steps, cwd, extraEnv = {}) {
  const run = marked({
    PATH: env.PATH,
    HOME: home,
    WINEPREFIX: env.WINEPREFIX,
    WINEDEBUG: "-all",
    WINEPATH: "",
    NODE_SKIP_PLATFORM_CHECK: "1",
    LANG: "C.UTF-8",
    ...extraEnv,
  });
  const job = {
    argv: [env.KAVRI_WINE, env.KAVRI_WINDOWS_NODE, windowsPath(path.join(root, "bin", "create-kavri-app.js")), ...args],
    cwd,
    env: run.env,
    steps: steps.map((step) => (typeof step === "string" ? { send: step } : step)),
    timeout: 30_000,
  };
  const result = spawnSync("python3", [path.join(root, "tests", "e2e", "pty_run.py")], {
    input: JSON.stringify(job),
    encoding: "utf8",
    timeout: 120_000,
  });
  endMarked(run.mark);
  assert.equal(result.status, 0, result.stderr);
  return JSON.parse(result.stdout);
}

const tempDir = () => fs.mkdtempSync(path.join(os.tmpdir(), "kavri-win-pty-"));

test("language, package manager, template and flavor are chosen with the arrows", { skip }, () => {
  const cwd = tempDir();
  const result = runPty(
    ["demo", "--identifier", "com.example.demo"],
    [
      { expect: "Choose which language" }, keys.down, keys.up, keys.enter,
      { expect: "Choose your package manager" }, keys.down, keys.down, keys.enter,
      { expect: "Choose your UI template" }, keys.down, keys.down, keys.down, keys.enter,
      { expect: "Choose your UI flavor" }, keys.down, keys.enter,
      { expect: "npm install" },
    ],
    cwd,
  );
  assert.equal(result.error, null, result.screen);
  assert.equal(result.status, 0);
  assert.ok(fs.existsSync(path.join(cwd, "demo", "src", "main.jsx")));
  assert.equal(result.modeAfter, result.modeBefore);
  fs.rmSync(cwd, { recursive: true, force: true });
});

// Characters outside the BMP arrive from Wine's terminal console as two
// replacement characters, not as a surrogate pair: their translation is
// covered by the unit tests (WindowsKeys) instead.
// The project name reaches the disk through the path it is joined into, as
// UTF-8 turned into the UTF-16 of Windows paths.
test("typed names reach the disk as UTF-8", { skip }, () => {
  const cwd = tempDir();
  const name = "Ünïcode-Прил-中文";
  const result = runPty(
    ["--manager", "npm", "--template", "vanilla"],
    [
      { expect: "Project name" }, name, keys.enter,
      { expect: "Package name" }, keys.enter,
      { expect: "Identifier" }, keys.enter,
      { expect: "npm install" },
    ],
    cwd,
  );
  assert.equal(result.error, null, result.screen);
  assert.equal(result.status, 0);
  assert.deepEqual(fs.readdirSync(cwd), [name]);
  assert.match(fs.readFileSync(path.join(cwd, name, "package.json"), "utf8"), /"name": "ünïcode-прил-中文"/);
  fs.rmSync(cwd, { recursive: true, force: true });
});

test("the overwrite question takes y and overwrites, or n and cancels", { skip }, () => {
  const args = ["demo", "--identifier", "com.example.demo", "--manager", "npm", "--template", "vanilla"];
  const question = "demo directory is not empty, do you want to overwrite?";
  for (const [answer, status] of [["y", 0], ["n", 1]]) {
    const cwd = tempDir();
    fs.mkdirSync(path.join(cwd, "demo"));
    fs.writeFileSync(path.join(cwd, "demo", "keep.txt"), "keep");
    const result = runPty(args, [{ expect: question }, "x", answer, { pause: 2000 }], cwd);
    assert.equal(result.error, null, result.screen);
    assert.equal(result.status, status, result.screen);
    assert.equal(fs.existsSync(path.join(cwd, "demo", "keep.txt")), answer === "n");
    fs.rmSync(cwd, { recursive: true, force: true });
  }
});

test("Ctrl-C at a prompt ends with status 0, nothing written, the terminal given back", { skip }, () => {
  const cwd = tempDir();
  const result = runPty([], [{ expect: "Project name" }, "half", keys.ctrlC], cwd);
  assert.equal(result.error, null, result.screen);
  assert.equal(result.status, 0);
  assert.deepEqual(fs.readdirSync(cwd), []);
  assert.equal(result.modeAfter, result.modeBefore);
  assert.ok(result.screen.includes("\x1b[?25h"));
  fs.rmSync(cwd, { recursive: true, force: true });
});

// The probes run after the project is written; a tool that never answers is
// ended with its whole process tree when Ctrl-C comes, the run goes no
// further (no killed tool is reported missing), and the status says that
// the disk has changed. Which thread goes on first after the kill, the
// interrupt's or the run's own, is up to the scheduler, so Ctrl-C comes at
// several moments (while the probe is being started, and while it hangs),
// each several times: 20 runs in a row.
const probeMoments = [0, 100, 300, 800, 1500];
const probeRounds = 4;

test("Ctrl-C while a probe hangs ends its process tree, with status 130", { skip }, () => {
  const tools = tempDir();
  fs.writeFileSync(
    path.join(tools, "node.cmd"),
    '@echo off\r\ncmd /d /c "for /l %%i in () do rem"\r\n',
  );
  const marker = path.basename(tools);
  for (let round = 1; round <= probeRounds; round++) {
    for (const moment of probeMoments) {
      const cwd = tempDir();
      const result = runPty(
        ["app", "-m", "npm", "-t", "vanilla", "--yes"],
        [{ expect: "Template created!" }, { pause: moment }, keys.ctrlC],
        cwd,
        { WINEPATH: windowsPath(tools) },
      );
      const seen = `Ctrl-C ${moment} ms after the project, round ${round}:\n${result.screen}`;
      assert.equal(result.error, null, seen);
      assert.equal(result.status, 130, seen);
      assert.ok(!result.screen.includes("missing dependencies"), seen);
      assert.ok(fs.existsSync(path.join(cwd, "app", "package.json")));
      // Nothing of the probe is left running.
      const left = spawnSync("ps", ["-eo", "args"], { encoding: "utf8" }).stdout
        .split("\n")
        .filter((line) => line.includes(marker));
      assert.deepEqual(left, [], seen);
      fs.rmSync(cwd, { recursive: true, force: true });
    }
  }
  fs.rmSync(tools, { recursive: true, force: true });
});
