// The benchmarks, in one run on one machine: a whole non-interactive run
// against `node -e 0`, the same run with the real probes, clean_directory
// against `rm -rf`, and peak memory against `node -e 0`.
import { spawnSync, execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const launcher = path.join(root, "bin", "create-kavri-app.js");
const benchBuild = path.join(root, "build-bench");
const RUNS = Number(process.env.BENCH_RUNS ?? 30);

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function timeCommand(command, args, { cwd, env, before } = {}) {
  const samples = [];
  for (let i = 0; i < RUNS; i++) {
    const dir = before ? before() : cwd;
    const start = process.hrtime.bigint();
    const result = spawnSync(command, args, { cwd: dir, env, stdio: "ignore" });
    samples.push(Number(process.hrtime.bigint() - start) / 1e6);
    if (result.status !== 0) throw new Error(`${command} ${args.join(" ")} failed with ${result.status}`);
  }
  return median(samples);
}

function peakKiB(command, args, { cwd, env } = {}) {
  const result = spawnSync("/usr/bin/time", ["-f", "%M", command, ...args], { cwd, env, encoding: "utf8" });
  return Number(result.stderr.trim().split("\n").pop());
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "kavri-bench-"));
const emptyPath = fs.mkdtempSync(path.join(os.tmpdir(), "kavri-bench-path-"));
const freshDir = () => fs.mkdtempSync(path.join(scratch, "run-"));
const runArgs = [launcher, "my-app", "--manager", "npm", "--template", "react-ts", "--yes"];
const noTools = { ...process.env, PATH: emptyPath };

const node = timeCommand(process.execPath, ["-e", "0"]);
const quiet = timeCommand(process.execPath, runArgs, { env: noTools, before: freshDir });
const probing = timeCommand(process.execPath, runArgs, { env: process.env, before: freshDir });
const nodeMemory = peakKiB(process.execPath, ["-e", "0"]);
const runMemory = peakKiB(process.execPath, runArgs, { cwd: freshDir(), env: noTools });

console.log(`node -e 0                          ${node.toFixed(1)} ms (median of ${RUNS})`);
console.log(`run, react-ts, no tools on PATH    ${quiet.toFixed(1)} ms  = ${(quiet / node).toFixed(2)} x node -e 0`);
console.log(`run, react-ts, with the probes     ${probing.toFixed(1)} ms`);
console.log(`peak memory: node -e 0 ${nodeMemory} KiB, run ${runMemory} KiB = ${(runMemory / nodeMemory).toFixed(2)} x`);

// The micro-benchmarks are C++ programs of their own.
execFileSync("cmake", ["-S", root, "-B", benchBuild, "-DCMAKE_BUILD_TYPE=Release", "-DKAVRI_BENCHMARKS=ON"], { stdio: "ignore" });
execFileSync("cmake", ["--build", benchBuild, "--parallel"], { stdio: "ignore" });
for (const file of fs.readdirSync(path.join(root, "bench")).filter((name) => name.endsWith(".cpp")).sort()) {
  const binary = path.join(benchBuild, path.basename(file, ".cpp"));
  console.log(`\n${path.basename(file, ".cpp")}:`);
  console.log(execFileSync(binary, [], { encoding: "utf8" }).trim());
}
fs.rmSync(scratch, { recursive: true, force: true });
