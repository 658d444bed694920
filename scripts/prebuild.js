#!/usr/bin/env node
// Before packing: build the addon for every platform of TARGETS into
// prebuilds/<tag>/, and record each file's size and sha256 in
// prebuilds/files.json, which the main package ships so that the loader can
// tell a damaged file before opening it. scripts/pack.js then puts each file
// in a package of its own. Every file is cross-compiled with zig on this
// machine, against an old glibc (or musl), so that one release loads on old and new
// Linux alike.
//
//   node scripts/prebuild.js [TAG...]   (default: every row of TARGETS)
//
// zig is a release tool only: it is fetched from PyPI into a cache outside
// the repository the first time this runs, and nobody who
// installs the package needs it. KAVRI_ZIG names another zig to use instead.
"use strict";

const { execFileSync, spawn, spawnSync } = require("node:child_process");
const crypto = require("node:crypto");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { FILE, RECORDS } = require("../bin/addon-loader.js");
const { cacheEntry } = require("./cache-entry.js");

const root = path.join(__dirname, "..");

// One row per prebuilt file and package: the loader's tag (platform,
// architecture and, for a C library other than glibc, its name, which also
// give the package's name and its os, cpu and libc fields), zig's target (the
// glibc floor after the dot) and the CMake toolchain file that takes it.
const TARGETS = [
  { tag: "linux-x64", zigTarget: "x86_64-linux-gnu.2.17", toolchain: "cmake/zig-toolchain.cmake" },
  { tag: "linux-arm64", zigTarget: "aarch64-linux-gnu.2.17", toolchain: "cmake/zig-toolchain.cmake" },
  // 32-bit Arm as Debian's armhf port takes it, which Node's armv7l build
  // runs on: ARMv7-A with the hard-float calling convention and VFPv3-D16,
  // without the NEON and the 32 registers that zig's baseline assumes.
  { tag: "linux-arm", zigTarget: "arm-linux-gnueabihf.2.17", zigCpu: "baseline-neon-d32", toolchain: "cmake/zig-toolchain.cmake" },
  // musl keeps its ABI from 1.2 on, so its targets need no floor.
  { tag: "linux-x64-musl", zigTarget: "x86_64-linux-musl", toolchain: "cmake/zig-toolchain.cmake" },
  { tag: "linux-arm64-musl", zigTarget: "aarch64-linux-musl", toolchain: "cmake/zig-toolchain.cmake" },
  // The oldest macOS after the dot: Node 18's for Intel, the first for Apple silicon.
  { tag: "darwin-x64", zigTarget: "x86_64-macos.10.15", toolchain: "cmake/zig-macos.cmake" },
  { tag: "darwin-arm64", zigTarget: "aarch64-macos.11.0", toolchain: "cmake/zig-macos.cmake" },
  { tag: "win32-x64", zigTarget: "x86_64-windows-gnu", toolchain: "cmake/zig-windows.cmake" },
  { tag: "win32-arm64", zigTarget: "aarch64-windows-gnu", toolchain: "cmake/zig-windows.cmake" },
];

// The official zig 0.15.2 release for an x86-64 Linux build machine, as
// PyPI's ziglang wheel ships it unchanged. (zig 0.11.0's libc++ 16 returns an
// empty path from weakly_canonical for a path that does not exist yet, which
// breaks writing a new project; 0.15.2 brings libc++ 20.)
const RELEASE_ZIG = {
  requirement: "ziglang==0.15.2",
  platform: "manylinux_2_12_x86_64",
  wheel: "ziglang-0.15.2-py3-none-manylinux_2_12_x86_64.manylinux2010_x86_64.musllinux_1_1_x86_64.whl",
  sha256: "806316453d1ede7174ed3fefb8e5348154629089c3bb5fe812dfd0e172fac130",
  executable: "ziglang/zig",
};

// zig 0.8.1 carries Clang 12 and its libc++, the oldest Clang that the
// sources are written for: the platform suite builds the addon with it.
const ZIG_CLANG_12 = {
  requirement: "ziglang==0.8.1",
  platform: "manylinux_2_12_x86_64",
  wheel: "ziglang-0.8.1-py3-none-manylinux_2_12_x86_64.manylinux2010_x86_64.whl",
  sha256: "fe6660b61df1b4ea091f240c5988f90854cd34cec8f1e388c61ddfb4a258ff33",
  executable: "ziglang/zig",
};

