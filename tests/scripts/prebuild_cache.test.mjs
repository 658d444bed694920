// The release script builds a row only when its inputs changed: the digest
// that keys its cache must be the same in every clone of the same sources,
// and must change with any source or its name, with CMake and with the row.
// A run with a stand-in CMake then builds each row clean, records what it
// built beside the other rows' records, and keeps one cache entry per row.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const { TARGETS } = createRequire(import.meta.url)(path.join(root, "scripts", "prebuild.js"));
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

// A stand-in CMake that builds, for a row, a file naming the zig target it was
// configured for, with whatever a build folder kept from before appended.
const CMAKE = `#!/bin/sh
echo "$*" >>"$STANDIN_LOG"
case "$1" in
  --version) echo "cmake version 3.25.1" ;;
  -S) mkdir -p "$4"; for arg; do case "$arg" in -DKAVRI_ZIG_TARGET=*) echo "\${arg#*=}" >"$4/target" ;; esac; done ;;
  --build) [ "$4" = kavri_addon ] && cat "$2/target" "$2/leftover" >"$2/create_kavri_app.node" 2>/dev/null; exit 0 ;;
esac
`;

// The release script run in a clone with the stand-in, and what it left:
// the files and records it wrote, and how many rows it built.
function prebuild(checkout, tags) {
  fs.mkdirSync(path.join(checkout, ".bin"), { recursive: true });
  fs.writeFileSync(path.join(checkout, ".bin", "cmake"), CMAKE, { mode: 0o755 });
  const log = path.join(checkout, ".bin", "log");
  fs.rmSync(log, { force: true });
  const env = { PATH: `${path.join(checkout, ".bin")}:${process.env.PATH}`, HOME: path.join(checkout, ".home"), KAVRI_ZIG: zig, STANDIN_LOG: log };
  const result = spawnSync(process.execPath, [path.join(checkout, "scripts", "prebuild.js"), ...tags], { cwd: checkout, env, encoding: "utf8" });
  const read = (file) => (fs.existsSync(path.join(checkout, file)) ? fs.readFileSync(path.join(checkout, file), "utf8") : undefined);
  const entries = path.join(checkout, ".home", ".cache", "create-kavri-app-dev", "prebuilt");
  return {
    status: result.status,
    stderr: result.stderr,
    files: Object.fromEntries(tags.map((tag) => [tag, read(`prebuilds/${tag}/create_kavri_app.node`)])),
    records: read("prebuilds/files.json") && JSON.parse(read("prebuilds/files.json")),
    built: read(".bin/log").split("\n").filter((line) => / --target kavri_addon /.test(line)).length,
    entries: fs.existsSync(entries) ? fs.readdirSync(entries).map((name) => name.replace(/[0-9a-f]{20}$/, "<key>")).sort() : [],
  };
}

const recordOf = (text) => ({ size: Buffer.byteLength(text), sha256: crypto.createHash("sha256").update(text).digest("hex") });

test("a row is built clean and recorded, built again only when its sources change, and the other rows' records stay", () => {
  const checkout = clone();
  try {
    // Two rows that differ by the C library alone, neither of them this machine's.
    const row = `linux-${process.arch === "x64" ? "arm64" : "x64"}`;
    const musl = `${row}-musl`;
    // What an earlier configuration left in a row's build folder.
    fs.mkdirSync(path.join(checkout, `build-prebuild-${row}`));
    fs.writeFileSync(path.join(checkout, `build-prebuild-${row}`, "leftover"), "left from before\n");
    const files = Object.fromEntries([row, musl].map((tag) => [tag, `${TARGETS.find((target) => target.tag === tag).zigTarget}\n`]));
    const records = { [row]: recordOf(files[row]), [musl]: recordOf(files[musl]) };
    const first = prebuild(checkout, [musl, row]);
    assert.equal(first.status, 0, first.stderr);
    assert.deepEqual([first.files, first.records, first.built], [files, records, 2]);
    assert.deepEqual(Object.keys(first.records), [row, musl]);

    const cached = prebuild(checkout, [row]);
    assert.deepEqual([cached.status, cached.records, cached.built], [0, records, 0], cached.stderr);

    fs.appendFileSync(path.join(checkout, "src", "lib", "command_line.cpp"), "\n");
    const changed = prebuild(checkout, [row]);
    assert.deepEqual([changed.status, changed.records, changed.built], [0, records, 1], changed.stderr);
    // One entry per row: the one of the sources built last.
    assert.deepEqual(changed.entries, [`${row}-<key>`, `${musl}-<key>`]);
  } finally {
    fs.rmSync(checkout, { recursive: true, force: true });
  }
});

// The file for this very machine must load here before it is recorded.
test("a file for this machine that does not load here fails the run, and is not recorded", { skip: process.platform !== "linux" || !["x64", "arm64"].includes(process.arch) }, () => {
  const checkout = clone();
  try {
    const tag = `linux-${process.arch}`;
    const run = prebuild(checkout, [tag]);
    assert.deepEqual([run.status, run.records], [1, undefined]);
    assert.match(run.stderr, /^prebuild: Command failed: /m);
  } finally {
    fs.rmSync(checkout, { recursive: true, force: true });
  }
});
