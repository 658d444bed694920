// Why no addon loads, and what the user can do about it: the reason a file
// did not load, the one message that lists every file tried, the cheap fixes
// (getting a skipped platform package again, replacing an unfit one, npx's
// copy cleared first) and the command that builds the addon from source.
// addon-loader.js loads this only when a load fails, and the install script
// uses the same texts.
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const { PACKAGE, cLibrary, glibcVersion, packageName, platformTags, releasedTags } = require("./addon-loader.js");
const elfFile = () => require("./elf-file.js");
const crypto = () => require("node:crypto");

// The C library that a library is linked against, by the name it needs: glibc
// gives the wrong library's own error ("libc.so: invalid ELF header") for a
// file built for musl.
const C_LIBRARY_FILES = { "libc.so.6": "glibc", "libc.so": "musl" };

function foreignCLibrary(file) {
  if (process.platform !== "linux") return undefined;
  const linked = (elfFile().neededOf(file) ?? []).map((name) => C_LIBRARY_FILES[name]).find(Boolean);
  return linked && linked !== cLibrary() ? linked : undefined;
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

// Why a file that is there did not load: another C library, or the load
// error's own first line, `unexplained` since the file's bytes may tell more.
function loadFailure(file, error) {
  const linked = foreignCLibrary(file);
  return linked ? { reason: `built for ${linked}, not ${cLibrary()}` } : { reason: reasonOf(file, error), unexplained: true };
}

// Whether a prebuilt file holds the bytes that the release recorded for it.
// Hashing costs about a millisecond, so it is asked only where it adds
// little: after a failed load, and where a child loads the file anyway.
function digestProblem(file, record) {
  if (!record?.sha256) return undefined;
  let digest;
  try {
    digest = crypto().createHash("sha256").update(fs.readFileSync(file)).digest("hex");
  } catch (error) {
    return `cannot be read (${error.code ?? error.message})`;
  }
  return digest === record.sha256 ? undefined : `damaged (sha256 ${digest}, expected ${record.sha256})`;
}

// A path as one word of the shell the user types into: POSIX shells take
// single quotes, cmd.exe and PowerShell double quotes (a Windows path cannot
// hold one).
function quotePath(text, platform = process.platform) {
  if (platform === "win32") return /^[\w@+:.\\/-]+$/.test(text) ? text : `"${text}"`;
  return /^[\w@%+=:,./-]+$/.test(text) ? text : `'${text.replace(/'/g, "'\\''")}'`;
}

// The command that builds the addon from source into the package's build/.
function buildCommand(root, platform = process.platform) {
  return `node ${quotePath(path.join(root, "scripts", "install.js"), platform)}`;
}

// How a user of each system gets CMake and a C++20 compiler; the BSDs have
// the compiler in the base system.
const BUILD_HINTS = {
  linux: [
    "To build it from source (CMake 3.16 or newer and a C++20 compiler, e.g. `apt-get install cmake g++`",
    "or `apk add cmake g++ make`), run:",
  ],
  darwin: [
    "To build it from source (CMake 3.16 or newer and a C++20 compiler, e.g. `xcode-select --install`",
    "and `brew install cmake`), run:",
  ],
  // The floor check lets GCC and Clang through, not Visual Studio's compilers:
  // on Windows, those for MinGW-w64.
  win32: [
    "To build it from source (CMake 3.16 or newer, Ninja and a C++20 compiler for MinGW-w64, e.g. LLVM-MinGW's",
    "clang: `winget install MartinStorsjo.LLVM-MinGW.UCRT Kitware.CMake Ninja-build.Ninja`, or MinGW-w64's GCC:",
    "`choco install mingw cmake.portable ninja`; Visual Studio's compilers are not supported), run:",
  ],
  freebsd: ["To build it from source (CMake 3.16 or newer and a C++20 compiler, e.g. `pkg install cmake`), run:"],
  openbsd: ["To build it from source (CMake 3.16 or newer and a C++20 compiler, e.g. `pkg_add cmake`), run:"],
  other: ["To build it from source (CMake 3.16 or newer and a C++20 compiler), run:"],
};

// npm create and npx install into <cache>/_npx/<key>/node_modules/ and run
// from there again next time, whatever that install lacks.
function npxEntry(root) {
  const parts = root.split(path.sep);
  const at = parts.lastIndexOf("_npx");
  return at >= 0 && at + 1 < parts.length - 1 ? { key: parts[at + 1], folder: parts.slice(0, at + 2).join(path.sep) } : undefined;
}

// npm removes one npx entry by its key from 11.2 on; before that, and for
// an npx folder used some other way, the folder goes by hand.
function clearNpxCommand(entry, env, platform = process.platform) {
  const [major, minor] = (/^npm\/(\d+)\.(\d+)/.exec(env.npm_config_user_agent ?? "") ?? []).slice(1).map(Number);
  if (major > 11 || (major === 11 && minor >= 2)) return `npm cache npx rm ${entry.key}`;
  return platform === "win32" ? `rmdir /s /q ${quotePath(entry.folder, platform)}` : `rm -rf ${quotePath(entry.folder, platform)}`;
}

// The platform package that fits this machine, when the package lists it
// and it is not there: a package manager drops an optional package whose
// download failed, npm without a warning.
function skippedPackage(root, tried) {
  const name = packageName(platformTags()[0]);
  if (!tried.some((entry) => entry.name === name && entry.reason === "not installed")) return undefined;
  try {
    const { optionalDependencies } = JSON.parse(fs.readFileSync(path.join(root, "package.json"), "utf8"));
    return optionalDependencies?.[name] ? name : undefined;
  } catch {
    return undefined;
  }
}

// How to install again: for npm create and npx, by clearing npx's copy,
// which it would otherwise run again as it is.
function installAgain(root, env, { kept, purpose }) {
  const entry = npxEntry(root);
  return entry
    ? [`npx keeps ${kept} in its cache: clear that, then run the same command again:`, `  ${clearNpxCommand(entry, env)}`]
    : [`Install ${PACKAGE} again ${purpose}, with the same command as before.`];
}

// The file of this machine's own tag was there and did not load: damaged,
// cut short, or another machine's (a copied node_modules). Installing again
// fixes that in seconds, a build from source in minutes.
function unfitFix(root, env) {
  return [
    "The prebuilt file for this machine is there but unfit to load; a new install brings a sound one.",
    ...installAgain(root, env, { kept: "the install that holds it", purpose: "to replace it" }),
  ];
}

// Whether the file of this machine's own tag was there and did not load.
function ownFileUnfit(tried) {
  const own = platformTags()[0];
  return tried.some(({ tag, present }) => present && tag === own);
}

// What to do before a build from source: get the skipped package again, or
// a sound copy of an unfit one, or nothing when no package exists for this
// platform.
function cheapFixes(root, tried, { env, recordOf }) {
  if (releasedTags(recordOf).length === 0) {
    return [`Only a build from source runs here: no prebuilt package exists for ${process.platform}-${process.arch}.`];
  }
  const skipped = skippedPackage(root, tried);
  if (!skipped) return ownFileUnfit(tried) ? unfitFix(root, env) : [];
  return [
    `The package manager skipped ${skipped}, the prebuilt package for this machine:`,
    `${PACKAGE} lists it among its optional dependencies, and a failed download drops those without a word.`,
    ...installAgain(root, env, { kept: "the install that lacks it", purpose: "to get it" }),
  ];
}

// Only a failure names the glibc version, the one thing the report is
// still asked for where the interpreter answers.
function describeMachine() {
  const library = cLibrary();
  const named = library === "glibc" ? `glibc ${glibcVersion() ?? "(version unknown)"}` : library;
  return `${process.platform}-${process.arch}${named ? `, ${named}` : ""}`;
}

function failureMessage(root, tried, context) {
  return [
    `create-kavri-app: no native addon loads on this machine (${describeMachine()}).`,
    "Tried:",
    ...tried.map(({ name, reason }) => `  ${name}: ${reason}`),
    ...cheapFixes(root, tried, context),
    ...(BUILD_HINTS[process.platform] ?? BUILD_HINTS.other),
    `  ${buildCommand(root)}`,
    "",
  ].join("\n");
}

module.exports = { buildCommand, describeMachine, digestProblem, failureMessage, loadFailure, ownFileUnfit, quotePath, unfitFix };
