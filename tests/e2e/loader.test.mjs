// The loader's search, through the real launcher: a package root of its own
// (a copy of bin/, the list of recorded sizes, and whichever of build/, the
// platform packages under node_modules/ and prebuilds/ a case puts there),
// started without the variable that otherwise names the addon, so the loader
// searches as it does for a user.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { repoRoot, cleanEnv, tempDir, addonFile } from "./helpers.mjs";

const glibc = process.report.getReport().header.glibcVersionRuntime;
const machine = `${process.platform}-${process.arch}`;
const library = process.platform === "linux" ? (glibc ? `glibc ${glibc}` : "musl") : undefined;
// This machine's C library first, then the other one.
const tags = process.platform !== "linux" ? [machine] : glibc ? [machine, `${machine}-musl`] : [`${machine}-musl`, machine];
const packageOf = (tag) => `create-kavri-app-${tag.endsWith("-musl") || process.platform !== "linux" ? tag : `${tag}-gnu`}`;
const version = JSON.parse(fs.readFileSync(path.join(repoRoot, "package.json"), "utf8")).version;
const working = fs.readFileSync(addonFile);
const sha256 = (bytes) => crypto.createHash("sha256").update(bytes).digest("hex");

// What each C library's dlopen says of a file it cannot use.
const DLOPEN = glibc
  ? { garbage: "invalid ELF header", tooShort: "file too short" }
  : { garbage: "Exec format error", tooShort: "Exec format error" };

// The working addon with another architecture in its ELF header: what a
// prebuilt file for the wrong machine looks like to the dynamic loader.
function foreignAddon() {
  const bytes = Buffer.from(working);
  const [elfMachine, arch] = process.arch === "arm64" ? [0x3e, "x64"] : [0xb7, "arm64"];
  bytes.writeUInt16LE(elfMachine, 18);
  return { bytes, arch };
}

// The same with the big-endian header of a file for s390x, whose machine
// field is read in that byte order.
function bigEndianAddon() {
  const bytes = Buffer.from(working);
  bytes[5] = 2;
  bytes.writeUInt16BE(0x16, 18);
  return bytes;
}

// The working addon as if linked against musl, whose C library is libc.so
// where glibc's is libc.so.6: the one name changed in its string table.
function muslAddon() {
  const bytes = Buffer.from(working);
  bytes.write("\0libc.so\0\0\0", working.indexOf("\0libc.so.6\0"), "latin1");
  return bytes;
}

// Random bytes, the same for every run.
function noise(size) {
  const bytes = Buffer.alloc(size);
  for (let i = 0, state = 12345; i < size; i++) bytes[i] = (state = (state * 1103515245 + 12345) >>> 0) >>> 24;
  return bytes;
}

// `files` maps a path under the root to its contents (a Buffer or string),
// or to null for a directory in its place. The release's list records the
// working addon's size for every tag.
// `at` places the root elsewhere than in a folder of its own.
function packageRoot(files, { recorded = true, at = tempDir("kavri-loader-") } = {}) {
  const root = at;
  fs.cpSync(path.join(repoRoot, "bin"), path.join(root, "bin"), { recursive: true });
  const record = { size: working.length, sha256: sha256(working) };
  const records = recorded ? Object.fromEntries(tags.map((tag) => [tag, record])) : {};
  files = { "prebuilds/files.json": JSON.stringify(records), ...files };
  for (const [relative, contents] of Object.entries(files)) {
    const file = path.join(root, relative);
    const [, name] = /^node_modules\/([^/]+)\//.exec(relative) ?? [];
    if (name) writeFile(path.join(root, "node_modules", name, "package.json"), JSON.stringify({ name, version }));
    if (contents === null) fs.mkdirSync(file, { recursive: true });
    else writeFile(file, contents);
  }
  return root;
}

function writeFile(file, contents) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, contents);
}

const packaged = (tag) => `node_modules/${packageOf(tag)}/create_kavri_app.node`;
const built = "build/create_kavri_app.node";

