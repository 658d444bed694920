// Finds and loads the native addon without starting a process. Candidates are
// tried in order and the first one that loads wins: the one built from source
// here (which exists only when no prebuilt file fitted), then the prebuilt
// package of this platform and C library (its own C library first), then the
// same files inside the package itself (the self-contained tarball). A
// prebuilt file must have the size that the release recorded for it before it
// is opened, since mapping a truncated library kills the process with SIGBUS.
// A file that cannot be loaded (another C library, another architecture, a
// damaged download) only moves the search on; when nothing loads, one message
// says what was tried and why (a file whose bytes are not the recorded ones
// is named damaged), how to install again when the file of this machine is
// there and unfit, and how to build the addon from source.
//
// Only the search and the load are here: every script Node compiles costs a
// start about 20 us a kilobyte, so what a failure alone needs (why a file did
// not load, the message and its fixes) is in addon-failure.js, loaded then.
"use strict";

const fs = require("node:fs");
const path = require("node:path");
// Loaded only for the questions that a plain successful start never asks.
const elfFile = () => require("./elf-file.js");
const failure = () => require("./addon-failure.js");

const FILE = "create_kavri_app.node";
const PACKAGE = "create-kavri-app";

// What the release recorded of each prebuilt file, by tag: { size, sha256 }.
const RECORDS = path.join("prebuilds", "files.json");

// Set by the tests to name exactly the addon under test; no fallback then,
// so a stale file elsewhere can never stand in for it.
const OVERRIDE = "CREATE_KAVRI_APP_ADDON";

// The dynamic loader that Node's executable names tells its C library
// without starting anything (/lib/ld-musl-x86_64.so.1, /lib64/ld-linux-x86-64.so.2).
// Only a Node that names neither, a static build, is left to the diagnostic
// report, which takes milliseconds to make.
const INTERPRETERS = [
  [/\/ld-musl-[^/]*$/, "musl"],
  [/\/ld(-linux[^/]*|64)\.so\.\d+$/, "glibc"],
];

function glibcVersion() {
  return process.report?.getReport?.()?.header?.glibcVersionRuntime;
}

// glibc or musl on Linux, asked once and only when a prebuilt file is chosen.
let knownLibrary;
function cLibrary() {
  if (process.platform !== "linux") return undefined;
  if (knownLibrary === undefined) {
    const interpreter = elfFile().interpreterOf(process.execPath) ?? "";
    knownLibrary = INTERPRETERS.find(([pattern]) => pattern.test(interpreter))?.[1] ?? (glibcVersion() ? "glibc" : "musl");
  }
  return knownLibrary;
}

// A prebuilt file's tag names its platform, architecture and, on Linux, its
// C library when that is not glibc: linux-x64, linux-x64-musl, darwin-arm64.
function targetOf(tag) {
  const [os, cpu, libc] = tag.split("-");
  return { os, cpu, libc: os === "linux" ? (libc === "musl" ? "musl" : "glibc") : undefined };
}

// The package that carries a tag's file: create-kavri-app-linux-x64-gnu,
// create-kavri-app-linux-x64-musl, create-kavri-app-darwin-arm64, ...
function packageName(tag) {
  const { os, cpu, libc } = targetOf(tag);
  return `${PACKAGE}-${os}-${cpu}${libc ? `-${libc === "glibc" ? "gnu" : libc}` : ""}`;
}

// The tags that may run here, best first: on Linux this machine's C library
// first, then the other one (whose file fails to load with its own reason).
function platformTags() {
  const tag = `${process.platform}-${process.arch}`;
  if (process.platform !== "linux") return [tag];
  return cLibrary() === "musl" ? [`${tag}-musl`, tag] : [tag, `${tag}-musl`];
}

// The prebuilt candidates: the platform packages, then the same files inside
// the package itself; none for a platform that the release has no file for.
function prebuiltCandidates(root, recordOf = recordsOf(root)) {
  const tags = releasedTags(recordOf);
  return [
    ...tags.map((tag) => ({ tag, package: packageName(tag) })),
    ...tags.map((tag) => ({ tag, file: path.join(root, "prebuilds", tag, FILE) })),
  ];
}