function cacheDir() {
  const base = process.env.XDG_CACHE_HOME || path.join(os.homedir(), ".cache");
  return path.join(base, "create-kavri-app-dev");
}

// A command's own output goes to standard error: the functions here that
// print a result (a path) print only that on standard output.
function run(command, args, options = {}) {
  execFileSync(command, args, { cwd: root, stdio: ["ignore", 2, 2], ...options });
}

// Unpacks an npm package into the cache once and returns its folder.
function fetchNpmPackage({ name, integrity }) {
  const folder = path.join(cacheDir(), name.replace(/^@/, "").replace(/[/@]/g, "-"));
  return cacheEntry(folder, (scratch) => {
    console.error(`fetching ${name} into ${folder}`);
    const packed = path.join(scratch, ".packed");
    fs.mkdirSync(packed);
    const [report] = JSON.parse(
      execFileSync("npm", ["pack", name, "--json", "--pack-destination", packed], {
        // The report lists every file of the package, which can be thousands.
        cwd: packed, encoding: "utf8", stdio: ["ignore", "pipe", "inherit"], maxBuffer: 1 << 28,
      }),
    );
    if (integrity && report.integrity !== integrity) {
      throw new Error(`${name}: integrity ${report.integrity}, expected ${integrity}`);
    }
    run("tar", ["-xzf", path.join(packed, report.filename), "-C", packed]);
    for (const entry of fs.readdirSync(path.join(packed, "package"))) {
      fs.renameSync(path.join(packed, "package", entry), path.join(scratch, entry));
    }
    fs.rmSync(packed, { recursive: true, force: true });
  });
}

// Unpacks a zig wheel into the cache once and returns the zig executable.
function fetchZig(release = RELEASE_ZIG) {
  const folder = path.join(cacheDir(), release.requirement.replace("==", "-"));
  cacheEntry(folder, (scratch) => {
    console.error(`fetching ${release.requirement} into ${folder}`);
    if (spawnSync("python3", ["-m", "pip", "--version"], { stdio: "ignore" }).status !== 0) {
      throw new Error("zig is fetched from PyPI with pip, and `python3 -m pip` does not run here (apt-get install python3-pip)");
    }
    const download = path.join(scratch, ".download");
    run("python3", ["-m", "pip", "download", "--no-deps", "--only-binary=:all:", "--platform", release.platform,
      "--dest", download, release.requirement]);
    const wheel = path.join(download, release.wheel);
    const digest = sha256(wheel);
    if (digest !== release.sha256) throw new Error(`${release.wheel}: sha256 ${digest}, expected ${release.sha256}`);
    run("python3", ["-m", "zipfile", "-e", wheel, scratch]);
    fs.rmSync(download, { recursive: true, force: true });
    // A wheel keeps no file modes.
    fs.chmodSync(path.join(scratch, release.executable), 0o755);
  });
  return path.join(folder, release.executable);
}

function zigExecutable() {
  return process.env.KAVRI_ZIG ? path.resolve(process.env.KAVRI_ZIG) : fetchZig();
}

function buildDir(name) {
  return path.join(root, `build-prebuild-${name}`);
}

// The generators run here, so they are built with this machine's compiler.
function buildHostTools(jobs) {
  const dir = buildDir("host");
  run("cmake", ["-S", root, "-B", dir, "-DCMAKE_BUILD_TYPE=Release"]);
  run("cmake", ["--build", dir, "--target", "embed_templates", "--parallel", String(jobs)]);
  return dir;
}

// The arguments that configure one row; paths under the checkout are
// written relative to it when they key the cache, so that every clone of the
// same sources finds the same entry.
function configureArguments(target, { zig, hostTools, dir }) {
  return [
    "-S", root, "-B", dir,
    "-DCMAKE_BUILD_TYPE=Release",
    `-DCMAKE_TOOLCHAIN_FILE=${path.join(root, target.toolchain)}`,
    `-DKAVRI_ZIG=${zig}`,
    `-DKAVRI_ZIG_TARGET=${target.zigTarget}`,
    ...(target.zigCpu ? [`-DKAVRI_ZIG_CPU=${target.zigCpu}`] : []),
    `-DKAVRI_HOST_TOOLS=${hostTools}`,
    // A release file keeps only the dynamic symbol table it is loaded by.
    "-DCMAKE_MODULE_LINKER_FLAGS=-Wl,--strip-all",
    "-DKAVRI_LTO=ON",
    "-DKAVRI_PCH=ON",
  ];
}