function launch(root, args = ["--version"], nodeOptions = [], extraEnv = {}) {
  const env = cleanEnv(extraEnv);
  delete env.CREATE_KAVRI_APP_ADDON;
  const result = spawnSync(process.execPath, [...nodeOptions, path.join(root, "bin", "create-kavri-app.js"), ...args], {
    cwd: tempDir(), env, encoding: "utf8", timeout: 60_000,
  });
  return { status: result.status, signal: result.signal, stdout: result.stdout, stderr: result.stderr };
}

const works = { status: 0, signal: null, stdout: `${version}\n`, stderr: "" };

// Each candidate in the order tried, with its reason; `reasons` maps a
// candidate's path (as in `files`) to what the loader says of it; `fixes`
// are the lines between the list and the build from source.
function failure(root, reasons = {}, fixes = []) {
  const said = (relative, otherwise) => reasons[relative] ?? otherwise;
  const candidates = [
    `  ${root}/${built}: ${said(built, "not found")}`,
    ...tags.map((tag) =>
      packaged(tag) in reasons ? `  ${root}/${packaged(tag)}: ${reasons[packaged(tag)]}` : `  ${packageOf(tag)}: not installed`,
    ),
    ...tags.map((tag) => `  ${root}/prebuilds/${tag}/create_kavri_app.node: ${said(`prebuilds/${tag}/create_kavri_app.node`, "not found")}`),
  ];
  return failed(root, `${machine}${library ? `, ${library}` : ""}`, candidates, fixes);
}

// The whole failure: the machine, the files tried, the cheap fixes, then the
// build from source.
function failed(root, machineText, candidates, fixes) {
  return {
    status: 1,
    signal: null,
    stdout: "",
    stderr: [
      `create-kavri-app: no native addon loads on this machine (${machineText}).`,
      "Tried:",
      ...candidates,
      ...fixes,
      "To build it from source (CMake 3.16 or newer and a C++20 compiler, e.g. `apt-get install cmake g++`",
      "or `apk add cmake g++ make`), run:",
      `  node ${root}/scripts/install.js`,
      "",
    ].join("\n"),
  };
}

const damaged = (size) => `damaged (size ${size}, expected ${working.length})`;

// Said when the file of this machine's own package is there and unfit,
// before the build from source.
const installAgain = [
  "The prebuilt file for this machine is there but unfit to load; a new install brings a sound one.",
  "Install create-kavri-app again to replace it, with the same command as before.",
];

// Every way a prebuilt file can be unfit. Each ends in a working command when
// a build from source is there, and otherwise in the one message, never in a
// signal.
const UNFIT = [
  { name: "missing", contents: undefined, reason: undefined },
  {
    name: "random bytes of the recorded size", contents: noise(working.length),
    reason: `damaged (sha256 ${sha256(noise(working.length))}, expected ${sha256(working)})`,
  },
  { name: "built for another architecture", contents: foreignAddon().bytes, reason: `built for ${foreignAddon().arch}, not ${process.arch}` },
  { name: "built for a big-endian architecture", contents: bigEndianAddon(), reason: `built for s390x, not ${process.arch}` },
  ...(glibc ? [{ name: "built for musl", contents: muslAddon(), reason: "built for musl, not glibc" }] : []),
  { name: "empty", contents: "", reason: damaged(0) },
  { name: "a 64-byte stub", contents: working.subarray(0, 64), reason: damaged(64) },
  { name: "a directory in its place", contents: null, reason: "not a file" },
  ...[1024, 64 * 1024, 1024 * 1024, working.length - 1]
    .filter((size) => size < working.length)
    .map((size) => ({ name: `truncated to ${size} bytes`, contents: working.subarray(0, size), reason: damaged(size) })),
  { name: "empty, with no size recorded", contents: "", reason: DLOPEN.tooShort, recorded: false },
];

test("an unfit prebuilt package gives way to build/, or else to one message", () => {
  for (const { name, contents, reason, recorded } of UNFIT) {
    const files = contents === undefined ? {} : { [packaged(tags[0])]: contents };
    assert.deepEqual(launch(packageRoot({ ...files, [built]: working }, { recorded })), works, name);
    const root = packageRoot(files, { recorded });
    assert.deepEqual(launch(root), failure(root, reason ? { [packaged(tags[0])]: reason } : {}, reason ? installAgain : []), name);
  }
});

