// The install script where no prebuilt file fits: in a package root made of
// exactly the files that the main package ships, it fetches the sources with
// the package manager at hand and builds the addon from source with CMake and
// a C++ compiler alone (ICU's headers hidden), and where the tools are
// missing it says which, once.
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
const { stageMain, stageSources } = createRequire(import.meta.url)(path.join(repoRoot, "scripts", "pack.js"));
const { version } = JSON.parse(fs.readFileSync(path.join(repoRoot, "package.json"), "utf8"));

// The main package as it is published, without prebuilt files: the machine
// it lands on has none that fits. With `sources` it holds them as the
// offline tarball does; without, they are fetched.
function packageRoot({ sources = false } = {}) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "kavri-install-"));
  stageMain(root, { sources });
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
      `  no npm, pnpm or bun on PATH to fetch the sources (create-kavri-app-source@${version}) with`,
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
  const root = packageRoot({ sources: true });
  const result = install(root, toolFolder({ cmake: "echo 'cmake version 3.14.7'", "g++": "exit 0", make: "exit 0" }));
  assert.equal(result.status, 1);
  assert.match(result.stderr, /\nBuilding it from source is not possible here:\n {2}cmake 3\.14 is too old: 3\.16 or newer is needed\nInstall /);
});

// A truncated file of no recorded size gets past the size check and kills the
// child that loads it; installing again is said first, and CMake's configure
// error is the one thing said last.
test("a prebuilt file that crashes its loader is named, and CMake's configure error is shown last", () => {
  const root = packageRoot({ sources: true });
  const addon = fs.readFileSync(path.join(repoRoot, "build", "create_kavri_app.node"));
  fs.mkdirSync(path.join(root, "prebuilds", tag), { recursive: true });
  fs.rmSync(path.join(root, "prebuilds", "files.json"), { force: true });
  fs.writeFileSync(path.join(root, "prebuilds", tag, "create_kavri_app.node"), addon.subarray(0, 100 * 1024));
  const cmake = `[ "$1" = --version ] && { echo 'cmake version 3.25.1'; exit 0; }
printf 'CMake Error at CMakeLists.txt:9 (message):\\n  GCC 9.4.0 found; GCC 10.2 or newer is needed\\n\\n\\n-- Configuring incomplete, errors occurred!\\n' >&2; exit 1`;
  const result = install(root, toolFolder({ cmake, "g++": "exit 0", make: "exit 0" }));
  assert.equal(result.status, 1);
  assert.match(result.stdout, new RegExp(`\\n  prebuilds/${tag}/create_kavri_app.node: loading it ended in SIG[A-Z]+\\n(  .*\\n)*The prebuilt file for this machine is there but unfit to load; .*\\nInstall create-kavri-app again to replace it, .*\\nBuilding it from source\\.\\n`));
  assert.match(result.stderr, /\n-- Configuring incomplete, errors occurred!\ncreate-kavri-app: CMake could not configure the build of the native addon:\n {2}GCC 9\.4\.0 found; GCC 10\.2 or newer is needed\nInstall CMake/);
});

// A stand-in npm that logs its arguments and installs the source package
// from a folder staged here into the --prefix folder, or fails as npm does
// when the registry has no such version, or installs one whose archive is
// not the one the release recorded.
function standInNpm(log, mode) {
  const source = stageSources(fs.mkdtempSync(path.join(os.tmpdir(), "kavri-source-")));
  if (mode === "altered") fs.appendFileSync(path.join(source, "sources.tar.gz"), "\0");
  const install = `prefix=$3; /bin/mkdir -p "$prefix/node_modules" && /bin/cp -R '${source}' "$prefix/node_modules/create-kavri-app-source"`;
  return `printf '%s\\n' "$*" >> '${log}'
${mode === "fails" ? "echo 'npm error 404 Not Found - GET http://127.0.0.1:9/create-kavri-app-source' >&2; exit 1" : install}`;
}

// The main package holds no sources: the build fetches the source package of
// its own version, into a folder of its own, and unpacks it into the package.
test("the sources are fetched with the package manager on PATH, checked, or its error is said", () => {
  const cmake = `[ "$1" = --version ] && { echo 'cmake version 3.25.1'; exit 0; }
echo 'CMake Error at CMakeLists.txt:1 (message):' >&2; echo '  stopped here by the test' >&2; exit 1`;
  for (const mode of ["fetched", "fails", "altered"]) {
    const root = packageRoot();
    const log = path.join(root, "npm.log");
    const result = install(root, toolFolder({ cmake, "g++": "exit 0", make: "exit 0", npm: standInNpm(log, mode) }));
    const release = `create-kavri-app-source@${version}`;
    assert.equal(result.status, 1);
    assert.match(result.stdout, new RegExp(`\nBuilding it from source\.\nFetching the sources, ${release}, with npm\.\n`));
    assert.match(fs.readFileSync(log, "utf8"), new RegExp(`^install --prefix \\S+ --no-save --no-package-lock --ignore-scripts --no-audit --no-fund ${release}\n$`));
    if (mode === "fails") {
      assert.equal(result.stderr, [
        `create-kavri-app: fetching the sources, ${release}, with npm failed:`,
        "  npm error 404 Not Found - GET http://127.0.0.1:9/create-kavri-app-source",
        `Run \`node ${root}/scripts/install.js\` again once the registry can be reached, or install the release's offline tarball, which holds them.`,
        "",
      ].join("\n"));
    } else if (mode === "altered") {
      assert.match(result.stderr, /^create-kavri-app: \S+\/sources\.tar\.gz is not the sources this release records \(sha256 [0-9a-f]{64}, expected [0-9a-f]{64}\);\n {2}nothing of it was unpacked\./);
    } else {
      assert.match(result.stderr, /create-kavri-app: CMake could not configure the build of the native addon:\n {2}stopped here by the test\n/);
      assert.ok(fs.existsSync(path.join(root, "CMakeLists.txt")) && fs.existsSync(path.join(root, "src", "host", "napi_entry.cpp")));
      continue;
    }
    assert.ok(!fs.existsSync(path.join(root, "CMakeLists.txt")));
  }
});

// Hiding ICU's headers takes a mount namespace of its own, so root.
const canHideIcu = process.getuid?.() === 0 && spawnSync("unshare", ["-m", "true"]).status === 0;

test("the build from source needs no ICU, and the launcher then loads build/", { skip: !canHideIcu && "needs root and unshare to hide ICU's headers" }, () => {
  const root = packageRoot({ sources: true });
  const jobs = String(Math.min(4, os.availableParallelism?.() ?? os.cpus().length));
  const hide = fs.existsSync("/usr/include/unicode") ? "mount -t tmpfs none /usr/include/unicode && " : "";
  const build = spawnSync("unshare", ["-m", "sh", "-c", `${hide}exec "$0" "$1"`, process.execPath, installer(root)], {
    // The package root is new each run: the compiler cache of the test command,
    // where there is one, finds the objects of the last run by paths relative to it.
    cwd: root, encoding: "utf8", env: { ...process.env, HOME: root, CMAKE_BUILD_PARALLEL_LEVEL: jobs, CCACHE_BASEDIR: root }, maxBuffer: 1 << 26,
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
