#!/usr/bin/env node
// Builds the addon from source into build/, unless a prebuilt file already
// fits this machine. Nothing runs this on the prebuilt path: the loader takes
// the installed platform package by itself. It runs where no prebuilt file
// fits, started by the user on the launcher's advice, or by `npm ci` in a
// clone (as `prepare`). A build needs CMake, a C++20 compiler and a build
// tool, nothing else (the Unicode tables are committed), and when one of
// those is missing it says which, once. The sources travel as one archive
// (see scripts/pack.js): inside the offline tarball, and otherwise in the
// package create-kavri-app-source of the same version, which this script
// fetches with the package manager at hand, so that nobody who installs a
// prebuilt file downloads them.
"use strict";

const { spawnSync } = require("node:child_process");
const crypto = require("node:crypto");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const zlib = require("node:zlib");
const { FILE, inspect, mendedByInstall, prebuiltCandidates, recordsOf } = require("../bin/addon-loader.js");
const { buildCommand, describeMachine, digestProblem, ownFileUnfit, quotePath, unfitFix } = require("../bin/addon-failure.js");

const root = path.resolve(__dirname, "..");
const MIN_CMAKE = [3, 16];
const SOURCES = "sources.tar.gz";
const SOURCE_PACKAGE = "create-kavri-app-source";
// The field of the main package's manifest that holds the sources' sha256.
const SOURCES_RECORD = "kavriSources";

// How each package manager installs one package into a folder of its own,
// and the order in which they are looked for when none started us.
const FETCHERS = {
  npm: (release, dir) => ["install", "--prefix", dir, "--no-save", "--no-package-lock", "--ignore-scripts", "--no-audit", "--no-fund", release],
  pnpm: (release, dir) => ["add", "--dir", dir, "--ignore-scripts", release],
  bun: (release, dir) => ["add", "--cwd", dir, "--ignore-scripts", release],
};

// Loaded in a child: a file that passes the size check can still be
// damaged inside, or be rejected by dlopen (another libc, say), and must not
// take this process down. Gives the reason when it does not load.
function loadProblem(file) {
  const loader = path.join(root, "bin", "addon-loader.js");
  const script = `const r = require(${JSON.stringify(loader)}).tryLoad(${JSON.stringify(file)});
    if (!r.addon) { process.stderr.write(r.reason); process.exit(1); }`;
  const result = spawnSync(process.execPath, ["-e", script], { encoding: "utf8" });
  if (result.status === 0) return undefined;
  return result.stderr.trim() || (result.signal ? `loading it ended in ${result.signal}` : `exit status ${result.status}`);
}

// The prebuilt file that fits, or why none does, one line per candidate,
// and whether the file of this machine was there and unfit. The bytes are
// checked before the load: a damaged file may load and work wrongly.
function fittingPrebuilt() {
  const recordOf = recordsOf(root);
  const tried = [];
  for (const candidate of prebuiltCandidates(root)) {
    const inspected = inspect(candidate, root, recordOf);
    const { file, reason } = inspected;
    const problem = reason ?? digestProblem(file, recordOf(candidate.tag)) ?? loadProblem(file);
    if (!problem) return { file };
    const line = `${file ? path.relative(root, file) : candidate.package}: ${problem}`;
    tried.push({ line, tag: candidate.tag, present: mendedByInstall(inspected) });
  }
  return { tried };
}

// The endings of Windows programs that a build can start; PATHEXT also
// lists those of scripts for other hosts (.vbs, .js), which no compiler has.
const PROGRAM_ENDINGS = [".com", ".exe", ".bat", ".cmd"];

// The file names a command goes by: on Windows the command with each ending
// of PATHEXT, in its order, as cmd.exe looks for it (clang++ is clang++.exe
// there), unless it has an ending of its own already.
function commandFiles(name, platform = process.platform, env = process.env) {
  if (platform !== "win32" || path.win32.extname(name)) return [name];
  return programEndings(env).map((ending) => `${name}${ending}`);
}

// PATHEXT's endings that a build can start, in its order.
function programEndings(env = process.env) {
  const endings = (env.PATHEXT || PROGRAM_ENDINGS.join(";")).split(";").map((ending) => ending.toLowerCase());
  return endings.filter((ending) => PROGRAM_ENDINGS.includes(ending));
}

// What a Windows message adds to the names of commands it did not find.
function triedEndings() {
  return process.platform === "win32" ? `, each with ${programEndings().join(", ")}` : "";
}

