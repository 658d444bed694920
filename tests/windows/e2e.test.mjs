// End-to-end runs of the Windows addon under Wine with Node.js for Windows,
// started by scripts/test-windows, which builds everything and sets the
// environment below. Wine's standard streams work when they are files, not
// pipes, so every run writes into files that are then compared.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { TEMPLATES, TEMPLATES_OF } from "../catalog.mjs";
import { endMarked, marked } from "../leftovers.mjs";

const env = process.env;
const ready = env.KAVRI_WINE && env.KAVRI_WINDOWS_NODE && env.KAVRI_LINUX_ADDON && env.KAVRI_FAKE_TOOL;
const skip = ready ? false : "run through scripts/test-windows";
const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../..");
const launcher = path.join(root, "bin", "create-kavri-app.js");

// A Windows path for a file of this machine, through Wine's Z: drive.
const windowsPath = (file) => "Z:" + path.resolve(file).replaceAll("/", "\\");

function scratch(name) {
  return fs.mkdtempSync(path.join(env.KAVRI_WINDOWS_SCRATCH || os.tmpdir(), `kavri-win-${name}-`));
}

// An empty HOME for every run, so that nothing of the user's changes one.
const home = scratch("home");
process.on("exit", () => fs.rmSync(home, { recursive: true, force: true }));

function readOutputs(dir) {
  const out = fs.readFileSync(path.join(dir, ".out"), "utf8");
  const err = fs.readFileSync(path.join(dir, ".err"), "utf8");
  fs.rmSync(path.join(dir, ".out"));
  fs.rmSync(path.join(dir, ".err"));
  return { out, err };
}

// Runs the launcher (or another script) in `cwd` under Wine; `toolDir`
// becomes the only folder on PATH besides Windows' own. Whatever of the run
// is still there when it returns or times out (node.exe, a probe) is ended then.
function runWindows(args, { cwd, toolDir, script = launcher } = {}) {
  const outputs = fs.mkdtempSync(path.join(os.tmpdir(), "kavri-win-out-"));
  const out = fs.openSync(path.join(outputs, ".out"), "w");
  const err = fs.openSync(path.join(outputs, ".err"), "w");
  // Wine takes its own settings from the environment; what npm sets for the
  // test command (npm_lifecycle_event, its user agent) is not the user's.
  const own = Object.fromEntries(Object.entries(process.env).filter(([name]) => !name.startsWith("npm_")));
  const run = marked({
    ...own,
    HOME: home,
    NODE_SKIP_PLATFORM_CHECK: "1",
    WINEDEBUG: "-all",
    WINEPATH: toolDir ? windowsPath(toolDir) : "",
  });
  const result = spawnSync(env.KAVRI_WINE, [env.KAVRI_WINDOWS_NODE, windowsPath(script), ...args], {
    cwd,
    stdio: ["ignore", out, err],
    timeout: 120_000,
    env: run.env,
  });
  endMarked(run.mark);
  fs.closeSync(out);
  fs.closeSync(err);
  const texts = readOutputs(outputs);
  fs.rmSync(outputs, { recursive: true, force: true });
  return { status: result.status, ...texts };
}

function runLinux(args, { cwd }) {
  const result = spawnSync(process.execPath, [launcher, ...args], {
    cwd,
    encoding: "utf8",
    timeout: 60_000,
    env: { PATH: "/nonexistent", CREATE_KAVRI_APP_ADDON: env.KAVRI_LINUX_ADDON, HOME: home },
  });
  return { status: result.status, out: result.stdout, err: result.stderr };
}

// Every file below `dir` with its bytes, by path with "/" between names.
function tree(dir) {
  const files = {};
  const walk = (sub) => {
    for (const entry of fs.readdirSync(path.join(dir, sub), { withFileTypes: true })) {
      const rel = sub ? `${sub}/${entry.name}` : entry.name;
      if (entry.isDirectory()) walk(rel);
      else files[rel] = fs.readFileSync(path.join(dir, rel)).toString("base64");
    }
  };
  walk("");
  return files;
}

// The part of the report after the missing-dependency table: the commands.
const closing = (report) => report.slice(report.indexOf("Make sure you have installed"));

const managerOf = (template) => ["npm", "cargo", "dotnet"].find((m) => TEMPLATES_OF[m].includes(template));