test("a file where a folder of the search should be is one more reason, not a stack trace", () => {
  const root = packageRoot({ [`prebuilds/${tags[0]}`]: "a file, not a folder\n" });
  assert.deepEqual(launch(root), failure(root, { [`prebuilds/${tags[0]}/create_kavri_app.node`]: "cannot be looked at (ENOTDIR)" }));
});

test("the prebuilt package of this machine is used, and so is the same file inside the package itself", () => {
  for (const place of [packaged(tags[0]), `prebuilds/${tags[0]}/create_kavri_app.node`]) {
    const root = packageRoot({ [place]: working });
    const cwd = tempDir();
    const env = cleanEnv();
    delete env.CREATE_KAVRI_APP_ADDON;
    const result = spawnSync(process.execPath, [path.join(root, "bin", "create-kavri-app.js"), "app", "-m", "npm", "-t", "vanilla", "-y"], {
      cwd, env, encoding: "utf8",
    });
    assert.equal(result.status, 0, `${place}: ${result.stderr}`);
    assert.ok(fs.existsSync(path.join(cwd, "app", "src-kavri", "Cargo.toml")), place);
  }
});

test("a damaged file of this machine's C library moves the search on to the other one", () => {
  const root = packageRoot({ [packaged(tags[0])]: "", [packaged(tags[1] ?? tags[0])]: working });
  assert.deepEqual(launch(root), tags.length > 1 ? works : failure(root, { [packaged(tags[0])]: damaged(0) }));
});

// The platform package that fits, listed by the main package and not there:
// the package manager skipped it, and getting it again comes before a build.
test("a skipped platform package is named so, with the cheap fixes before the build from source", () => {
  const optionalDependencies = Object.fromEntries(tags.map((tag) => [packageOf(tag), version]));
  const listed = { "package.json": JSON.stringify({ name: "create-kavri-app", version, optionalDependencies }) };
  const skipped = [
    `The package manager skipped ${packageOf(tags[0])}, the prebuilt package for this machine:`,
    "create-kavri-app lists it among its optional dependencies, and a failed download drops those without a word.",
  ];
  const cleared = "npx keeps the install that lacks it in its cache: clear that, then run the same command again:";
  const npxFolder = () => path.join(tempDir("kavri-npx-"), "_npx", "0f1e2d3c4b5a6978");
  const cases = [
    ["installed", undefined, undefined, () => [...skipped, "Install create-kavri-app again to get it, with the same command as before."]],
    ["npm create, npm 11.19", npxFolder(), "npm/11.19.1 node/v20.20.2 linux x64 workspaces/false", () => [...skipped, cleared, "  npm cache npx rm 0f1e2d3c4b5a6978"]],
    ["npx, npm 10.9", npxFolder(), "npm/10.9.2 node/v22.12.0 linux x64 workspaces/false", (folder) => [...skipped, cleared, `  rm -rf ${folder}`]],
  ];
  for (const [name, folder, agent, fixes] of cases) {
    const at = folder && path.join(folder, "node_modules", "create-kavri-app");
    if (at) fs.mkdirSync(at, { recursive: true });
    const root = packageRoot(listed, at && { at });
    assert.deepEqual(launch(root, ["--version"], [], agent ? { npm_config_user_agent: agent } : {}), failure(root, {}, fixes(folder)), name);
  }
  const there = packageRoot({ ...listed, [packaged(tags[0])]: "" });
  assert.deepEqual(launch(there), failure(there, { [packaged(tags[0])]: damaged(0) }, installAgain), "installed, but damaged");
});

// A preloaded script that makes this Node another one in some way.
function preload(source) {
  const script = path.join(tempDir(), "other-node.cjs");
  fs.writeFileSync(script, source);
  return ["--require", script];
}

