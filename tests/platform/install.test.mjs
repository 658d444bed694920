// The install script where no prebuilt file fits: in a package root made of
// exactly the files that the main package ships, it builds the addon from source
// with CMake and a C++ compiler alone (ICU's headers hidden), and where the
// tools are missing it says which, once.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { createRequire } from "node:module";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const tag = `${process.platform}-${process.arch}`;
const glibc = process.report.getReport().header.glibcVersionRuntime;
const installer = (root) => path.join(root, "scripts", "install.js");
const { stageMain } = createRequire(import.meta.url)(path.join(repoRoot, "scripts", "pack.js"));

// The main package as it is published (its sources in one archive), without
// prebuilt files: the machine it lands on has none that fits.
function packageRoot() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "kavri-install-"));
  stageMain(root);
  return root;
}

// A PATH folder holding node and the given stand-ins.
function toolFolder(tools) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kavri-tools-"));
  fs.symlinkSync(process.execPath, path.join(dir, "node"));
  for (const [name, body] of Object.entries(tools)) {
    fs.writeFileSync(path.join(dir, name), `#!/bin/sh\n${body}\n`, { mode: 0o755 });
  }
  return dir;
}

function install(root, PATH, extra = {}) {
  const result = spawnSync(process.execPath, [installer(root)], { env: { PATH, HOME: root, ...extra }, encoding: "utf8" });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

// The candidates the loader looks at, this machine's C library first.
const candidates = [`${tag}-gnu`, `${tag}-musl`].map((name) => `create-kavri-app-${name}: not installed`);
const folders = [tag, `${tag}-musl`].map((folder) => `prebuilds/${folder}/create_kavri_app.node: not found`);

test("without cmake, a compiler or make, one message lists what is missing and the command to run again", () => {
  const root = packageRoot();
  assert.deepEqual(install(root, toolFolder({})), {
    status: 1,
    stdout: "",
    stderr: [
      `create-kavri-app: no prebuilt addon fits this machine (${tag}, glibc ${glibc}):`,
      ...[...candidates, ...folders].map((line) => `  ${line}`),
      "Building it from source is not possible here:",
      "  cmake not found on PATH",
      "  no C++ compiler found (c++, g++, clang++)",
      "  no build tool found (make or ninja)",
      "Install CMake 3.16 or newer, a C++20 compiler (GCC 10 or newer, Clang 12 or newer) and make, e.g.",
      "  Debian, Ubuntu: apt-get install cmake g++ make",
      "  Fedora, RHEL:   dnf install cmake gcc-c++ make",
      "  Alpine:         apk add cmake g++ make",
      "  macOS:          xcode-select --install; brew install cmake",
      `then run \`node ${root}/scripts/install.js\` again.`,
      "",
    ].join("\n"),
  });
  // Started by a package manager, the way to retry is that same command.
  const byManager = install(root, toolFolder({}), { npm_lifecycle_event: "prepare" });
  assert.match(byManager.stderr, /\nthen run the same install command again\.\n$/);
});

test("a cmake older than 3.16 is named with its version, and nothing else is missing", () => {
  const root = packageRoot();
  const result = install(root, toolFolder({ cmake: "echo 'cmake version 3.14.7'", "g++": "exit 0", make: "exit 0" }));
  assert.equal(result.status, 1);
  assert.match(result.stderr, /\nBuilding it from source is not possible here:\n {2}cmake 3\.14 is too old: 3\.16 or newer is needed\nInstall /);
});

// A truncated file of no recorded size gets past the size check and kills the
// child that loads it; CMake's configure error is then the one thing said.
test("a prebuilt file that crashes its loader is named, and CMake's configure error is shown last", () => {
  const root = packageRoot();
  const addon = fs.readFileSync(path.join(repoRoot, "build", "create_kavri_app.node"));
  fs.mkdirSync(path.join(root, "prebuilds", tag), { recursive: true });
  fs.rmSync(path.join(root, "prebuilds", "files.json"), { force: true });
  fs.writeFileSync(path.join(root, "prebuilds", tag, "create_kavri_app.node"), addon.subarray(0, 100 * 1024));
  const cmake = `[ "$1" = --version ] && { echo 'cmake version 3.25.1'; exit 0; }
printf 'CMake Error at CMakeLists.txt:9 (message):\\n  GCC 9.4.0 found; GCC 10.2 or newer is needed\\n\\n\\n-- Configuring incomplete, errors occurred!\\n' >&2; exit 1`;
  const result = install(root, toolFolder({ cmake, "g++": "exit 0", make: "exit 0" }));
  assert.equal(result.status, 1);
  assert.match(result.stdout, new RegExp(`\\n  prebuilds/${tag}/create_kavri_app.node: loading it ended in SIG[A-Z]+\\n(  .*\\n)*Building it from source\\.\\n`));
  assert.match(result.stderr, /\n-- Configuring incomplete, errors occurred!\ncreate-kavri-app: CMake could not configure the build of the native addon:\n {2}GCC 9\.4\.0 found; GCC 10\.2 or newer is needed\nInstall CMake/);
});

// Hiding ICU's headers takes a mount namespace of its own, so root.
const canHideIcu = process.getuid?.() === 0 && spawnSync("unshare", ["-m", "true"]).status === 0;

test("the build from source needs no ICU, and the launcher then loads build/", { skip: !canHideIcu && "needs root and unshare to hide ICU's headers" }, () => {
  const root = packageRoot();
  const jobs = String(Math.min(4, os.availableParallelism?.() ?? os.cpus().length));
  const hide = fs.existsSync("/usr/include/unicode") ? "mount -t tmpfs none /usr/include/unicode && " : "";
  const build = spawnSync("unshare", ["-m", "sh", "-c", `${hide}exec "$0" "$1"`, process.execPath, installer(root)], {
    cwd: root, encoding: "utf8", env: { ...process.env, CMAKE_BUILD_PARALLEL_LEVEL: jobs }, maxBuffer: 1 << 26,
  });
  assert.equal(build.status, 0, build.stderr);
  assert.match(build.stdout, /no prebuilt addon fits this machine \(.*\):\n(  .*\n)+Building it from source\.\n/);
  assert.match(build.stdout, /ICU not found: the committed Unicode tables are used as they are/);

  const env = { PATH: process.env.PATH, HOME: root };
  const version = spawnSync(process.execPath, [path.join(root, "bin", "create-kavri-app.js"), "--version"], { env, encoding: "utf8" });
  assert.deepEqual({ status: version.status, stderr: version.stderr }, { status: 0, stderr: "" });
  assert.ok(fs.existsSync(path.join(root, "build", "create_kavri_app.node")));
  fs.rmSync(root, { recursive: true, force: true });
});
