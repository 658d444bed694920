// Shared helpers of the end-to-end tests: they start the real launcher in a
// child process and hand back exactly what it wrote and how it ended.
import { spawnSync, spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { listFiles } from "../files.mjs";
import { endMarked, fileMark, marked } from "../leftovers.mjs";

export { listFiles };

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
export const launcher = path.join(repoRoot, "bin", "create-kavri-app.js");

// The addon under test, named explicitly so that no other file the loader
// might find (a stale prebuilds/ left by `npm pack`, say) can stand in for it.
// KAVRI_TEST_ADDON runs the suite against another build, such as a prebuilt file.
export const addonFile = path.resolve(process.env.KAVRI_TEST_ADDON ?? path.join(repoRoot, "build", "create_kavri_app.node"));
if (!fs.existsSync(addonFile)) throw new Error(`the addon under test is missing: ${addonFile}`);

export const GREEN = "\x1b[32m";
export const YELLOW = "\x1b[33m";
export const RED = "\x1b[31m";
export const BLUE = "\x1b[34m";
export const BOLD = "\x1b[1m";
export const RESET = "\x1b[0m";

// The C library's text for EIO, which musl words otherwise than glibc and
// macOS; the addon under test uses the C library of the node running it.
export const EIO_TEXT =
  process.platform === "linux" && !process.report.getReport().header.glibcVersionRuntime ? "I/O error" : "Input/output error";

// What a shell reads at start-up besides the files of HOME: BASH_ENV and ENV
// name files to source, and bash started by sshd (or from a process whose
// SHLVL is unset, as some CI runners leave it) reads ~/.bashrc even with -c.
const STARTUP_VARIABLES = ["BASH_ENV", "ENV", "ZDOTDIR", "SSH_CLIENT", "SSH2_CLIENT", "SSH_CONNECTION"];

// An environment without the variables that a package manager sets, so
// that a test run started through `npm test` detects no manager, and
// without the developer's start-up files: an empty HOME of its own, none of
// the variables above, and SHLVL 1, which tells bash it is no remote shell.
// Then no rc file, alias or tool of the machine's user changes a result.
export function cleanEnv(extra = {}) {
  const env = {};
  for (const [key, value] of Object.entries(process.env)) {
    if (!key.startsWith("npm_") && !STARTUP_VARIABLES.includes(key)) env[key] = value;
  }
  return { ...env, ...fileMark, HOME: tempDir("kavri-home-"), SHLVL: "1", CREATE_KAVRI_APP_ADDON: addonFile, ...extra };
}

// Every folder a test file makes lies in one of its own, removed when the
// file's process ends: a run of the suites makes thousands of them, half a
// gigabyte, which would otherwise stay behind in the machine's temporary
// folder run after run until the disk is full.
const scratchRoot = fs.mkdtempSync(path.join(os.tmpdir(), "kavri-tests-"));
process.on("exit", () => {
  try {
    fs.rmSync(scratchRoot, { recursive: true, force: true });
  } catch {
    // What a test left that this user may not remove (a folder without
    // permissions, as a user other than root) stays; the results stand.
  }
});

export function tempDir(prefix = "kavri-e2e-") {
  return fs.mkdtempSync(path.join(scratchRoot, prefix));
}

// Runs the launcher with `args`; `env` replaces the environment (see cleanEnv).
// What the run left running (after a timeout, say) ends with it.
export function runCli(args, { cwd, env = cleanEnv(), input = "", timeout = 60_000 } = {}) {
  const run = marked(env);
  const result = spawnSync(process.execPath, [launcher, ...args], {
    cwd: cwd ?? tempDir(),
    env: run.env,
    input,
    encoding: "utf8",
    timeout,
  });
  endMarked(run.mark);
  return { status: result.status, signal: result.signal, stdout: result.stdout, stderr: result.stderr };
}

// The same, without waiting: for tests that signal the child.
export function spawnCli(args, { cwd, env = cleanEnv() } = {}) {
  return spawn(process.execPath, [launcher, ...args], { cwd: cwd ?? tempDir(), env });
}


// Names in the order the directory lists them (readdirSync sorts them).
export function listingOrder(dir) {
  const stream = fs.opendirSync(dir);
  const names = [];
  for (let entry; (entry = stream.readSync()) !== null;) names.push(entry.name);
  stream.closeSync();
  return names;
}

// strace, when it is installed and may trace children here (it needs ptrace).
export const strace = spawnSync("sh", ["-c", "command -v strace"], { encoding: "utf8" }).stdout.trim();
export const straceWorks = strace !== "" && spawnSync(strace, ["-f", "-qq", "-e", "trace=none", "true"]).status === 0;

// A directory holding only a fake tool set: each name becomes an executable
// shell script with the given body. Tools not named are absent from PATH.
export function fakeTools(tools) {
  const dir = tempDir("kavri-tools-");
  for (const [name, body] of Object.entries(tools)) {
    const file = path.join(dir, name);
    fs.writeFileSync(file, `#!/bin/sh\n${body}\n`);
    fs.chmodSync(file, 0o755);
  }
  return dir;
}
