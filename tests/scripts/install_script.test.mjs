// The build command's decisions, each in a package root of a few files made
// here (the launcher's folder, the build command, a manifest and whatever a
// case adds) with stand-ins for CMake, the compiler and the package
// managers: which sources it accepts and where their files may land, which
// CMake it takes, which manager fetches the sources and what a failed fetch
// leaves, and what it says of a damaged prebuilt file. The build itself is
// the platform suite's (tests/platform/install.test.mjs).
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";
import { fakeTools } from "../e2e/helpers.mjs";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const { ustar } = createRequire(import.meta.url)(path.join(repoRoot, "scripts", "pack.js"));
const { version } = JSON.parse(fs.readFileSync(path.join(repoRoot, "package.json"), "utf8"));
const sha256 = (bytes) => crypto.createHash("sha256").update(bytes).digest("hex");
const release = `create-kavri-app-source@${version}`;

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "kavri-install-script-"));
process.on("exit", () => fs.rmSync(scratch, { recursive: true, force: true }));
const folder = (name) => fs.mkdtempSync(path.join(scratch, name));

// A package root: bin/, the build command, a manifest with `manifest`'s
// fields, and `files` (path under the root: contents).
function packageRoot({ manifest = {}, files = {} } = {}) {
  const root = folder("package-");
  fs.cpSync(path.join(repoRoot, "bin"), path.join(root, "bin"), { recursive: true });
  fs.mkdirSync(path.join(root, "scripts"));
  fs.copyFileSync(path.join(repoRoot, "scripts", "install.js"), path.join(root, "scripts", "install.js"));
  fs.writeFileSync(path.join(root, "package.json"), JSON.stringify({ name: "create-kavri-app", version, ...manifest }));
  for (const [relative, contents] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(root, relative)), { recursive: true });
    fs.writeFileSync(path.join(root, relative), contents);
  }
  return root;
}

// A sources archive of the given entries, and the manifest field recording it.
function sourcesArchive(entries) {
  const bytes = zlib.gzipSync(ustar(entries.map(([name, text]) => [name, Buffer.from(text)])));
  return { bytes, record: { kavriSources: { sha256: sha256(bytes) } } };
}

// A PATH folder holding node and the given stand-ins.
function tools(scripts) {
  const dir = fakeTools(scripts);
  fs.symlinkSync(process.execPath, path.join(dir, "node"));
  return dir;
}

// CMake of a version, whose configure step stops with an error of its own.
const cmakeOf = (release) => `[ "$1" = --version ] && { echo 'cmake version ${release}'; exit 0; }
printf 'CMake Error at CMakeLists.txt:1 (message):\\n  stopped here by the test\\n' >&2; exit 1`;
const buildTools = (extra = {}) => tools({ cmake: cmakeOf("3.25.1"), "g++": "exit 0", make: "exit 0", ...extra });

// Runs the build command in a clean environment with a temporary folder of
// its own, which it must leave as it found it.
function install(root, PATH, extra = {}) {
  const tmp = folder("tmp-");
  const env = { PATH, HOME: folder("home-"), TMPDIR: tmp, ...extra };
  const result = spawnSync(process.execPath, [path.join(root, "scripts", "install.js")], { env, encoding: "utf8", timeout: 60_000 });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr, leftInTmp: fs.readdirSync(tmp) };
}

const configureStopped = /create-kavri-app: CMake could not configure the build of the native addon:\n {2}stopped here by the test\n/;

// Both refusals leave nothing of the archive in the root or beside it.
test("a sources archive is unpacked only when the release records it, and only below the root", () => {
  const plain = sourcesArchive([["CMakeLists.txt", "project(x)\n"]]);
  const unrecorded = packageRoot({ files: { "sources.tar.gz": plain.bytes } });
  const refused = install(unrecorded, buildTools());
  assert.equal(refused.status, 1);
  assert.equal(refused.stderr, [
    `create-kavri-app: ${unrecorded}/sources.tar.gz is not the sources this release records (sha256 ${sha256(plain.bytes)}, expected none);`,
    "  nothing of it was unpacked. Reinstall the package, or install the release's offline tarball, which holds them.",
    "",
  ].join("\n"));
  assert.equal(fs.existsSync(path.join(unrecorded, "CMakeLists.txt")), false);

  // The root's own name with a suffix: a folder beside it that a plain
  // prefix test takes for the root.
  const parent = folder("parent-");
  const name = "create-kavri-app";
  const outside = `../${name}-x/f`;
  const escaping = sourcesArchive([[outside, "beside\n"], ["CMakeLists.txt", "project(x)\n"]]);
  const root = path.join(parent, name);
  fs.renameSync(packageRoot({ manifest: escaping.record, files: { "sources.tar.gz": escaping.bytes } }), root);
  const result = install(root, buildTools());
  assert.equal(result.status, 1);
  assert.equal(result.stderr, `create-kavri-app: ${root}/sources.tar.gz is damaged (at the entry ${JSON.stringify(outside)}); reinstall the package.\n`);
  assert.deepEqual(fs.readdirSync(parent), [name]);

  const sound = sourcesArchive([["CMakeLists.txt", "project(x)\n"], ["src/a.cpp", "int a;\n"]]);
  const accepted = packageRoot({ manifest: sound.record, files: { "sources.tar.gz": sound.bytes } });
  assert.match(install(accepted, buildTools()).stderr, configureStopped);
  assert.equal(fs.readFileSync(path.join(accepted, "src", "a.cpp"), "utf8"), "int a;\n");
});