// The release has no file for these: the message names no package, which
// anyone could register, and hints at the tools of that system.
test("a platform with no prebuilt package is told so, with the build hints of its system", () => {
  const cases = [
    ["freebsd", "x64", "To build it from source (CMake 3.16 or newer and a C++20 compiler, e.g. `pkg install cmake`), run:"],
    ["openbsd", "arm64", "To build it from source (CMake 3.16 or newer and a C++20 compiler, e.g. `pkg_add cmake`), run:"],
    ["sunos", "x64", "To build it from source (CMake 3.16 or newer and a C++20 compiler), run:"],
    [
      "linux", "riscv64",
      "To build it from source (CMake 3.16 or newer and a C++20 compiler, e.g. `apt-get install cmake g++`\nor `apk add cmake g++ make`), run:",
    ],
    [
      "win32", "ia32",
      [
        "To build it from source (CMake 3.16 or newer, Ninja and a C++20 compiler for MinGW-w64, e.g. LLVM-MinGW's",
        "clang: `winget install MartinStorsjo.LLVM-MinGW.UCRT Kitware.CMake Ninja-build.Ninja`, or MinGW-w64's GCC:",
        "`choco install mingw cmake.portable ninja`; Visual Studio's compilers are not supported), run:",
      ].join("\n"),
    ],
  ];
  for (const [platform, arch, hint] of cases) {
    const root = packageRoot({});
    const other = preload(`Object.defineProperty(process, "platform", { value: "${platform}" });
Object.defineProperty(process, "arch", { value: "${arch}" });\n`);
    assert.deepEqual(launch(root, ["--version"], other), {
      status: 1,
      signal: null,
      stdout: "",
      stderr: [
        `create-kavri-app: no native addon loads on this machine (${platform}-${arch}${platform === "linux" ? `, ${library}` : ""}).`,
        "Tried:",
        `  ${root}/${built}: not found`,
        `Only a build from source runs here: no prebuilt package exists for ${platform}-${arch}.`,
        hint,
        `  node ${root}/scripts/install.js`,
        "",
      ].join("\n"),
    }, `${platform}-${arch}`);
  }
});

// The file for 32-bit Arm takes ARMv7: under a Node.js for ARMv6 it would
// end in SIGILL, so it is passed over with the reason, and installing again,
// which brings the same file, is not offered. This machine's addon stands in
// for it, and loads only where this machine is 32-bit Arm; elsewhere it is a
// file of another machine's, which installing again does replace.
test("the 32-bit Arm file is passed over under a Node.js for ARMv6", { skip: process.platform !== "linux" && "Linux only" }, () => {
  const placed = "node_modules/create-kavri-app-linux-arm-gnu/create_kavri_app.node";
  const onArm = process.arch === "arm";
  const cases = [
    ["6", "built for ARMv7, not ARMv6", []],
    // Only a glibc machine has a package of its own for 32-bit Arm.
    ["7", onArm ? undefined : `built for ${process.arch}, not arm`, library.startsWith("glibc") ? installAgain : []],
  ];
  for (const [armVersion, reason, fixes] of cases) {
    const records = { "linux-arm": { size: working.length, sha256: "recorded at release" } };
    const root = packageRoot({ "prebuilds/files.json": JSON.stringify(records), [placed]: working });
    const arm = preload(`Object.defineProperty(process, "arch", { value: "arm" });
Object.defineProperty(process, "config", { value: { variables: { arm_version: "${armVersion}" } } });\n`);
    const expected = reason === undefined ? works : failed(root, `linux-arm, ${library}`, [
      `  ${root}/${built}: not found`,
      `  ${root}/${placed}: ${reason}`,
      `  ${root}/prebuilds/linux-arm/create_kavri_app.node: not found`,
    ], fixes);
    assert.deepEqual(launch(root, ["--version"], arm), expected, `ARMv${armVersion}`);
  }
});