// The one Linux package of this architecture that the package manager put
// beside us, when it put only one there (npm, pnpm and Bun fetch only the
// one that fits): it is tried before the C library is asked, which only the
// order of two installed packages needs.
function solePackage(root, recordOf) {
  if (process.platform !== "linux") return undefined;
  const released = recordOf.tags();
  const tags = [`linux-${process.arch}`, `linux-${process.arch}-musl`].filter((tag) => released.length === 0 || released.includes(tag));
  const found = tags.map((tag) => ({ tag, folder: nearbyPackage(root, packageName(tag)) })).filter(({ folder }) => folder);
  return found.length === 1 ? { tag: found[0].tag, file: path.join(found[0].folder, FILE), unrecorded: true } : undefined;
}

// A build from source comes first; the prebuilt ones, and with them the
// question of the C library, only when it does not load. A sole installed
// package goes before them unrecorded: if it does not load, the ordered
// search tries it again in its place, and says why there.
function* addonCandidates(root, recordOf) {
  yield { file: path.join(root, "build", FILE) };
  const sole = solePackage(root, recordOf);
  if (sole) yield sole;
  yield* prebuiltCandidates(root, recordOf);
}

// The record of a tag, read once and only when a prebuilt file is looked at;
// `tags()` lists the tags of the release. Without the list (a folder laid
// out by hand) files are loaded unchecked and every tag may have one.
function recordsOf(root) {
  let records;
  const all = () => {
    if (records === undefined) {
      try {
        records = JSON.parse(fs.readFileSync(path.join(root, RECORDS), "utf8"));
      } catch {
        records = {};
      }
    }
    return records;
  };
  const recordOf = (tag) => all()[tag];
  recordOf.tags = () => Object.keys(all());
  return recordOf;
}

// This machine's tags that the release has a prebuilt file for; all of them
// when it does not say.
function releasedTags(recordOf) {
  const released = recordOf.tags();
  return platformTags().filter((tag) => released.length === 0 || released.includes(tag));
}

// ELF's e_machine for each architecture Node names.
const ELF_MACHINES = { 0x03: "ia32", 0x28: "arm", 0x3e: "x64", 0xb7: "arm64", 0xf3: "riscv64", 0x15: "ppc64", 0x16: "s390x" };

const ELF_MAGIC = [0x7f, 0x45, 0x4c, 0x46];

// An ELF file's e_machine, after the identification bytes that give its byte
// order; undefined for a file that cannot be read or is no ELF file.
function machineOf(file) {
  let fd;
  try {
    fd = fs.openSync(file, "r");
    // Plain bytes: Buffer's allocation and its readers cost a start more
    // than the read itself the first time they run.
    const header = new Uint8Array(20);
    if (fs.readSync(fd, header, 0, 20, 0) < 20 || ELF_MAGIC.some((byte, at) => header[at] !== byte)) return undefined;
    return header[5] === 2 ? (header[18] << 8) | header[19] : header[18] | (header[19] << 8);
  } catch {
    return undefined;
  } finally {
    if (fd !== undefined) fs.closeSync(fd);
  }
}

// The header tells, before anything is loaded: glibc rejects a library for
// another architecture with "No such file or directory", which is untrue of
// a file that is there, and musl does not look at the machine field at all.
function foreignArchitecture(file) {
  if (process.platform !== "linux") return undefined;
  const machine = machineOf(file);
  if (machine === undefined) return undefined;
  const arch = ELF_MACHINES[machine] ?? `ELF machine ${machine}`;
  return arch === process.arch ? undefined : arch;
}

// A package where Node's resolution looks for it first: in the package's own
// node_modules (npm's global installs), then beside it (npm, pnpm, yarn and
// Bun put dependencies there). A few stats, where resolving costs far more;
// any other layout (Yarn's Plug'n'Play, NODE_PATH) is left to require.resolve.
function nearbyPackage(root, name) {
  const folders = [path.join(root, "node_modules")];
  if (path.basename(path.dirname(root)) === "node_modules") folders.push(path.dirname(root));
  for (const folder of folders) {
    const manifest = path.join(folder, name, "package.json");
    if (fs.statSync(manifest, { throwIfNoEntry: false })?.isFile()) return path.dirname(manifest);
  }
  return undefined;
}

// Where a candidate's file is, or why it has none.
function locate(candidate, root) {
  if (candidate.file) return { file: candidate.file };
  const nearby = nearbyPackage(root, candidate.package);
  if (nearby) return { file: path.join(nearby, FILE) };
  try {
    const manifest = require.resolve(`${candidate.package}/package.json`, { paths: [root] });
    return { file: path.join(path.dirname(manifest), FILE) };
  } catch {
    return { reason: "not installed" };
  }
}

