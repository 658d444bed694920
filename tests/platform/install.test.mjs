// The install script where no prebuilt file fits: in a package root made of
// exactly the files that `npm pack` ships, it builds the addon from source
// with CMake and a C++ compiler alone (ICU's headers hidden), and where the
// tools are missing it says which, once.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const tag = `${process.platform}-${process.arch}`;
const glibc = process.report.getReport().header.glibcVersionRuntime;
const installer = (root) => path.join(root, "scripts", "install.js");

// The package's own files, without prebuilds/: the machine it lands on has
// no prebuilt file that fits. node_modules/ stands for the dependencies that
// npm installs beside it.
function packageRoot() {
  const [packed] = JSON.parse(
    execFileSync("npm", ["pack", "--dry-run", "--json", "--ignore-scripts"], {
      cwd: repoRoot, encoding: "utf8", stdio: ["ignore", "pipe", "ignore"], maxBuffer: 1 << 26,
    }),
  );
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "kavri-install-"));
  for (const { path: file } of packed.files) {
    if (file.startsWith("prebuilds/")) continue;
    fs.mkdirSync(path.dirname(path.join(root, file)), { recursive: true });
    fs.copyFileSync(path.join(repoRoot, file), path.join(root, file));
  }
  fs.symlinkSync(path.join(repoRoot, "node_modules"), path.join(root, "node_modules"));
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

function install(root, PATH) {
  const result = spawnSync(process.execPath, [installer(root)], { env: { PATH, HOME: root }, encoding: "utf8" });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

test("without cmake, a compiler or make, one message lists what is missing", () => {
  const root = packageRoot();
  assert.deepEqual(install(root, toolFolder({})), {
    status: 1,
    stdout: "",
    stderr: [
      `create-kavri-app: no prebuilt addon fits this machine (${tag}, glibc ${glibc}): prebuilds/${tag}/create_kavri_app.node: not found.`,
      "Building it from source is not possible here:",
      "  cmake not found on PATH",
      "  no C++ compiler found (c++, g++, clang++)",
      "  no build tool found (make or ninja)",
      "Install CMake 3.16 or newer, a C++20 compiler (GCC 10 or newer, Clang 12 or newer) and make, e.g.",
      "  Debian, Ubuntu: apt-get install cmake g++ make",
      "  Fedora, RHEL:   dnf install cmake gcc-c++ make",
      "  Alpine:         apk add cmake g++ make",
      "  macOS:          xcode-select --install; brew install cmake",
      `then run \`npm run install\` in ${root}.`,
      "",
    ].join("\n"),
  });
});

test("a cmake older than 3.16 is named with its version, and nothing else is missing", () => {
  const root = packageRoot();
  const result = install(root, toolFolder({ cmake: "echo 'cmake version 3.14.7'", "g++": "exit 0", make: "exit 0" }));
  assert.equal(result.status, 1);
  assert.match(result.stderr, /\nBuilding it from source is not possible here:\n {2}cmake 3\.14 is too old: 3\.16 or newer is needed\nInstall /);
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
  assert.match(build.stdout, /no prebuilt addon fits this machine .*; building it from source\./);
  assert.match(build.stdout, /ICU not found: the committed Unicode tables are used as they are/);

  const env = { PATH: process.env.PATH, HOME: root };
  const version = spawnSync(process.execPath, [path.join(root, "bin", "create-kavri-app.js"), "--version"], { env, encoding: "utf8" });
  assert.deepEqual({ status: version.status, stderr: version.stderr }, { status: 0, stderr: "" });
  assert.ok(fs.existsSync(path.join(root, "build", "create_kavri_app.node")));
  fs.rmSync(root, { recursive: true, force: true });
});