// A Node executable as the loader sees it: an ELF header and one program
// header, PT_INTERP naming `interpreter`, or none (a static build).
function nodeExecutable(interpreter) {
  const name = interpreter === undefined ? Buffer.alloc(0) : Buffer.from(`${interpreter}\0`);
  const bytes = Buffer.alloc(120 + name.length);
  bytes.writeUInt32BE(0x7f454c46, 0);
  bytes.set([2, 1, 1], 4);
  bytes.writeUInt16LE(2, 16);
  bytes.writeUInt16LE(0x3e, 18);
  bytes.writeBigUInt64LE(64n, 32);
  bytes.writeUInt16LE(56, 54);
  bytes.writeUInt16LE(interpreter === undefined ? 0 : 1, 56);
  bytes.writeUInt32LE(3, 64);
  bytes.writeBigUInt64LE(120n, 72);
  bytes.writeBigUInt64LE(BigInt(name.length), 96);
  name.copy(bytes, 120);
  const file = path.join(tempDir(), "node");
  fs.writeFileSync(file, bytes);
  return file;
}

// A script run before the launcher that makes this Node another one: its
// executable the given file, and its diagnostic report with or without a
// glibc version, or failing the test when it is asked for at all.
function otherNode(executable, report) {
  return preload(`process.execPath = ${JSON.stringify(executable)};
const real = process.report.getReport.bind(process.report);
process.report.getReport = () => {
  ${report === "unasked" ? 'throw new Error("the report was asked for");' : ""}
  const report = real();
  ${report === "musl" ? "delete report.header.glibcVersionRuntime;" : 'report.header.glibcVersionRuntime = "2.99";'}
  return report;
};\n`);
}

// The dynamic loader that Node's executable names tells the C library; the
// report is asked only of a Node that names none, and the musl files come
// first where it says musl.
test("the C library is told by the interpreter that Node's executable names, else by the report", { skip: process.platform !== "linux" && "Linux only" }, () => {
  const musl = [
    `  create-kavri-app-${machine}-musl: not installed`,
    `  create-kavri-app-${machine}-gnu: not installed`,
    `  {root}/prebuilds/${machine}-musl/create_kavri_app.node: not found`,
    `  {root}/prebuilds/${machine}/create_kavri_app.node: not found`,
  ];
  const glibc = [musl[1], musl[0], musl[3], musl[2]];
  const cases = [
    ["musl's loader", nodeExecutable(`/lib/ld-musl-${process.arch === "arm64" ? "aarch64" : "x86_64"}.so.1`), "unasked", "musl", musl],
    ["glibc's loader", nodeExecutable("/lib64/ld-linux-x86-64.so.2"), "glibc", "glibc 2.99", glibc],
    ["no interpreter, no glibc in the report", nodeExecutable(undefined), "musl", "musl", musl],
    ["no interpreter, glibc in the report", nodeExecutable(undefined), "glibc", "glibc 2.99", glibc],
    ["an executable that cannot be read", path.join(tempDir(), "missing"), "musl", "musl", musl],
  ];
  for (const [name, executable, report, described, order] of cases) {
    const root = packageRoot({});
    const result = launch(root, ["--version"], otherNode(executable, report));
    const lines = result.stderr.split("\n").filter((line) => line.startsWith("  ") && !line.startsWith("  node "));
    assert.deepEqual(lines, [`  ${root}/${built}: not found`, ...order.map((line) => line.replace("{root}", root))], name);
    assert.equal(result.stderr.split("\n")[0], `create-kavri-app: no native addon loads on this machine (${machine}, ${described}).`, name);
    assert.equal(result.status, 1, name);
  }
});

test("a build from source that loads asks nothing of the C library", () => {
  const root = packageRoot({ [built]: working });
  assert.deepEqual(launch(root, ["--version"], otherNode(path.join(tempDir(), "missing"), "unasked")), works);
});

// npm's global installs put the platform package inside the main one; npm,
// pnpm, yarn and Bun otherwise put it beside it. Either way, as the only
// package of this architecture, it loads before any question of the C
// library (a Node whose executable cannot be read would have to make a report).
test("a sole installed platform package loads without asking which C library runs here", () => {
  const unasked = otherNode(path.join(tempDir(), "missing"), "unasked");
  assert.deepEqual(launch(packageRoot({ [packaged(tags[0])]: working }), ["--version"], unasked), works, "inside");
  const modules = path.join(tempDir(), "node_modules");
  const beside = packageRoot({}, { at: path.join(modules, "create-kavri-app") });
  writeFile(path.join(modules, packageOf(tags[0]), "package.json"), JSON.stringify({ name: packageOf(tags[0]), version }));
  writeFile(path.join(modules, packageOf(tags[0]), "create_kavri_app.node"), working);
  assert.deepEqual(launch(beside, ["--version"], unasked), works, "beside");
});

