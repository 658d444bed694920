// The five reference projects of tests/catalog.mjs, each written by another
// runtime with another prebuilt file and compared byte for byte, files and
// report alike, with what this machine's Node.js writes with its own glibc
// file. The musl and the 32-bit Arm tests share it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { differingFiles, listFiles } from "../files.mjs";
import { SAMPLE_PROJECTS } from "../catalog.mjs";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const launcher = path.join(repoRoot, "bin", "create-kavri-app.js");
const glibcFile = path.join(repoRoot, "prebuilds", `linux-${process.arch}`, "create_kavri_app.node");

function scaffold(runtime, addon, args) {
  const cwd = fs.mkdtempSync(path.join(os.tmpdir(), "kavri-same-"));
  const result = spawnSync(runtime, [launcher, ...args], {
    cwd,
    env: { PATH: "/usr/bin:/bin", HOME: cwd, CREATE_KAVRI_APP_ADDON: addon },
    encoding: "utf8",
    timeout: 120_000,
  });
  assert.equal(result.status, 0, result.stderr);
  return { dir: path.join(cwd, "app"), stdout: result.stdout, cwd };
}

// One test per project and runtime: `runtimes` maps a runtime's name (as the
// test names it) to its executable, `label` names the file under test.
export function sameProjectTests({ runtimes, file, label }) {
  for (const [[template, manager], [name, program]] of SAMPLE_PROJECTS.flatMap((row) => Object.entries(runtimes).map((runtime) => [row, runtime]))) {
    test(`${template} with ${manager}: ${label} ${name} writes the same project and report as glibc Node.js`, () => {
      const args = ["app", "-m", manager, "-t", template, "-y"];
      const other = scaffold(program, file, args);
      const glibc = scaffold(process.execPath, glibcFile, args);
      assert.equal(other.stdout, glibc.stdout);
      const files = listFiles(other.dir);
      assert.deepEqual(files, listFiles(glibc.dir));
      assert.deepEqual(differingFiles(other.dir, glibc.dir, files), []);
      for (const { cwd } of [other, glibc]) fs.rmSync(cwd, { recursive: true, force: true });
    });
  }
}