test("every template with --yes writes the same files and commands as on Linux", { skip }, () => {
  for (const template of TEMPLATES) {
    const manager = managerOf(template);
    const args = ["my-app", "--manager", manager, "--template", template, "--yes"];
    const windowsDir = scratch(`w-${template}`);
    const linuxDir = scratch(`l-${template}`);
    const windows = runWindows(args, { cwd: windowsDir });
    const linux = runLinux(args, { cwd: linuxDir });
    assert.equal(windows.status, 0, `${template}: ${windows.err}`);
    assert.equal(linux.status, 0, `${template}: ${linux.err}`);
    assert.deepEqual(tree(path.join(windowsDir, "my-app")), tree(path.join(linuxDir, "my-app")), template);
    assert.match(windows.out, /Template created!/);
    assert.equal(closing(windows.out), closing(linux.out), template);
    assert.equal(windows.err, "", template);
    fs.rmSync(windowsDir, { recursive: true, force: true });
    fs.rmSync(linuxDir, { recursive: true, force: true });
  }
});

// Tools as a Windows user has them: native programs and the .cmd shims that
// npm installs, found through PATH and PATHEXT.
function toolFolder(exes, cmds) {
  const dir = scratch("tools");
  for (const name of exes) fs.copyFileSync(env.KAVRI_FAKE_TOOL, path.join(dir, `${name}.exe`));
  for (const name of cmds)
    fs.writeFileSync(path.join(dir, `${name}.cmd`), "@echo off\r\necho kavri-cli 2.1.0\r\necho wasm32-unknown-unknown\r\n");
  return dir;
}