// Each row of the prebuild table is one package; the loader must name the
// one a package manager installs for this machine, and the pack script gives
// them the os, cpu and libc fields it chooses by.
test("each prebuilt tag names its package and what it runs on", async () => {
  const { createRequire } = await import("node:module");
  const require = createRequire(import.meta.url);
  const { packageName, targetOf } = require("../../bin/addon-loader.js");
  const cases = [
    ["linux-x64", "create-kavri-app-linux-x64-gnu", { os: "linux", cpu: "x64", libc: "glibc" }],
    ["linux-arm64-musl", "create-kavri-app-linux-arm64-musl", { os: "linux", cpu: "arm64", libc: "musl" }],
    ["darwin-arm64", "create-kavri-app-darwin-arm64", { os: "darwin", cpu: "arm64", libc: undefined }],
    ["win32-x64", "create-kavri-app-win32-x64", { os: "win32", cpu: "x64", libc: undefined }],
    ["win32-arm64", "create-kavri-app-win32-arm64", { os: "win32", cpu: "arm64", libc: undefined }],
    ["linux-arm", "create-kavri-app-linux-arm-gnu", { os: "linux", cpu: "arm", libc: "glibc" }],
  ];
  for (const [tag, name, target] of cases) {
    assert.equal(packageName(tag), name, tag);
    assert.deepEqual(targetOf(tag), target, tag);
  }
  const { TARGETS } = require("../../scripts/prebuild.js");
  assert.equal(new Set(TARGETS.map(({ tag }) => packageName(tag))).size, TARGETS.length, "one package per row");
});

// The build command is pasted into the user's shell: cmd.exe knows only
// double quotes, and a path that needs none gets none.
test("the build command quotes its path for the shell of the platform, only when needed", async () => {
  const { createRequire } = await import("node:module");
  const { quotePath } = createRequire(import.meta.url)("../../bin/addon-failure.js");
  const cases = [
    ["linux", "/usr/lib/node_modules/create-kavri-app/scripts/install.js", "/usr/lib/node_modules/create-kavri-app/scripts/install.js"],
    ["linux", "/home/jane doe/install.js", "'/home/jane doe/install.js'"],
    ["darwin", "/Users/o'brien/install.js", "'/Users/o'\\''brien/install.js'"],
    ["win32", "C:\\Users\\jane\\AppData\\Roaming\\npm\\install.js", "C:\\Users\\jane\\AppData\\Roaming\\npm\\install.js"],
    ["win32", "C:\\Users\\Jane Doe\\install.js", '"C:\\Users\\Jane Doe\\install.js"'],
    ["win32", "C:\\R&D\\install.js", '"C:\\R&D\\install.js"'],
    ["win32", "C:\\100%\\install.js", '"C:\\100%\\install.js"'],
  ];
  for (const [platform, file, quoted] of cases) assert.equal(quotePath(file, platform), quoted, `${platform} ${file}`);
});

// Deno reads the launcher under node_modules as an ES module, where neither
// `require` nor `__dirname` exist: the same file, read as one, finds the
// loader beside it and the addon under its package root.
test("the launcher read as an ES module loads the addon of its own package root", () => {
  const root = packageRoot({ [built]: working });
  fs.copyFileSync(path.join(root, "bin", "create-kavri-app.js"), path.join(root, "bin", "create-kavri-app.mjs"));
  const env = cleanEnv();
  delete env.CREATE_KAVRI_APP_ADDON;
  const result = spawnSync(process.execPath, [path.join(root, "bin", "create-kavri-app.mjs"), "--version"], { cwd: tempDir(), env, encoding: "utf8" });
  assert.deepEqual({ status: result.status, signal: result.signal, stdout: result.stdout, stderr: result.stderr }, works);
});