// What CMake reads to build the addon.
const BUILD_INPUTS = ["CMakeLists.txt", "cmake", "src", "templates", "tools"];

function inputFiles(entry = "") {
  const full = path.join(root, entry);
  if (!fs.statSync(full).isDirectory()) return [entry];
  return fs.readdirSync(full).sort().flatMap((name) => inputFiles(path.join(entry, name)));
}

// One digest of everything a row's file is made from: the sources, the
// configuration, zig and CMake. A file built from the same digest is the
// same file, so a row whose digest is cached is not built again.
function inputsDigest(target, options, cmakeVersion) {
  const hash = crypto.createHash("sha256");
  const zigFile = fs.statSync(options.zig);
  const relative = (text) => text.split(root).join("<checkout>");
  hash.update(JSON.stringify({
    arguments: configureArguments(target, options).map(relative),
    zig: [relative(options.zig), zigFile.size, zigFile.mtimeMs],
    cmakeVersion,
  }));
  for (const file of BUILD_INPUTS.flatMap((entry) => inputFiles(entry))) {
    const bytes = fs.readFileSync(path.join(root, file));
    hash.update(`\0${file.split(path.sep).join("/")}\0${bytes.length}\0`);
    hash.update(bytes);
  }
  return hash.digest("hex");
}

// Runs a command with its output in a log, which is shown when it fails:
// rows build side by side, and their output would be interleaved.
function runLogged(command, args, log) {
  return new Promise((resolve, reject) => {
    const out = fs.openSync(log, "a");
    const child = spawn(command, args, { cwd: root, stdio: ["ignore", out, out] });
    fs.closeSync(out);
    child.on("error", reject);
    child.on("close", (status, signal) => {
      if (status === 0) return resolve();
      const tail = fs.readFileSync(log, "utf8").split("\n").slice(-40).join("\n");
      reject(new Error(`${command} ${args.join(" ")}: ${signal ?? `exit status ${status}`}\n${tail}`));
    });
  });
}

async function buildTarget(target, { zig, hostTools, jobs, cmakeVersion }) {
  // A row's file comes from a clean build, so that nothing left from another
  // toolchain or an earlier configuration can leak into it; or from the
  // cache, where a clean build of the same inputs left it.
  const dir = buildDir(target.tag);
  const digest = inputsDigest(target, { zig, hostTools, dir }, cmakeVersion);
  const started = Date.now();
  const entry = path.join(cacheDir(), "prebuilt", `${target.tag}-${digest.slice(0, 20)}`);
  const cached = fs.existsSync(entry);
  await cacheEntry(entry, async (scratch) => {
    fs.rmSync(dir, { recursive: true, force: true });
    fs.mkdirSync(dir, { recursive: true });
    const log = path.join(dir, "prebuild.log");
    await runLogged("cmake", configureArguments(target, { zig, hostTools, dir }), log);
    await runLogged("cmake", ["--build", dir, "--target", "kavri_addon", "--parallel", String(jobs)], log);
    fs.copyFileSync(path.join(dir, FILE), path.join(scratch, FILE));
  });
  dropOtherEntries(entry, target.tag);
  const destination = path.join(root, "prebuilds", target.tag, FILE);
  fs.mkdirSync(path.dirname(destination), { recursive: true });
  fs.copyFileSync(path.join(entry, FILE), `${destination}.tmp`);
  fs.renameSync(`${destination}.tmp`, destination);
  console.error(`${target.tag}: ${cached ? "unchanged sources, the file built before" : `built in ${Math.round((Date.now() - started) / 1000)} s`}`);
  return destination;
}

// The cache keeps one file per row: the one of the sources built last.
function dropOtherEntries(entry, tag) {
  const folder = path.dirname(entry);
  const sameRow = new RegExp(`^${tag}-[0-9a-f]{20}$`);
  for (const name of fs.readdirSync(folder)) {
    if (sameRow.test(name) && name !== path.basename(entry)) {
      fs.rmSync(path.join(folder, name), { recursive: true, force: true });
    }
  }
}

