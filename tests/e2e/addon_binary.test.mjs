// The addon under test itself (build/, or a prebuilt file named by
// KAVRI_TEST_ADDON): one exported symbol, no library beyond the C library,
// and one interrupt watcher however often `run` is called.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import path from "node:path";
import { repoRoot, cleanEnv, tempDir, addonFile } from "./helpers.mjs";

const addon = addonFile;

test("the addon exports only napi_register_module_v1", () => {
  const symbols = execFileSync("nm", ["-D", "--defined-only", addon], { encoding: "utf8" });
  assert.deepEqual(symbols.trim().split("\n").map((line) => line.split(" ").pop()), ["napi_register_module_v1"]);
});

test("the addon needs no ICU, C++ runtime or Node.js library at run time", () => {
  const needed = execFileSync("objdump", ["-p", addon], { encoding: "utf8" })
    .split("\n")
    .filter((line) => line.trim().startsWith("NEEDED"))
    .map((line) => line.trim().split(/\s+/)[1]);
  // The C library: musl's is one file, and glibc before 2.34 kept parts apart from it.
  const cLibrary = process.report.getReport().header.glibcVersionRuntime
    ? /^(libc\.so\.6|libpthread\.so\.0|libdl\.so\.2|libm\.so\.6|ld-linux[-\w.]*\.so\.\d+)$/
    : /^libc\.so$/;
  assert.deepEqual(needed.filter((name) => !cLibrary.test(name)), []);
});

test("a second run in the same process adds no second watcher thread", () => {
  const cwd = tempDir();
  const script = `
    const fs = require("fs");
    const addon = require(${JSON.stringify(addon)});
    const threads = () => fs.readdirSync("/proc/self/task").length;
    const before = threads();
    addon.run(["one", "-m", "npm", "-t", "vanilla", "-y"]);
    const afterFirst = threads();
    addon.run(["two", "-m", "npm", "-t", "vanilla", "-y"]);
    console.error(JSON.stringify({ added: afterFirst - before, again: threads() - afterFirst }));`;
  const result = spawnSync(process.execPath, ["-e", script], {
    cwd, encoding: "utf8", env: cleanEnv({ PATH: tempDir("kavri-empty-path-") }),
  });
  assert.equal(result.status, 0, result.stderr);
  assert.deepEqual(JSON.parse(result.stderr.trim().split("\n").pop()), { added: 1, again: 0 });
});