const missingRows = (report) =>
  [...report.matchAll(/│ \x1b\[33m([^\x1b]+)\x1b\[0m/g)].map((match) => match[1].trim());

test("the checks find .exe and .cmd tools on PATH and skip the Linux libraries", { skip }, () => {
  const cases = [
    { exes: ["rustc", "cargo"], cmds: ["node"], args: ["-m", "npm", "-t", "react-ts"], missing: [] },
    { exes: [], cmds: ["node"], args: ["-m", "npm", "-t", "vue"], missing: ["Rust"] },
    { exes: ["rustc"], cmds: ["cargo"], args: ["-m", "npm", "-t", "vanilla"], missing: ["Node.js"] },
    {
      exes: ["rustc", "cargo", "rustup"],
      cmds: ["trunk"],
      args: ["-m", "cargo", "-t", "yew"],
      missing: [],
    },
    { exes: ["cargo"], cmds: ["rustup"], args: ["-m", "cargo", "-t", "dioxus"], missing: ["rustc", "Dioxus CLI"] },
  ];
  for (const c of cases) {
    const tools = toolFolder(c.exes, c.cmds);
    const cwd = scratch("checks");
    const run = runWindows(["app", ...c.args, "--yes"], { cwd, toolDir: tools });
    assert.equal(run.status, 0, run.err);
    assert.deepEqual(missingRows(run.out), c.missing, `${JSON.stringify(c)}\n${run.out}`);
    assert.doesNotMatch(run.out, /webkit2gtk|rsvg2/);
    fs.rmSync(tools, { recursive: true, force: true });
    fs.rmSync(cwd, { recursive: true, force: true });
  }
});

test("names Windows cannot hold are refused before anything changes on disk", { skip }, () => {
  const names = ["CON", "con", "nul.txt", "Aux", "COM1", "lpt9.log", "prn.tar.gz", "my-app.", "my-app ", "a|b", "a?b",
                 "a*b", "a<b", "a>b", "sub/NUL", "a:b"];
  for (const name of names) {
    const cwd = scratch("names");
    const run = runWindows([name, "-m", "npm", "-t", "vanilla", "--yes"], { cwd });
    assert.equal(run.status, 1, `${JSON.stringify(name)}: ${run.out}${run.err}`);
    assert.match(run.err, /error/, name);
    if (name !== "a:b") {
      const shown = name.startsWith("sub/") ? name.slice(4) : name;
      assert.ok(run.err.includes(`\`${shown}\` cannot be a file or directory name on Windows`), `${name}: ${run.err}`);
    }
    assert.deepEqual(fs.readdirSync(cwd), [], name);
    fs.rmSync(cwd, { recursive: true, force: true });
  }
});

test("emptying the target leaves what its links point to alone", { skip }, () => {
  const base = scratch("links");
  const sentinel = path.join(base, "sentinel");
  fs.mkdirSync(path.join(sentinel, "inner"), { recursive: true });
  fs.writeFileSync(path.join(sentinel, "precious.txt"), "keep");
  fs.writeFileSync(path.join(base, "precious-file.txt"), "keep");
  const target = path.join(base, "app");
  fs.mkdirSync(path.join(target, "sub"), { recursive: true });
  fs.writeFileSync(path.join(target, "old.txt"), "old");
  fs.symlinkSync(sentinel, path.join(target, "sub", "dir-link"));
  fs.symlinkSync(path.join(base, "precious-file.txt"), path.join(target, "file-link"));
  const run = runWindows(["app", "-m", "npm", "-t", "vanilla", "--yes", "--force"], { cwd: base });
  // Wine shows a POSIX symbolic link as the directory or file it points to,
  // with no reparse point: the walk sees it lead elsewhere and refuses,
  // where Windows' own links are removed as links (a unit test covers them).
  assert.equal(run.status, 1, run.out + run.err);
  assert.match(run.err, /refusing to remove `.*link`: it leads to/);
  assert.equal(fs.readFileSync(path.join(sentinel, "precious.txt"), "utf8"), "keep");
  assert.ok(fs.statSync(path.join(sentinel, "inner")).isDirectory());
  assert.equal(fs.readFileSync(path.join(base, "precious-file.txt"), "utf8"), "keep");
  fs.rmSync(base, { recursive: true, force: true });
});

test("a non-empty target, .git kept, read-only files removed, long paths", { skip }, () => {
  const base = scratch("empty");
  const target = path.join(base, "app");
  let deep = path.join(target, "deep");
  for (let i = 0; i < 8; i++) deep = path.join(deep, "d".repeat(40));
  fs.mkdirSync(deep, { recursive: true });
  fs.writeFileSync(path.join(deep, "file.txt"), "x");
  fs.mkdirSync(path.join(target, ".git"));
  fs.writeFileSync(path.join(target, ".git", "HEAD"), "ref");
  fs.writeFileSync(path.join(target, "read-only.txt"), "x", { mode: 0o444 });
  const refused = runWindows(["app", "-m", "npm", "-t", "vanilla", "--yes"], { cwd: base });
  assert.equal(refused.status, 1);
  assert.match(refused.err, /Directory is not empty, Operation Cancelled/);
  assert.ok(fs.existsSync(path.join(deep, "file.txt")));
  const forced = runWindows(["app", "-m", "npm", "-t", "vanilla", "--yes", "--force"], { cwd: base });
  assert.equal(forced.status, 0, forced.err);
  assert.ok(!fs.existsSync(path.join(target, "deep")));
  assert.ok(!fs.existsSync(path.join(target, "read-only.txt")));
  assert.equal(fs.readFileSync(path.join(target, ".git", "HEAD"), "utf8"), "ref");
  assert.ok(fs.existsSync(path.join(target, "index.html")) || fs.existsSync(path.join(target, "src")));
  fs.rmSync(base, { recursive: true, force: true });
});

test("help, version and a prompt without a console", { skip }, () => {
  const cwd = scratch("plain");
  const version = runWindows(["--version"], { cwd });
  assert.equal(version.status, 0);
  assert.equal(version.out, "4.8.0\n");
  const help = runWindows(["--help"], { cwd });
  assert.equal(help.status, 0);
  assert.match(help.out, /USAGE:/);
  // Standard error is a file: no prompt can be drawn.
  const prompt = runWindows([], { cwd });
  assert.equal(prompt.status, 1);
  assert.match(prompt.err, /not a terminal/);
  assert.deepEqual(fs.readdirSync(cwd), []);
  fs.rmSync(cwd, { recursive: true, force: true });
});

// The build from source as a Windows user meets it where no prebuilt file
// fits: the install script finds its tools through PATHEXT (cmake.exe and
// clang++.exe here), names each one it lacks with the endings it tried, and
// advises the compilers for MinGW-w64 that the build takes. The package is
// staged as it is published, with the sources inside or without them.
test("the build from source finds .exe tools and names what it lacks", { skip }, () => {
  const { stageMain } = createRequire(import.meta.url)(path.join(root, "scripts", "pack.js"));
  const records = JSON.parse(fs.readFileSync(path.join(root, "prebuilds", "files.json"), "utf8"));
  const tried = "win32-x64" in records
    ? ["  create-kavri-app-win32-x64: not installed", "  prebuilds\\win32-x64\\create_kavri_app.node: not found"]
    : [];
  const { version } = JSON.parse(fs.readFileSync(path.join(root, "package.json"), "utf8"));
  const endings = "each with .com, .exe, .bat, .cmd";
  const cases = [
    { name: "cmake.exe and clang++.exe", exes: ["cmake", "clang++"], sources: true, missing: [`  no build tool found (ninja or mingw32-make, ${endings})`] },
    {
      name: "nothing",
      exes: [],
      sources: false,
      missing: [
        "  cmake not found on PATH (cmake.com, cmake.exe, cmake.bat, cmake.cmd)",
        `  no C++ compiler found (c++, g++, clang++, ${endings})`,
        `  no build tool found (ninja or mingw32-make, ${endings})`,
        `  no npm, pnpm or bun on PATH to fetch the sources (create-kavri-app-source@${version}) with`,
      ],
    },
  ];
  for (const c of cases) {
    const packageRoot = stageMain(scratch("package"), { sources: c.sources });
    const run = runWindows([], { cwd: packageRoot, toolDir: toolFolder(c.exes, []), script: path.join(packageRoot, "scripts", "install.js") });
    assert.deepEqual(run, {
      status: 1,
      out: "",
      err: [
        "create-kavri-app: no prebuilt addon fits this machine (win32-x64):",
        ...tried,
        "Building it from source is not possible here:",
        ...c.missing,
        "Install CMake 3.16 or newer and a C++20 compiler for MinGW-w64 (Clang 12 or newer with Ninja, or GCC 10",
        "or newer with Ninja or mingw32-make; Visual Studio's compilers are not supported), e.g.",
        "  LLVM-MinGW's clang: winget install MartinStorsjo.LLVM-MinGW.UCRT Kitware.CMake Ninja-build.Ninja",
        "  MinGW-w64's GCC:    choco install mingw cmake.portable ninja",
        `then run \`node ${windowsPath(path.join(packageRoot, "scripts", "install.js"))}\` again.`,
        "",
      ].join("\n"),
    }, c.name);
    fs.rmSync(packageRoot, { recursive: true, force: true });
  }
});

// With ninja.exe too, CMake is told the generator, the make program and the
// compiler found: left to itself it would take Visual Studio's generator, or
// a cl.exe earlier on PATH. The stand-in cmake.exe prints its arguments and
// builds nothing, which the build command does not take for a build.
test("the build from source names the tools it found to CMake", { skip }, () => {
  const { stageMain } = createRequire(import.meta.url)(path.join(root, "scripts", "pack.js"));
  const packageRoot = stageMain(scratch("package"), { sources: true });
  const tools = toolFolder(["cmake", "clang++", "ninja"], []);
  const run = runWindows([], { cwd: packageRoot, toolDir: tools, script: path.join(packageRoot, "scripts", "install.js") });
  assert.equal(run.status, 1, run.err);
  assert.ok(run.err.startsWith("create-kavri-app: the build ended without an error but wrote no build\\create_kavri_app.node;"), run.err);
  const [configure] = run.out.split("\n").join("|").match(/-S\|[^]*?-DCMAKE_CXX_COMPILER=[^|]*/) ?? [];
  assert.deepEqual(configure?.split("|"), [
    "-S", windowsPath(packageRoot), "-B", windowsPath(path.join(packageRoot, "build")), "-DCMAKE_BUILD_TYPE=Release",
    "-G", "Ninja", `-DCMAKE_MAKE_PROGRAM=${windowsPath(path.join(tools, "ninja.exe"))}`,
    `-DCMAKE_CXX_COMPILER=${windowsPath(path.join(tools, "clang++.exe"))}`,
  ], run.out);
  fs.rmSync(packageRoot, { recursive: true, force: true });
});
