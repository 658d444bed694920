// The release script builds a row only when its inputs changed: the digest
// that keys its cache must be the same in every clone of the same sources,
// and must change with any source or its name, with CMake and with the row.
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
process.on("exit", () => fs.rmSync(path.dirname(zig), { recursive: true, force: true }));

function digest(checkout, row = 0, cmakeVersion = "cmake version 3.25.1") {
  const script = `const p = require("./scripts/prebuild.js");
const target = p.TARGETS[${row}];
process.stdout.write(p.inputsDigest(target, {
  zig: ${JSON.stringify(zig)}, hostTools: require("path").join(process.cwd(), "build-prebuild-host"),
  dir: require("path").join(process.cwd(), "build-prebuild-" + target.tag),
}, ${JSON.stringify(cmakeVersion)}));`;
  return execFileSync(process.execPath, ["-e", script], { cwd: checkout, encoding: "utf8" });
}

test("the cache key is the same in every clone, and changes with a source, its name, CMake and the row", () => {
  const [first, second] = [clone(), clone()];
  try {
    const key = digest(first);
    assert.match(key, /^[0-9a-f]{64}$/);
    assert.equal(digest(second), key, "another clone");
    assert.notEqual(digest(first, 1), key, "another row");
    assert.notEqual(digest(first, 0, "cmake version 3.28.3"), key, "another CMake");
    fs.appendFileSync(path.join(second, "templates", "_assets_", "kavri.svg"), " ");
    assert.notEqual(digest(second), key, "a template changed");
    fs.rmSync(path.join(second, "templates"), { recursive: true });
    fs.cpSync(path.join(root, "templates"), path.join(second, "templates"), { recursive: true });
    fs.writeFileSync(path.join(second, "src", "new.h"), "");
    assert.notEqual(digest(second), key, "a source added");
    // A template's name is the name of a file it writes: the same bytes
    // under another name, in the same place of the order, are another input.
    fs.rmSync(path.join(second, "src", "new.h"));
    assert.equal(digest(second), key, "as it was");
    fs.renameSync(path.join(second, "templates", "_assets_", "kavri.svg"), path.join(second, "templates", "_assets_", "kavri.svh"));
    assert.notEqual(digest(second), key, "a template renamed");
  } finally {
    for (const dir of [first, second]) fs.rmSync(dir, { recursive: true, force: true });
  }
});

// An edit that keeps every length, such as a constant changed from 1 to 2,
// is another file all the same; the template embedder that runs during the
// build, and the zig that compiles it, are inputs as much as the sources.
test("the cache key changes with a same-length edit of a source or of the embedder, and with zig", () => {
  const checkout = clone();
  const zigBefore = fs.readFileSync(zig);
  try {
    const key = digest(checkout);
    for (const file of ["src/lib/command_line.cpp", "tools/embed_templates.cpp"]) {
      const full = path.join(checkout, file);
      const original = fs.readFileSync(full, "utf8");
      assert.match(original, /1/, file);
      fs.writeFileSync(full, original.replace("1", "2"));
      assert.notEqual(digest(checkout), key, `${file}: one digit changed`);
      fs.writeFileSync(full, original);
      assert.equal(digest(checkout), key, `${file}: as it was`);
    }
    // Another zig in the same place, of the same size.
    fs.writeFileSync(zig, "#!/bin/sx\n");
    fs.utimesSync(zig, new Date(2001, 0, 1), new Date(2001, 0, 1));
    assert.equal(fs.statSync(zig).size, zigBefore.length);
    assert.notEqual(digest(checkout), key, "another zig");
  } finally {
    fs.writeFileSync(zig, zigBefore);
    fs.rmSync(checkout, { recursive: true, force: true });
  }
});
