// The package on an older Linux: a Debian 11 userland (glibc 2.31) entered
// with chroot, where Node 20 runs the launcher. Each project written there
// must be exactly the one written here.
//
// By default the package root holds only bin/ and prebuilds/, so the loader
// must take the x64 prebuilt file. With KAVRI_BULLSEYE_FROM_SOURCE=1 it holds
// what `npm pack` puts in the package less prebuilds/, and the install script
// builds the addon from source there with the userland's own GCC 10 and
// CMake 3.18, after CMake's compiler floor check.
//
// KAVRI_BULLSEYE_ROOT names the userland, with Node at /opt/node/bin/node
// (and g++, cmake and make for a build from source); scripts/test-platforms
// makes it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { listFiles } from "../files.mjs";
import { SAMPLE_PROJECTS } from "../catalog.mjs";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const chrootDir = process.env.KAVRI_BULLSEYE_ROOT;
if (!chrootDir || !fs.existsSync(path.join(chrootDir, "opt/node/bin/node"))) {
  throw new Error("KAVRI_BULLSEYE_ROOT must name a Debian 11 userland with Node at /opt/node/bin/node");
}
const prebuilt = path.join(repoRoot, "prebuilds", "linux-x64", "create_kavri_app.node");
const packageInside = "/opt/kavri-under-test";
const fromSource = process.env.KAVRI_BULLSEYE_FROM_SOURCE === "1";

function inChroot(script, timeout = 120_000) {
  const result = spawnSync("chroot", [chrootDir, "/usr/bin/env", "-i", "PATH=/usr/bin:/bin", "HOME=/root", "/bin/sh", "-c", script], {
    encoding: "utf8",
    timeout,
  });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

// The files of the package, as `npm pack` lists them.
function packedFiles() {
  const result = spawnSync("npm", ["pack", "--dry-run", "--json", "--ignore-scripts"], { cwd: repoRoot, encoding: "utf8" });
  assert.equal(result.status, 0, result.stderr);
  return JSON.parse(result.stdout)[0].files.map((file) => file.path);
}

// A fresh package root inside the userland: the launcher and the prebuilt
// file with no build/ to fall back on, or the package without its prebuilt
// files.
function installPackage() {
  const root = path.join(chrootDir, packageInside);
  fs.rmSync(root, { recursive: true, force: true });
  const files = fromSource
    ? packedFiles().filter((file) => !file.startsWith("prebuilds/"))
    : ["bin/create-kavri-app.js", "bin/addon-loader.js", "bin/addon-failure.js", "bin/elf-file.js", "prebuilds/linux-x64/create_kavri_app.node"];
  for (const file of files) {
    fs.mkdirSync(path.dirname(path.join(root, file)), { recursive: true });
    fs.copyFileSync(path.join(repoRoot, file), path.join(root, file));
  }
}

installPackage();

if (fromSource) {
  test("the install script builds the addon there with GCC 10 and CMake 3.18, checking the compiler first", () => {
    const tools = inChroot("c++ -dumpfullversion && cmake --version");
    assert.match(tools.stdout, /^10\.\d+\.\d+\ncmake version 3\.18\.\d+\n/);
    const install = inChroot(`cd ${packageInside} && CMAKE_BUILD_PARALLEL_LEVEL=4 exec /opt/node/bin/node scripts/install.js`, 900_000);
    assert.equal(install.status, 0, install.stdout + install.stderr);
    const floor = install.stdout.search(/^-- C\+\+ compiler: GCC 10\.\d+\.\d+ \(\/usr\/bin\/c\+\+\), which is GCC 10 or newer$/m);
    assert.ok(floor >= 0, install.stdout);
    assert.ok(floor < install.stdout.indexOf("Building CXX object"), install.stdout);
    assert.ok(fs.existsSync(path.join(chrootDir, packageInside, "build", "create_kavri_app.node")));
  });
}

test("the userland runs Node 20 on glibc 2.31", () => {
  const result = inChroot(`/opt/node/bin/node -p 'process.version + " " + process.report.getReport().header.glibcVersionRuntime'`);
  assert.equal(result.status, 0, result.stderr);
  assert.match(result.stdout, /^v20\.\d+\.\d+ 2\.31\n$/);
});

const cases = SAMPLE_PROJECTS;

for (const [template, manager] of cases) {
  test(`${template} with ${manager} and --yes writes the same project there as here`, () => {
    const caseDir = fs.mkdtempSync(path.join(chrootDir, "tmp", "kavri-case-"));
    const inside = `/tmp/${path.basename(caseDir)}`;
    const args = `app -m ${manager} -t ${template} -y`;
    const there = inChroot(`cd ${inside} && exec /opt/node/bin/node ${packageInside}/bin/create-kavri-app.js ${args}`);
    assert.equal(there.status, 0, there.stderr);
    assert.match(there.stdout, /\n {2}cd app\n/);

    const hereDir = fs.mkdtempSync(path.join(os.tmpdir(), "kavri-case-"));
    const here = spawnSync(process.execPath, [path.join(repoRoot, "bin", "create-kavri-app.js"), ...args.split(" ")], {
      cwd: hereDir,
      env: { PATH: "/usr/bin:/bin", HOME: hereDir, CREATE_KAVRI_APP_ADDON: prebuilt },
      encoding: "utf8",
    });
    assert.equal(here.status, 0, here.stderr);

    const files = listFiles(path.join(caseDir, "app"));
    assert.deepEqual(files, listFiles(path.join(hereDir, "app")));
    for (const file of files) {
      assert.ok(
        fs.readFileSync(path.join(caseDir, "app", file)).equals(fs.readFileSync(path.join(hereDir, "app", file))),
        `${file} differs`,
      );
    }
    fs.rmSync(caseDir, { recursive: true, force: true });
    fs.rmSync(hereDir, { recursive: true, force: true });
  });
}