// The file of a command on PATH, or undefined.
function onPath(name) {
  const files = commandFiles(name);
  if (name.includes("/") || name.includes(path.sep)) return files.find((file) => fs.existsSync(file));
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    if (!dir) continue;
    for (const file of files) {
      const candidate = path.join(dir, file);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        if (fs.statSync(candidate).isFile()) return candidate;
      } catch {
        // not here; the next name or folder of PATH
      }
    }
  }
  return undefined;
}

// The source package of this release, as a package manager names it.
function sourceRelease() {
  const { version } = JSON.parse(fs.readFileSync(path.join(root, "package.json"), "utf8"));
  return `${SOURCE_PACKAGE}@${version}`;
}

// Where the sources come from: they are there in a clone or once unpacked,
// in the package itself for the offline tarball, in a source package
// installed beside this one; otherwise a package manager fetches them, if
// there is one.
function sources() {
  if (fs.existsSync(path.join(root, "CMakeLists.txt"))) return { unpacked: true };
  if (fs.existsSync(path.join(root, SOURCES))) return { archive: path.join(root, SOURCES) };
  try {
    return { archive: path.join(path.dirname(require.resolve(`${SOURCE_PACKAGE}/package.json`, { paths: [root] })), SOURCES) };
  } catch {
    return { fetcher: fetcher() };
  }
}

// The package manager that started us (it knows the user's registry), or
// else the first one on PATH.
function fetcher() {
  const agent = (process.env.npm_config_user_agent ?? "").split("/")[0];
  const names = [agent, ...Object.keys(FETCHERS)].filter((name) => FETCHERS[name]);
  const name = names.find((candidate) => onPath(process.platform === "win32" ? `${candidate}.cmd` : candidate));
  return name && { name, args: FETCHERS[name] };
}

// Fetches the source package into a scratch folder and returns its archive.
function fetchSources({ name, args }) {
  const release = sourceRelease();
  console.log(`Fetching the sources, ${release}, with ${name}.`);
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "kavri-sources-"));
  fs.writeFileSync(path.join(scratch, "package.json"), '{ "private": true }\n');
  const windows = process.platform === "win32";
  const words = args(release, scratch).map((word) => (windows ? quotePath(word, "win32") : word));
  const result = spawnSync(windows ? `${name}.cmd` : name, words, { cwd: scratch, encoding: "utf8", shell: windows, maxBuffer: 1 << 26 });
  const archive = path.join(scratch, "node_modules", SOURCE_PACKAGE, SOURCES);
  if (result.status === 0 && fs.existsSync(archive)) return { archive, scratch };
  fs.rmSync(scratch, { recursive: true, force: true });
  const said = `${result.stderr ?? ""}${result.error ? result.error.message : ""}`.trim().split("\n").slice(-5);
  fail([
    `create-kavri-app: fetching the sources, ${release}, with ${name} failed:`,
    ...said.map((line) => `  ${line}`),
    `Run ${again()} once the registry can be reached, or install the release's offline tarball, which holds them.`,
  ]);
}

// The rows of the tables below that this system reads.
const family = () => (process.platform === "win32" ? "win32" : "posix");

// The build tools with the CMake generator that drives each, in the order
// they are looked for; make's is left to CMake. On Windows CMake would choose
// Visual Studio's, whose compiler the build does not take, so the generator
// and the tool found are always named there.
const BUILD_TOOLS = {
  posix: [["make", undefined], ["ninja", "Ninja"]],
  win32: [["ninja", "Ninja"], ["mingw32-make", "MinGW Makefiles"]],
};

// The build tool found first: { generator, program }, or undefined.
function buildTool() {
  for (const [name, generator] of BUILD_TOOLS[family()]) {
    const program = onPath(name);
    if (program) return { generator, program };
  }
  return undefined;
}