// Node counts a file where a folder of the path should be (ENOTDIR) as
// missing too: the nearest ancestor that exists tells the two apart.
function missingReason(file) {
  for (let folder = path.dirname(file); ; folder = path.dirname(folder)) {
    const stat = fs.statSync(folder, { throwIfNoEntry: false });
    if (stat) return stat.isDirectory() ? "not found" : "cannot be looked at (ENOTDIR)";
    if (path.dirname(folder) === folder) return "not found";
  }
}

// Why a file must not be opened, or nothing when it may: one stat, and the
// size that the release recorded for a prebuilt file.
function problemOf(file, expected) {
  let stat;
  try {
    // No exception for a missing file, the common case (build/): making one
    // costs a stack trace.
    stat = fs.statSync(file, { throwIfNoEntry: false });
  } catch (error) {
    // A folder we may not read, say.
    return `cannot be looked at (${error.code ?? error.message})`;
  }
  if (!stat) return missingReason(file);
  if (!stat.isFile()) return "not a file";
  if (expected !== undefined && stat.size !== expected) return `damaged (size ${stat.size}, expected ${expected})`;
  return undefined;
}

// The oldest Arm architecture of each prebuilt file for 32-bit Arm: Node.js
// reports its own as process.config.variables.arm_version ("6" for an
// armv6l build, as on the first Raspberry Pi), and a file for a newer one
// would end such a process with SIGILL at its first newer instruction.
const ARM_FLOOR = 7;

function armTooOld(tag, variables = process.config?.variables ?? {}) {
  if (targetOf(tag).cpu !== "arm") return undefined;
  const version = Number(variables.arm_version);
  return version < ARM_FLOOR ? `built for ARMv${ARM_FLOOR}, not ARMv${version}` : undefined;
}

// Whether a candidate may be loaded: { file } when it may, { file, reason }
// or { reason } when not.
function inspect(candidate, root, recordOf = recordsOf(root)) {
  const { file, reason } = locate(candidate, root);
  if (!file) return { reason };
  const problem = problemOf(file, candidate.tag && recordOf(candidate.tag)?.size);
  if (problem) return { file, reason: problem };
  const outgrown = candidate.tag && armTooOld(candidate.tag);
  return outgrown ? { file, reason: outgrown, outgrown: true } : { file };
}

// Whether a candidate that was looked at is there and unfit in a way that a
// new install mends: not so where this CPU is older than the file's, since
// the install brings the same file again.
function mendedByInstall({ file, outgrown }) {
  return file !== undefined && !outgrown && fs.existsSync(file);
}

// Node's require of an addon resolves its path again (a stat and a realpath)
// before it calls process.dlopen, which is all a known file needs. Deno and
// Bun load through their require as before.
function openAddon(file) {
  if (process.versions.deno || process.versions.bun) return require(file);
  const module = { exports: {} };
  process.dlopen(module, file);
  return module.exports;
}

// Loads a file that is known to be there. A failure that the file's header
// does not explain is `unexplained`: the file's bytes may tell more.
function load(file) {
  const arch = foreignArchitecture(file);
  if (arch) return { reason: `built for ${arch}, not ${process.arch}` };
  try {
    return { addon: openAddon(file) };
  } catch (error) {
    return failure().loadFailure(file, error);
  }
}

function tryLoad(file) {
  return fs.existsSync(file) ? load(file) : { reason: "not found" };
}

// Returns the addon, or writes why none loads and ends the process with 1.
function loadAddon(root, env = process.env) {
  const recordOf = recordsOf(root);
  const candidates = env[OVERRIDE] ? [{ file: path.resolve(env[OVERRIDE]) }] : addonCandidates(root, recordOf);
  const tried = [];
  for (const candidate of candidates) {
    const inspected = inspect(candidate, root, recordOf);
    const { addon, reason, unexplained } = inspected.reason ? inspected : load(inspected.file);
    if (addon) return addon;
    if (candidate.unrecorded) continue;
    const damaged = unexplained && candidate.tag && failure().digestProblem(inspected.file, recordOf(candidate.tag));
    tried.push({ name: inspected.file ?? candidate.package, reason: damaged || reason, tag: candidate.tag, present: mendedByInstall(inspected) });
  }
  process.stderr.write(failure().failureMessage(root, tried, { env, recordOf }));
  process.exit(1);
}

module.exports = {
  FILE, PACKAGE, RECORDS, cLibrary, glibcVersion, inspect, loadAddon, mendedByInstall, packageName, platformTags, prebuiltCandidates,
  recordsOf, releasedTags, targetOf, tryLoad,
};
