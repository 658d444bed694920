// The loader where packages lie elsewhere than beside it, where both Linux
// packages of this architecture are installed, and where the file of this
// machine is damaged inside an npx install: through the real launcher, in a
// package root of its own, without the variable that names the addon.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { repoRoot, cleanEnv, tempDir, addonFile } from "./helpers.mjs";

const working = fs.readFileSync(addonFile);
const sha256 = (bytes) => crypto.createHash("sha256").update(bytes).digest("hex");
const version = JSON.parse(fs.readFileSync(path.join(repoRoot, "package.json"), "utf8")).version;
const glibc = process.report.getReport().header.glibcVersionRuntime;
const machine = `${process.platform}-${process.arch}`;
const linux = process.platform === "linux";
const gnuPackage = `create-kavri-app-${machine}${linux ? "-gnu" : ""}`;
const muslPackage = `create-kavri-app-${machine}-musl`;

// The launcher's files and the release's records, at `root`; every tag of
// this machine records the working addon.
function packageRoot(root = tempDir("kavri-search-")) {
  fs.cpSync(path.join(repoRoot, "bin"), path.join(root, "bin"), { recursive: true });
  const record = { size: working.length, sha256: sha256(working) };
  const tags = linux ? [machine, `${machine}-musl`] : [machine];
  fs.mkdirSync(path.join(root, "prebuilds"), { recursive: true });
  fs.writeFileSync(path.join(root, "prebuilds", "files.json"), JSON.stringify(Object.fromEntries(tags.map((tag) => [tag, record]))));
  return root;
}

// A platform package with `bytes` as its file, in the folder `modules`.
function platformPackage(modules, name, bytes) {
  fs.mkdirSync(path.join(modules, name), { recursive: true });
  fs.writeFileSync(path.join(modules, name, "package.json"), JSON.stringify({ name, version }));
  fs.writeFileSync(path.join(modules, name, "create_kavri_app.node"), bytes);
  return path.join(modules, name, "create_kavri_app.node");
}

// `preload` is the source of a script that runs before the launcher.
function launch(root, { env = {}, preload } = {}) {
  const childEnv = cleanEnv(env);
  delete childEnv.CREATE_KAVRI_APP_ADDON;
  const script = path.join(tempDir(), "preload.cjs");
  if (preload) fs.writeFileSync(script, preload);
  const result = spawnSync(process.execPath, [...(preload ? ["--require", script] : []), path.join(root, "bin", "create-kavri-app.js"), "--version"], {
    cwd: tempDir(), env: childEnv, encoding: "utf8", timeout: 60_000,
  });
  return { status: result.status, signal: result.signal, stdout: result.stdout, stderr: result.stderr };
}

const works = { status: 0, signal: null, stdout: `${version}\n`, stderr: "" };

// Under Yarn's Plug'n'Play, or with NODE_PATH, the package lies nowhere near
// the launcher: Node's own resolution finds it.
test("a platform package that only Node's resolution finds is loaded", () => {
  const root = packageRoot();
  const elsewhere = tempDir("kavri-node-path-");
  platformPackage(elsewhere, glibc || !linux ? gnuPackage : muslPackage, working);
  assert.deepEqual(launch(root, { env: { NODE_PATH: elsewhere } }), works);
});

// A package manager that ignores the libc field installs both: on musl the
// musl file must be the first one opened, not the glibc file that sorts first.
test("with both Linux packages installed, the file of this machine's C library is the first one opened", { skip: !linux && "Linux only" }, () => {
  for (const [library, interpreter, first] of [["musl", "/lib/ld-musl-x86_64.so.1", muslPackage], ["glibc", "/lib64/ld-linux-x86-64.so.2", gnuPackage]]) {
    const root = packageRoot();
    const files = Object.fromEntries([gnuPackage, muslPackage].map((name) => [name, platformPackage(path.join(root, "node_modules"), name, working)]));
    const log = path.join(tempDir(), "opened");
    const preload = `const fs = require("node:fs");
require(${JSON.stringify(path.join(root, "bin", "elf-file.js"))}).interpreterOf = () => ${JSON.stringify(interpreter)};
const dlopen = process.dlopen;
process.dlopen = (module, file, ...rest) => { fs.appendFileSync(${JSON.stringify(log)}, file + "\\n"); return dlopen(module, file, ...rest); };\n`;
    assert.deepEqual(launch(root, { preload }), works, library);
    assert.equal(fs.readFileSync(log, "utf8").split("\n")[0], files[first], library);
  }
});

// 64 bytes flipped at the start, the size kept: only the digest tells. npx
// would run its cached copy again, so clearing it comes first.
test("a damaged file of the recorded size is named damaged, and clearing npx's copy comes first", () => {
  const npx = path.join(tempDir("kavri-npx-"), "_npx", "5a6b7c8d9e0f1a2b");
  const root = packageRoot(path.join(npx, "node_modules", "create-kavri-app"));
  const bytes = Buffer.from(working);
  for (let i = 0; i < 64; i++) bytes[i] ^= 0xff;
  const file = platformPackage(path.join(root, "node_modules"), glibc || !linux ? gnuPackage : muslPackage, bytes);
  const result = launch(root);
  assert.equal(result.status, 1);
  const lines = result.stderr.split("\n");
  assert.ok(lines.includes(`  ${file}: damaged (sha256 ${sha256(bytes)}, expected ${sha256(working)})`), result.stderr);
  const fixes = [
    "The prebuilt file for this machine is there but unfit to load; a new install brings a sound one.",
    "npx keeps the install that holds it in its cache: clear that, then run the same command again:",
    `  rm -rf ${npx}`,
  ];
  const at = lines.indexOf(fixes[0]);
  assert.deepEqual(lines.slice(at, at + 4), [...fixes, lines.find((line) => line.startsWith("To build it from source"))], result.stderr);
});