// What a build from source needs and this machine lacks, one line each, and
// the arguments for CMake when it has all of it.
function survey(from) {
  const missing = [];
  const cmakeFile = onPath("cmake");
  const cmake = cmakeFile ? spawnSync(cmakeFile, ["--version"], { encoding: "utf8" }) : { error: true };
  if (cmake.error) {
    missing.push(`cmake not found on PATH${process.platform === "win32" ? ` (${commandFiles("cmake").join(", ")})` : ""}`);
  } else {
    const [major, minor] = (/cmake version (\d+)\.(\d+)/.exec(cmake.stdout) || []).slice(1).map(Number);
    if (!(major > MIN_CMAKE[0] || (major === MIN_CMAKE[0] && minor >= MIN_CMAKE[1]))) {
      missing.push(`cmake ${major}.${minor} is too old: ${MIN_CMAKE.join(".")} or newer is needed`);
    }
  }
  const compilers = process.env.CXX ? [process.env.CXX.split(" ")[0]] : ["c++", "g++", "clang++"];
  const compiler = compilers.map(onPath).find(Boolean);
  if (!compiler) {
    missing.push(`no C++ compiler found (${process.env.CXX ? `CXX=${process.env.CXX}` : compilers.join(", ")}${triedEndings()})`);
  }
  const tool = buildTool();
  if (!tool) {
    const names = BUILD_TOOLS[family()].map(([name]) => name);
    missing.push(`no build tool found (${names.join(" or ")}${triedEndings()})`);
  }
  if (!from.unpacked && !from.archive && !from.fetcher) {
    const names = Object.keys(FETCHERS);
    missing.push(`no ${names.slice(0, -1).join(", ")} or ${names.at(-1)} on PATH to fetch the sources (${sourceRelease()}) with`);
  }
  // Windows names the compiler too: CMake would take Visual Studio's before it.
  const windows = process.platform === "win32" && compiler && tool;
  const args = [
    ...(tool?.generator ? ["-G", tool.generator] : []),
    ...(windows ? [`-DCMAKE_MAKE_PROGRAM=${tool.program}`, ...(process.env.CXX ? [] : [`-DCMAKE_CXX_COMPILER=${compiler}`])] : []),
  ];
  return { missing, cmakeFile, args };
}

// How to get what a build takes, by system: on Windows a compiler for
// MinGW-w64, since the floor check in cmake/compiler_floor.cmake lets
// through GCC and Clang, not Visual Studio's compilers.
const ADVICE = {
  posix: [
    "Install CMake 3.16 or newer, a C++20 compiler (GCC 10 or newer, Clang 12 or newer) and make, e.g.",
    "  Debian, Ubuntu: apt-get install cmake g++ make",
    "  Fedora, RHEL:   dnf install cmake gcc-c++ make",
    "  Alpine:         apk add cmake g++ make",
    "  macOS:          xcode-select --install; brew install cmake",
  ],
  win32: [
    "Install CMake 3.16 or newer and a C++20 compiler for MinGW-w64 (Clang 12 or newer with Ninja, or GCC 10",
    "or newer with Ninja or mingw32-make; Visual Studio's compilers are not supported), e.g.",
    "  LLVM-MinGW's clang: winget install MartinStorsjo.LLVM-MinGW.UCRT Kitware.CMake Ninja-build.Ninja",
    "  MinGW-w64's GCC:    choco install mingw cmake.portable ninja",
  ],
};

function advice() {
  return [...ADVICE[family()], `then run ${again()}.`];
}

// Started by a package manager (`npm ci` in a clone), the way to retry is
// that same command; started by hand, this script.
function again() {
  return process.env.npm_lifecycle_event ? "the same install command again" : `\`${buildCommand(root)}\` again`;
}

function fail(lines) {
  process.stderr.write(lines.join("\n") + "\n");
  process.exit(1);
}

// The messages of CMake's errors, without the rest of its output: after a
// package manager's install they would otherwise be lost among its lines.
function cmakeErrors(output) {
  const lines = output.split("\n");
  return lines.flatMap((line, index) => {
    if (!line.startsWith("CMake Error")) return [];
    const end = lines.findIndex((next, after) => after > index && !next.startsWith("  "));
    return lines.slice(index + 1, end === -1 ? undefined : end).map((text) => `  ${text.trim()}`);
  });
}

// Configure's output is short: captured, echoed whole, and kept so that its
// errors can be said again last. The build's output streams as it comes.
function cmake(program, args, { captured }) {
  const result = spawnSync(program, args, { cwd: root, encoding: "utf8", stdio: captured ? "pipe" : "inherit", maxBuffer: 1 << 26 });
  if (captured) {
    process.stdout.write(result.stdout ?? "");
    process.stderr.write(result.stderr ?? "");
  }
  return result;
}

