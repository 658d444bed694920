// A prebuilt musl file under a Node.js built for musl: the C functions it
// takes are all in that musl and in the oldest musl it is made for, and each
// project it writes is exactly the one that glibc Node.js writes here with
// the glibc file.
//
// KAVRI_MUSL_NODE names the musl Node.js (its interpreter being musl's
// loader, which is musl's libc.so), KAVRI_MUSL_FLOOR the libc.so of that
// oldest musl, and KAVRI_MUSL_BUN, where set, a Bun for musl that must write
// the same projects; scripts/test-platforms fetches them for each
// architecture. An arm64 node runs under user-mode emulation.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { sameProjectTests } from "./same_projects.mjs";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const muslNode = process.env.KAVRI_MUSL_NODE;
const muslFloor = process.env.KAVRI_MUSL_FLOOR;
if (!muslNode || !fs.existsSync(muslNode)) throw new Error("KAVRI_MUSL_NODE must name a Node.js built for musl");
if (!muslFloor || !fs.existsSync(muslFloor)) throw new Error("KAVRI_MUSL_FLOOR must name the libc.so of the oldest musl");

const runtimes = Object.entries({ "Node.js": muslNode, Bun: process.env.KAVRI_MUSL_BUN }).filter(([, program]) => program);

// The architecture and the glibc version that a runtime reports.
function platformOf(program) {
  const script = "console.log(JSON.stringify([process.arch, process.report.getReport().header.glibcVersionRuntime ?? null]))";
  return JSON.parse(execFileSync(program, ["-e", script], { encoding: "utf8" }));
}

const [arch] = platformOf(muslNode);
const muslFile = path.join(repoRoot, "prebuilds", `linux-${arch}-musl`, "create_kavri_app.node");

// The defined (or, with `undefined: true`, the needed) dynamic symbols.
function dynamicSymbols(file, { undefined: needed = false } = {}) {
  return execFileSync("readelf", ["-W", "--dyn-syms", file], { encoding: "utf8", maxBuffer: 1 << 26 })
    .split("\n")
    .map((line) => line.trim().split(/\s+/))
    .filter((fields) => /^\d+:$/.test(fields[0]) && fields[7] && (fields[6] === "UND") === needed && fields[4] !== "LOCAL")
    .map((fields) => ({ bind: fields[4], name: fields[7].split("@")[0] }));
}

for (const [name, program] of runtimes) {
  test(`the ${name} under test is for ${arch} and reports no glibc`, () => {
    assert.deepEqual(platformOf(program), [arch, null]);
    assert.ok(fs.existsSync(muslFile), `${muslFile} is missing: run npm run prebuild`);
  });
}

// musl binds what it cannot find only when it is called, so a missing
// function would show as a crash at that call, not as a failed load.
const libraries = {
  "the musl that runs this Node.js": /\[Requesting program interpreter: (.+)\]/.exec(
    execFileSync("readelf", ["-l", muslNode], { encoding: "utf8" }),
  )[1],
  "the oldest musl": muslFloor,
};
for (const [name, library] of Object.entries(libraries)) {
  test(`every C function the musl file takes is one that ${name} defines`, () => {
    const defined = new Set(dynamicSymbols(fs.realpathSync(library)).map((symbol) => symbol.name));
    const missing = dynamicSymbols(muslFile, { undefined: true })
      .filter((symbol) => symbol.bind !== "WEAK" && !/^(napi|node_api)_/.test(symbol.name) && !defined.has(symbol.name))
      .map((symbol) => symbol.name);
    assert.deepEqual(missing, []);
  });
}

sameProjectTests({ runtimes: Object.fromEntries(runtimes), file: muslFile, label: "musl" });
