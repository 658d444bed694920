// How the probes run, as seen from outside: side by side, apart from the
// user's terminal, through any amount of output, and all ended by Ctrl-C.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { runCli, spawnCli, cleanEnv, fakeTools, tempDir } from "./helpers.mjs";
import { runLauncherPty, plainEnv } from "./pty.mjs";
import { isRunning } from "../files.mjs";

// The tools that the cargo/yew stack probes: the four shared ones, the
// framework CLI, Trunk and the wasm32 target.
const YEW_TOOLS = ["rustc", "cargo", "pkg-config", "trunk", "rustup"];
const YEW = ["my-app", "-m", "cargo", "-t", "yew", "-y"];


async function until(condition) {
  for (let i = 0; i < 1000 && !condition(); i++) await new Promise((resolve) => setTimeout(resolve, 20));
}

test("the probes of one run overlap", () => {
  const log = path.join(tempDir("kavri-times-"), "times");
  // Each probe notes when it starts and when it ends, and stays a while in
  // between, so that probes run one after another could not overlap.
  const body = (answer) => `echo "start $(/usr/bin/date +%s%N)" >>"${log}"; /usr/bin/sleep 0.3; ${answer}; echo "end $(/usr/bin/date +%s%N)" >>"${log}"`;
  const tools = Object.fromEntries(YEW_TOOLS.map((name) => [name, body("true")]));
  tools.cargo = body('[ "$1" = kavri ] && echo "kavri-cli 2.1.0"; true');
  tools.rustup = body("echo wasm32-unknown-unknown");
  const result = runCli(YEW, { env: cleanEnv({ PATH: fakeTools(tools) }) });
  assert.equal(result.status, 0, result.stderr);
  assert.ok(!result.stdout.includes("missing dependencies"), result.stdout);

  const marks = fs.readFileSync(log, "utf8").trim().split("\n").map((line) => line.split(" "));
  const times = (kind) => marks.filter(([mark]) => mark === kind).map(([, nanoseconds]) => BigInt(nanoseconds));
  const starts = times("start");
  const ends = times("end");
  // rustc, cargo -V, both pkg-config, cargo kavri -V, trunk, rustup.
  assert.equal(starts.length, 7);
  assert.equal(ends.length, 7);
  const lastStart = starts.reduce((a, b) => (a > b ? a : b));
  const firstEnd = ends.reduce((a, b) => (a < b ? a : b));
  assert.ok(lastStart < firstEnd, "every probe started before the first one ended");
});

test("the wasm32 target counts when rustup lists it after 5 MB of other output", () => {
  const tools = fakeTools({
    rustc: "true",
    cargo: '[ "$1" = kavri ] && echo "kavri-cli 2.1.0"; true',
    "pkg-config": "true",
    trunk: "true",
    rustup: "/usr/bin/head -c 5000000 /dev/zero | /usr/bin/tr '\\0' x; echo; echo wasm32-unknown-unknown",
  });
  const result = runCli(YEW, { env: cleanEnv({ PATH: tools }) });
  assert.equal(result.status, 0, result.stderr);
  assert.ok(!result.stdout.includes("wasm32 target"), result.stdout);
  assert.ok(!result.stdout.includes("missing dependencies"), result.stdout);
});

// rustup's answer comes from a child it leaves behind, a moment after
// rustup itself has ended: what arrives then is still read.
test("output that a tool's child prints just after the tool has ended still counts", () => {
  const tools = fakeTools({
    rustc: "true",
    cargo: '[ "$1" = kavri ] && echo "kavri-cli 2.1.0"; true',
    "pkg-config": "true",
    trunk: "true",
    rustup: "(/usr/bin/sleep 0.1; echo wasm32-unknown-unknown) & exit 0",
  });
  const result = runCli(YEW, { env: cleanEnv({ PATH: tools }) });
  assert.equal(result.status, 0, result.stderr);
  assert.ok(!result.stdout.includes("missing dependencies"), result.stdout);
});

