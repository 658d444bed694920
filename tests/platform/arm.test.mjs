// The 32-bit Arm file under Node.js for armv7l, run by user-mode emulation
// against Debian's armhf C and C++ runtimes: each reference project it
// writes is exactly the one that this machine's Node.js writes with its own
// glibc file. KAVRI_ARM_NODE names that Node.js; scripts/test-platforms
// fetches it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { sameProjectTests } from "./same_projects.mjs";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const armNode = process.env.KAVRI_ARM_NODE;
if (!armNode || !fs.existsSync(armNode)) throw new Error("KAVRI_ARM_NODE must name a Node.js for armv7l");
const armFile = path.join(repoRoot, "prebuilds", "linux-arm", "create_kavri_app.node");

test("the Node.js under test is for ARMv7 with hard float, on glibc", () => {
  const script = "const v = process.config.variables; console.log(JSON.stringify([process.arch, v.arm_version, v.arm_float_abi, " +
    "Boolean(process.report.getReport().header.glibcVersionRuntime)]))";
  assert.deepEqual(JSON.parse(execFileSync(armNode, ["-e", script], { encoding: "utf8" })), ["arm", "7", "hard", true]);
  assert.ok(fs.existsSync(armFile), `${armFile} is missing: run npm run prebuild`);
});

sameProjectTests({ runtimes: { "Node.js": armNode }, file: armFile, label: "armv7l" });
