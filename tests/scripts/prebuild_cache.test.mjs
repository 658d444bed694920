// The release script builds a row only when its inputs changed: the digest
// that keys its cache must be the same in every clone of the same sources,
// and must change with any source and with the row.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const COPIED = ["CMakeLists.txt", "cmake", "src", "templates", "tools", "scripts", "bin", "package.json"];

function clone() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kavri-clone-"));
  for (const entry of COPIED) fs.cpSync(path.join(root, entry), path.join(dir, entry), { recursive: true });
  return dir;
}

const zig = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "kavri-zig-")), "zig");
fs.writeFileSync(zig, "#!/bin/sh\n");

function digest(checkout, row = 0) {
  const script = `const p = require("./scripts/prebuild.js");
const target = p.TARGETS[${row}];
process.stdout.write(p.inputsDigest(target, {
  zig: ${JSON.stringify(zig)}, hostTools: require("path").join(process.cwd(), "build-prebuild-host"),
  dir: require("path").join(process.cwd(), "build-prebuild-" + target.tag),
}, "cmake version 3.25.1"));`;
  return execFileSync(process.execPath, ["-e", script], { cwd: checkout, encoding: "utf8" });
}

test("the cache key is the same in every clone, and changes with a source and with the row", () => {
  const [first, second] = [clone(), clone()];
  try {
    const key = digest(first);
    assert.match(key, /^[0-9a-f]{64}$/);
    assert.equal(digest(second), key, "another clone");
    assert.notEqual(digest(first, 1), key, "another row");
    fs.appendFileSync(path.join(second, "templates", "_assets_", "kavri.svg"), " ");
    assert.notEqual(digest(second), key, "a template changed");
    fs.rmSync(path.join(second, "templates"), { recursive: true });
    fs.cpSync(path.join(root, "templates"), path.join(second, "templates"), { recursive: true });
    fs.writeFileSync(path.join(second, "src", "new.h"), "");
    assert.notEqual(digest(second), key, "a source added");
  } finally {
    for (const dir of [first, second, path.dirname(zig)]) fs.rmSync(dir, { recursive: true, force: true });
  }
});