test("a probe that writes to /dev/tty shows nothing on the user's terminal", () => {
  const tools = fakeTools({ rustc: "echo KAVRI-TTY-LEAK >/dev/tty; true", node: "echo KAVRI-TTY-LEAK >/dev/tty; true" });
  const report = runLauncherPty(["my-app", "-m", "npm", "-t", "vanilla", "-y"], [], {
    cwd: tempDir(),
    env: plainEnv({ PATH: tools }),
  });
  assert.equal(report.error, null);
  assert.equal(report.status, 0, report.screen);
  assert.ok(report.screen.includes("Template created!"), report.screen);
  assert.ok(!report.screen.includes("KAVRI-TTY-LEAK"), report.screen);
});

// "Template created!" waits for the probes to finish its line; Ctrl-C
// then must not leave the shell's next output on it.
test("Ctrl-C while the probes run ends the line of Template created! before the run ends", () => {
  const tools = fakeTools({ rustc: "/usr/bin/sleep 1000" });
  const report = runLauncherPty(["my-app", "-m", "npm", "-t", "vanilla", "-y"], [{ expect: "Template created!" }, "\x03"], {
    cwd: tempDir(),
    env: plainEnv({ PATH: tools }),
  });
  assert.equal(report.error, null);
  assert.equal(report.status, 130, report.screen);
  // The terminal itself echoes the key as ^C.
  assert.equal(report.screen.replace("^C", ""), "\r\nTemplate created!\r\n\x1b[?25h");
});

// Ctrl-C can reach a probe in the moment of its start, before it leaves the
// terminal's process group, and reaches this run too, a little later when
// the machine is busy: the probe's end must not be taken for a missing tool.
// A probe that ends itself by SIGINT alone is a failed probe, after a wait.
test("a probe ended by the interrupt key waits for the run's own interrupt", () => {
  // Sent from a session of its own, which outlives the probe's group once
  // it is there (the mark), and only to the run that started the probe,
  // should the run have ended.
  const mark = path.join(tempDir("kavri-mark-"), "left");
  const toUs = "/usr/bin/grep -qa create-kavri-app /proc/$PPID/cmdline && /usr/bin/kill -INT $PPID";
  const laterToUs = `/usr/bin/setsid /bin/sh -c ": >'${mark}'; /usr/bin/sleep 0.2; ${toUs}" >/dev/null 2>&1 &
until [ -e '${mark}' ]; do /usr/bin/sleep 0.01; done; /usr/bin/kill -INT $$`;
  const cases = [
    [laterToUs, 130, "\nTemplate created!\n", "\x1b[?25h"],
    ["/usr/bin/kill -INT $$", 0, /^\nTemplate created!\n\nYour system is .*missing dependencies.*\n.*\n│ .*Rust/, ""],
  ];
  for (const [rustc, status, stdout, stderr] of cases) {
    const result = runCli(["my-app", "-m", "npm", "-t", "vanilla", "-y"], { cwd: tempDir(), env: cleanEnv({ PATH: fakeTools({ rustc }) }) });
    assert.equal(result.status, status, rustc);
    if (typeof stdout === "string") assert.equal(result.stdout, stdout, rustc);
    else assert.match(result.stdout, stdout, rustc);
    assert.equal(result.stderr, stderr, rustc);
  }
});

test("SIGINT while several probes run kills every one of them with what it started", async () => {
  const marks = tempDir("kavri-marks-");
  const pidFile = (name) => path.join(marks, name);
  const hang = (name) => `/usr/bin/sleep 1000 & echo $! >"${pidFile(name)}.tmp"; /usr/bin/mv "${pidFile(name)}.tmp" "${pidFile(name)}"; wait`;
  const names = ["rustc", "cargo", "node"];
  const tools = fakeTools(Object.fromEntries(names.map((name) => [name, hang(name)])));
  const child = spawnCli(["my-app", "-m", "npm", "-t", "vanilla", "-y"], { env: cleanEnv({ PATH: tools }) });
  child.stdout.resume();
  child.stderr.resume();
  await until(() => names.every((name) => fs.existsSync(pidFile(name))));
  const sleepers = names.map((name) => Number(fs.readFileSync(pidFile(name), "utf8")));
  child.kill("SIGINT");
  await new Promise((resolve) => child.on("close", resolve));
  await until(() => !sleepers.some(isRunning));
  assert.deepEqual(sleepers.filter(isRunning), [], "no probe's child is left");
});
