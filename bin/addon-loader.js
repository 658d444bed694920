// Finds and loads the native addon. Candidates are tried in order and the
// first one that loads wins: the prebuilt file for this platform, then the one
// built from source at install time. A file that exists but cannot be loaded
// (another C library, another architecture, a damaged download) only moves the
// search on; when nothing loads, one message says what was tried and why.
"use strict";

const fs = require("node:fs");
const path = require("node:path");

const FILE = "create_kavri_app.node";

// Set by the tests to name exactly the addon under test; no fallback then,
// so a stale file elsewhere can never stand in for it.
const OVERRIDE = "CREATE_KAVRI_APP_ADDON";

function platformTag() {
  return `${process.platform}-${process.arch}`;
}

function addonCandidates(root) {
  return [path.join(root, "prebuilds", platformTag(), FILE), path.join(root, "build", FILE)];
}

// Node reports the glibc it runs on; on Linux, no glibc means musl.
function cLibrary() {
  if (process.platform !== "linux") return undefined;
  const glibc = process.report?.getReport?.()?.header?.glibcVersionRuntime;
  return glibc ? `glibc ${glibc}` : "musl";
}

// ELF's e_machine for each architecture Node names.
const ELF_MACHINES = { 0x03: "ia32", 0x28: "arm", 0x3e: "x64", 0xb7: "arm64", 0xf3: "riscv64", 0x15: "ppc64", 0x16: "s390x" };

// The header tells, before anything is loaded: glibc rejects a library for
// another architecture with "No such file or directory", which is untrue of
// a file that is there, and musl does not look at the machine field at all.
function foreignArchitecture(file) {
  if (process.platform !== "linux") return undefined;
  const header = Buffer.alloc(20);
  let length = 0;
  try {
    const fd = fs.openSync(file, "r");
    try {
      length = fs.readSync(fd, header, 0, header.length, 0);
    } finally {
      fs.closeSync(fd);
    }
  } catch {
    return undefined;
  }
  if (length < header.length || header.readUInt32BE(0) !== 0x7f454c46) return undefined;
  const machine = header[5] === 2 ? header.readUInt16BE(18) : header.readUInt16LE(18);
  const arch = ELF_MACHINES[machine] ?? `ELF machine ${machine}`;
  return arch === process.arch ? undefined : arch;
}

// How glibc and musl start a load error: with the file name that the list of
// tried files already shows.
const LOAD_ERROR_PREFIXES = ["", "Error loading shared library "];

// The first line of a load error, without the file name that it repeats.
function reasonOf(file, error) {
  const line = String(error && error.message ? error.message : error).split("\n")[0];
  const prefix = LOAD_ERROR_PREFIXES.map((start) => `${start}${file}: `).find((start) => line.startsWith(start));
  return prefix ? line.slice(prefix.length) : line;
}

function tryLoad(file) {
  if (!fs.existsSync(file)) return { reason: "not found" };
  const arch = foreignArchitecture(file);
  if (arch) return { reason: `built for ${arch}, not ${process.arch}` };
  try {
    return { addon: require(file) };
  } catch (error) {
    return { reason: reasonOf(file, error) };
  }
}

function shellWord(text) {
  return /^[\w@%+=:,./-]+$/.test(text) ? text : `'${text.replace(/'/g, "'\\''")}'`;
}

// How a user of each system gets CMake and a C++20 compiler.
const BUILD_HINTS = {
  linux: [
    "To build it from source (CMake 3.20 or newer and a C++20 compiler, e.g. `apt-get install cmake g++`",
    "or `apk add cmake g++ make`), run:",
  ],
  darwin: [
    "To build it from source (CMake 3.20 or newer and a C++20 compiler, e.g. `xcode-select --install`",
    "and `brew install cmake`), run:",
  ],
  win32: [
    "To build it from source (CMake 3.20 or newer and a C++20 compiler, e.g. Visual Studio's",
    "\"Desktop development with C++\"), run:",
  ],
};

function failureMessage(root, tried) {
  const library = cLibrary();
  const lines = [
    `create-kavri-app: no native addon loads on this machine (${platformTag()}${library ? `, ${library}` : ""}).`,
    "Tried:",
    ...tried.map(({ file, reason }) => `  ${file}: ${reason}`),
  ];
  if (library === "musl") {
    lines.push("The prebuilt Linux files are made for glibc; on musl (Alpine) the addon is built from source.");
  }
  lines.push(...(BUILD_HINTS[process.platform] ?? BUILD_HINTS.linux), `  cd ${shellWord(root)} && npm run install`);
  return lines.join("\n") + "\n";
}

// Returns the addon, or writes why none loads and ends the process with 1.
function loadAddon(root, env = process.env) {
  const candidates = env[OVERRIDE] ? [path.resolve(env[OVERRIDE])] : addonCandidates(root);
  const tried = [];
  for (const file of candidates) {
    const { addon, reason } = tryLoad(file);
    if (addon) return addon;
    tried.push({ file, reason });
  }
  process.stderr.write(failureMessage(root, tried));
  process.exit(1);
}

// Where npm put the N-API headers, wherever it hoisted the package to.
function nodeApiHeaders() {
  return path.join(path.dirname(require.resolve("node-api-headers/package.json")), "include");
}

module.exports = { FILE, addonCandidates, cLibrary, loadAddon, nodeApiHeaders, platformTag, tryLoad };