// Writes the files of the sources archive into the package root, where a
// clone has them. Its entries are regular files with plain names, and none
// may land outside the root.
function unpackSources(archive) {
  const bytes = fs.readFileSync(archive);
  const { [SOURCES_RECORD]: record } = JSON.parse(fs.readFileSync(path.join(root, "package.json"), "utf8"));
  const digest = crypto.createHash("sha256").update(bytes).digest("hex");
  if (digest !== record?.sha256) {
    fail([
      `create-kavri-app: ${archive} is not the sources this release records (sha256 ${digest}, expected ${record?.sha256 ?? "none"});`,
      "  nothing of it was unpacked. Reinstall the package, or install the release's offline tarball, which holds them.",
    ]);
  }
  const tar = zlib.gunzipSync(bytes);
  for (let offset = 0; offset + 512 <= tar.length && tar[offset] !== 0; ) {
    const text = (start, length) => tar.toString("ascii", offset + start, offset + start + length).replace(/\0[^]*$/, "");
    const name = text(0, 100);
    const size = parseInt(text(124, 12), 8);
    const file = path.resolve(root, name);
    if (!file.startsWith(root + path.sep) || !Number.isSafeInteger(size) || offset + 512 + size > tar.length) {
      fail([`create-kavri-app: ${archive} is damaged (at the entry ${JSON.stringify(name)}); reinstall the package.`]);
    }
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, tar.subarray(offset + 512, offset + 512 + size));
    offset += 512 + Math.ceil(size / 512) * 512;
  }
}

// The list of what was tried, then, when this machine's own file was there
// and unfit, how to install again: quicker than any build.
function buildFromSource(tried) {
  const heading = [
    `create-kavri-app: no prebuilt addon fits this machine (${describeMachine()}):`,
    ...tried.map(({ line }) => `  ${line}`),
    ...(ownFileUnfit(tried) ? unfitFix(root, process.env) : []),
  ];
  const from = sources();
  const { missing, cmakeFile, args } = survey(from);
  if (missing.length) {
    fail([...heading, "Building it from source is not possible here:", ...missing.map((line) => `  ${line}`), ...advice()]);
  }
  console.log([...heading, "Building it from source."].join("\n"));
  if (from.archive) unpackSources(from.archive);
  if (from.fetcher) {
    const fetched = fetchSources(from.fetcher);
    process.on("exit", () => fs.rmSync(fetched.scratch, { recursive: true, force: true }));
    unpackSources(fetched.archive);
  }
  const build = path.join(root, "build");
  const jobs = process.env.CMAKE_BUILD_PARALLEL_LEVEL || String(os.availableParallelism?.() ?? os.cpus().length);
  const configure = cmake(cmakeFile, ["-S", root, "-B", build, "-DCMAKE_BUILD_TYPE=Release", ...args], { captured: true });
  if (configure.status !== 0) {
    const errors = cmakeErrors(configure.stderr ?? "");
    fail(["create-kavri-app: CMake could not configure the build of the native addon:", ...(errors.length ? errors : ["  see its output above"]), ...advice()]);
  }
  if (cmake(cmakeFile, ["--build", build, "--target", "kavri_addon", "--parallel", jobs], { captured: false }).status !== 0) {
    fail([
      "create-kavri-app: building the native addon from source failed; the compiler's output above says where.",
      "The compiler must support C++20 (GCC 10 or newer, Clang 12 or newer).",
      ...advice(),
    ]);
  }
  checkBuilt(path.join(build, FILE));
}

// CMake can end well without having made the file (a cache or a toolchain
// file that sends it elsewhere), and a compiler for another machine makes
// one that does not load here: either way the build has not done its work.
function checkBuilt(file) {
  const shown = path.relative(root, file);
  if (!fs.existsSync(file)) {
    fail([`create-kavri-app: the build ended without an error but wrote no ${shown}; its output above says what it built.`, `Run ${again()} once that is mended.`]);
  }
  const problem = loadProblem(file);
  if (problem) fail([`create-kavri-app: the build wrote ${shown}, but it does not load here: ${problem}`, `Run ${again()} once that is mended.`]);
  console.log(`create-kavri-app: built ${shown}.`);
}

function main() {
  const { file, tried } = fittingPrebuilt();
  if (file) console.log(`create-kavri-app: the prebuilt addon ${path.relative(root, file)} fits this machine; nothing to build.`);
  else buildFromSource(tried);
}

module.exports = { SOURCES, SOURCES_RECORD, SOURCE_PACKAGE };

if (require.main === module) main();
