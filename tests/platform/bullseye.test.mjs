// The x64 prebuilt file on an older Linux: a Debian 11 userland (glibc 2.31)
// entered with chroot, where Node 20 runs the launcher from a package root
// that holds only bin/ and prebuilds/, so the loader must take the prebuilt
// file. Each project written there must be exactly the one written here.
//
// KAVRI_BULLSEYE_ROOT names the userland, with Node at /opt/node/bin/node;
// scripts/test-platforms makes both.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { listFiles } from "../files.mjs";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const chrootDir = process.env.KAVRI_BULLSEYE_ROOT;
if (!chrootDir || !fs.existsSync(path.join(chrootDir, "opt/node/bin/node"))) {
  throw new Error("KAVRI_BULLSEYE_ROOT must name a Debian 11 userland with Node at /opt/node/bin/node");
}
const prebuilt = path.join(repoRoot, "prebuilds", "linux-x64", "create_kavri_app.node");
const packageInside = "/opt/kavri-under-test";


function inChroot(script) {
  const result = spawnSync("chroot", [chrootDir, "/usr/bin/env", "-i", "PATH=/usr/bin:/bin", "HOME=/root", "/bin/sh", "-c", script], {
    encoding: "utf8",
    timeout: 120_000,
  });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

// A fresh package root inside the userland, with no build/ to fall back on.
function installPackage() {
  const root = path.join(chrootDir, packageInside);
  fs.rmSync(root, { recursive: true, force: true });
  fs.mkdirSync(path.join(root, "bin"), { recursive: true });
  fs.mkdirSync(path.join(root, "prebuilds", "linux-x64"), { recursive: true });
  for (const name of ["create-kavri-app.js", "addon-loader.js"]) {
    fs.copyFileSync(path.join(repoRoot, "bin", name), path.join(root, "bin", name));
  }
  fs.copyFileSync(prebuilt, path.join(root, "prebuilds", "linux-x64", "create_kavri_app.node"));
}

installPackage();

test("the userland runs Node 20 on glibc 2.31", () => {
  const result = inChroot(`/opt/node/bin/node -p 'process.version + " " + process.report.getReport().header.glibcVersionRuntime'`);
  assert.equal(result.status, 0, result.stderr);
  assert.match(result.stdout, /^v20\.\d+\.\d+ 2\.31\n$/);
});

const cases = [
  ["vanilla", "npm"],
  ["react-ts", "pnpm"],
  ["svelte-ts", "bun"],
  ["yew", "cargo"],
  ["blazor", "dotnet"],
];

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
