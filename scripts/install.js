#!/usr/bin/env node
// Install step: use the prebuilt addon when one fits this platform, and
// build from source with CMake only when none does. A build needs CMake, a
// C++20 compiler and a build tool, nothing else (the Unicode tables are
// committed), and when one of those is missing it says which, once.
"use strict";

const { execFileSync, spawnSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { addonCandidates, cLibrary, platformTag } = require("../bin/addon-loader.js");

const root = path.join(__dirname, "..");
const prebuilt = addonCandidates(root)[0];
const MIN_CMAKE = [3, 16];

// Loaded in a child: a file that dlopen rejects (another libc, say) must not
// count, and must not take this process down either. Gives the reason when
// it does not load.
function prebuiltProblem() {
  const loader = path.join(root, "bin", "addon-loader.js");
  const script = `const r = require(${JSON.stringify(loader)}).tryLoad(${JSON.stringify(prebuilt)});
    if (!r.addon) { process.stderr.write(r.reason); process.exit(1); }`;
  const result = spawnSync(process.execPath, ["-e", script], { encoding: "utf8" });
  return result.status === 0 ? undefined : result.stderr.trim() || `exit status ${result.status}`;
}

function onPath(name) {
  if (name.includes(path.sep)) return fs.existsSync(name) ? name : undefined;
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    if (!dir) continue;
    const candidate = path.join(dir, name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      if (fs.statSync(candidate).isFile()) return candidate;
    } catch {
      // not here; the next folder of PATH
    }
  }
  return undefined;
}

// What a build from source needs and this machine lacks, one line each, and
// the generator to use when it has all of it.
function survey() {
  const missing = [];
  const cmake = spawnSync("cmake", ["--version"], { encoding: "utf8" });
  if (cmake.error) {
    missing.push("cmake not found on PATH");
  } else {
    const [major, minor] = (/cmake version (\d+)\.(\d+)/.exec(cmake.stdout) || []).slice(1).map(Number);
    if (!(major > MIN_CMAKE[0] || (major === MIN_CMAKE[0] && minor >= MIN_CMAKE[1]))) {
      missing.push(`cmake ${major}.${minor} is too old: ${MIN_CMAKE.join(".")} or newer is needed`);
    }
  }
  const compilers = process.env.CXX ? [process.env.CXX.split(" ")[0]] : ["c++", "g++", "clang++"];
  if (!compilers.some(onPath)) {
    missing.push(`no C++ compiler found (${process.env.CXX ? `CXX=${process.env.CXX}` : compilers.join(", ")})`);
  }
  const generator = onPath("make") ? undefined : onPath("ninja") ? "Ninja" : null;
  if (generator === null) missing.push("no build tool found (make or ninja)");
  return { missing, generator };
}

function advice() {
  return [
    "Install CMake 3.16 or newer, a C++20 compiler (GCC 10 or newer, Clang 12 or newer) and make, e.g.",
    "  Debian, Ubuntu: apt-get install cmake g++ make",
    "  Fedora, RHEL:   dnf install cmake gcc-c++ make",
    "  Alpine:         apk add cmake g++ make",
    "  macOS:          xcode-select --install; brew install cmake",
    `then run \`npm run install\` in ${root}.`,
  ];
}

function fail(lines) {
  process.stderr.write(lines.join("\n") + "\n");
  process.exit(1);
}

function buildFromSource(why) {
  const library = cLibrary();
  const machine = `${platformTag()}${library ? `, ${library}` : ""}`;
  const heading = `create-kavri-app: no prebuilt addon fits this machine (${machine}): ${why}`;
  const { missing, generator } = survey();
  if (missing.length) {
    fail([`${heading}.`, "Building it from source is not possible here:", ...missing.map((line) => `  ${line}`), ...advice()]);
  }
  console.log(`${heading}; building it from source.`);
  const build = path.join(root, "build");
  const jobs = process.env.CMAKE_BUILD_PARALLEL_LEVEL || String(os.availableParallelism?.() ?? os.cpus().length);
  const configure = ["-S", root, "-B", build, "-DCMAKE_BUILD_TYPE=Release"];
  if (generator) configure.push("-G", generator);
  try {
    execFileSync("cmake", configure, { cwd: root, stdio: "inherit" });
    execFileSync("cmake", ["--build", build, "--target", "kavri_addon", "--parallel", jobs], { cwd: root, stdio: "inherit" });
  } catch {
    fail([
      "create-kavri-app: building the native addon from source failed; CMake's output above says where.",
      "The compiler must support C++20 (GCC 10 or newer, Clang 12 or newer).",
      ...advice(),
    ]);
  }
}

const problem = prebuiltProblem();
if (problem) buildFromSource(`${path.relative(root, prebuilt)}: ${problem}`);