// Ubuntu 20.04 ships 3.16.3.
test("CMake 3.16 and every later release are taken, and an older one is named", () => {
  const cases = [["3.16.3", undefined], ["3.31.6", undefined], ["4.0.1", undefined], ["3.15.7", "cmake 3.15 is too old: 3.16 or newer is needed"]];
  for (const [cmake, missing] of cases) {
    const root = packageRoot({ files: { "CMakeLists.txt": "project(x)\n" } });
    const result = install(root, buildTools({ cmake: cmakeOf(cmake) }));
    assert.equal(result.status, 1, cmake);
    if (missing) assert.match(result.stderr, new RegExp(`\nBuilding it from source is not possible here:\n {2}${missing}\nInstall `), cmake);
    else assert.match(result.stderr, configureStopped, cmake);
  }
});

// Stand-in managers that log their name and fail as a registry without the
// package does.
const failingManager = (name, log) => `echo "${name} $*" >>'${log}'; echo '${name} error 404 Not Found' >&2; exit 1`;

// The manager that started the script knows the user's registry; any other
// is a guess, in the order npm, pnpm, bun. A failed fetch leaves no folder.
test("the manager that started the build fetches the sources, and a failed fetch leaves nothing behind", () => {
  const cases = [
    ["pnpm/9.15.0 npm/? node/v22.12.0 linux x64", "pnpm"],
    ["bun/1.2.2 npm/? node/v22.6.0 linux x64", "bun"],
    ["yarn/1.22.22 npm/? node/v22.12.0 linux x64", "npm"],
    [undefined, "npm"],
  ];
  for (const [agent, manager] of cases) {
    const root = packageRoot();
    const log = path.join(folder("log-"), "managers");
    const managers = Object.fromEntries(["npm", "pnpm", "bun"].map((name) => [name, failingManager(name, log)]));
    const result = install(root, buildTools(managers), agent ? { npm_config_user_agent: agent } : {});
    assert.equal(result.status, 1, manager);
    assert.match(result.stdout, new RegExp(`\nFetching the sources, ${release}, with ${manager}\\.\n`), `${agent}`);
    assert.match(result.stderr, new RegExp(`^create-kavri-app: fetching the sources, ${release}, with ${manager} failed:\n {2}${manager} error 404 Not Found\n`), `${agent}`);
    assert.equal(fs.readFileSync(log, "utf8").split(" ")[0], manager, `${agent}`);
    assert.deepEqual(result.leftInTmp, [], `${agent}: the scratch folder`);
  }
});

// A CMake that ends well is not taken at its word: the build is done when
// the file it wrote loads.
test("a build is done only when the file it wrote loads", () => {
  const built = path.join(repoRoot, "build", "create_kavri_app.node");
  const cases = [
    ["writes nothing", "", 1, "", "create-kavri-app: the build ended without an error but wrote no build/create_kavri_app.node; its output above says what it built.\n"],
    ["writes a file that is no addon", `echo junk >"$2/create_kavri_app.node"`, 1, "", /^create-kavri-app: the build wrote build\/create_kavri_app\.node, but it does not load here: .+\n/],
    ["writes the addon", `node -e 'require("fs").copyFileSync(...process.argv.slice(1))' '${built}' "$2/create_kavri_app.node"`, 0, "create-kavri-app: built build/create_kavri_app.node.\n", ""],
  ];
  for (const [name, writes, status, lastOut, err] of cases) {
    // The build folder is there, as configuring leaves it; the stand-ins have only the shell's builtins and node.
    const root = packageRoot({ files: { "CMakeLists.txt": "", "build/CMakeCache.txt": "" } });
    const cmake = `[ "$1" = --version ] && { echo 'cmake version 3.25.1'; exit 0; }
[ "$1" = --build ] && { ${writes || ":"}; }
exit 0`;
    const result = install(root, buildTools({ cmake }));
    assert.equal(result.status, status, `${name}: ${result.stderr}`);
    assert.ok(result.stdout.endsWith(`Building it from source.\n${lastOut}`), `${name}: ${result.stdout}`);
    if (status) assert.ok(result.stderr.endsWith("Run `node " + path.join(root, "scripts", "install.js") + "` again once that is mended.\n"), name);
    if (typeof err === "string") assert.equal(result.stderr.split("Run `")[0], err, name);
    else assert.match(result.stderr, err, name);
  }
});

// Hashing the file costs a millisecond next to the child that loads it, and
// a damaged file may well load. Installing again is the quick fix.
test("the build command names a damaged prebuilt file of the recorded size, with installing again first", { skip: process.platform !== "linux" && "Linux only" }, () => {
  const addon = fs.readFileSync(path.join(repoRoot, "build", "create_kavri_app.node"));
  const damaged = Buffer.from(addon);
  for (let i = 0; i < 64; i++) damaged[(damaged.length >> 1) + i] ^= 0xff;
  const glibc = process.report.getReport().header.glibcVersionRuntime;
  const tag = `${process.platform}-${process.arch}${glibc ? "" : "-musl"}`;
  const records = { [tag]: { size: addon.length, sha256: sha256(addon) } };
  const file = `prebuilds/${tag}/create_kavri_app.node`;
  const root = packageRoot({ files: { "prebuilds/files.json": JSON.stringify(records), [file]: damaged } });
  const result = install(root, tools({}));
  assert.equal(result.status, 1);
  const lines = result.stderr.split("\n");
  const at = lines.indexOf(`  ${file}: damaged (sha256 ${sha256(damaged)}, expected ${sha256(addon)})`);
  assert.ok(at > 0, result.stderr);
  assert.deepEqual(lines.slice(at + 1, at + 4), [
    "The prebuilt file for this machine is there but unfit to load; a new install brings a sound one.",
    "Install create-kavri-app again to replace it, with the same command as before.",
    "Building it from source is not possible here:",
  ]);
});