function sha256(file) {
  return crypto.createHash("sha256").update(fs.readFileSync(file)).digest("hex");
}

// Records the files just built, keeping the records of the rows not rebuilt.
function writeRecords(built) {
  const list = path.join(root, RECORDS);
  const records = fs.existsSync(list) ? JSON.parse(fs.readFileSync(list, "utf8")) : {};
  for (const { tag, file } of built) records[tag] = { size: fs.statSync(file).size, sha256: sha256(file) };
  const sorted = Object.fromEntries(Object.keys(records).sort().map((tag) => [tag, records[tag]]));
  fs.writeFileSync(`${list}.tmp`, `${JSON.stringify(sorted, null, 2)}\n`);
  fs.renameSync(`${list}.tmp`, list);
}

// The file for this very machine must load here before it is shipped.
function checkLoads(file) {
  execFileSync(process.execPath, ["-e", `require(${JSON.stringify(file)})`], { stdio: "inherit" });
}

// The row that ends alone is best one of many short steps, which its cores
// share: the macOS rows are optimised object by object and link at once (60 s
// alone on 2 cores), while the Windows row is optimised at link time, on one
// core, and links MinGW's C library, which zig builds for it (112 s alone on
// 2 cores). So Windows starts first and macOS comes last.
const startOrder = (target) =>
  ["zig-windows.cmake", "zig-toolchain.cmake", "zig-macos.cmake"].indexOf(path.basename(target.toolchain));

// Rows build side by side, each with its share of the cores: a link-time
// optimised link runs on one core, so one row at a time would leave the
// others idle for most of its time. The last rows, with fewer left than
// builds at once, share the cores among fewer.
async function buildAll(targets, options) {
  const cores = os.availableParallelism?.() ?? os.cpus().length;
  const atOnce = Math.max(1, Math.min(targets.length, cores, 4));
  const files = new Map();
  const queue = [...targets].sort((a, b) => startOrder(a) - startOrder(b));
  const worker = async () => {
    for (let target; (target = queue.shift()); ) {
      const jobs = Math.max(1, Math.floor(cores / Math.min(atOnce, queue.length + 1)));
      files.set(target.tag, await buildTarget(target, { ...options, jobs }));
    }
  };
  const results = await Promise.allSettled(Array.from({ length: atOnce }, worker));
  const failure = results.find(({ status }) => status === "rejected");
  if (failure) throw failure.reason;
  return targets.map((target) => ({ tag: target.tag, file: files.get(target.tag) }));
}

async function main(tags) {
  const unknown = tags.filter((tag) => !TARGETS.some((target) => target.tag === tag));
  if (unknown.length) {
    console.error(`prebuild: no target ${unknown.join(", ")}; known: ${TARGETS.map((t) => t.tag).join(", ")}`);
    process.exit(2);
  }
  const targets = tags.length ? TARGETS.filter((target) => tags.includes(target.tag)) : TARGETS;
  // A full run leaves exactly the files of the table, nothing stale to pack.
  if (!tags.length) fs.rmSync(path.join(root, "prebuilds"), { recursive: true, force: true });
  const zig = zigExecutable();
  const hostTools = buildHostTools(Math.min(4, os.availableParallelism?.() ?? os.cpus().length));
  const cmakeVersion = execFileSync("cmake", ["--version"], { encoding: "utf8" }).split("\n")[0];
  const built = await buildAll(targets, { zig, hostTools, cmakeVersion });
  for (const { tag, file } of built) if (tag === `${process.platform}-${process.arch}`) checkLoads(file);
  writeRecords(built);
  for (const { file } of built) {
    console.log(`prebuilt addon: ${path.relative(root, file)} (${fs.statSync(file).size} bytes)`);
  }
}

module.exports = {
  TARGETS, ZIG_CLANG_12, cacheDir, cacheEntry, configureArguments, fetchNpmPackage, fetchZig, inputsDigest, sha256, zigExecutable,
};

if (require.main === module) {
  main(process.argv.slice(2)).catch((error) => {
    console.error(`prebuild: ${error.message}`);
    process.exit(1);
  });
}
