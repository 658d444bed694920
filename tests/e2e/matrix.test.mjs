// Every template with every package manager that accepts it, for both
// framework versions: the project holds exactly the expected files, and
// every JSON and TOML file in it parses.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { parse as parseToml } from "smol-toml";
import { launcher, cleanEnv, tempDir, listFiles } from "./helpers.mjs";
import { combinations, expectedFiles } from "./project_files.mjs";

// No tools on PATH: the probes fail fast and the report lists them all.
const env = cleanEnv({ PATH: tempDir("kavri-empty-path-") });

function generate({ template, manager, version }) {
  const cwd = tempDir();
  const args = [launcher, "my-app", "--manager", manager, "--template", template, "--yes", "--kavri-version", String(version)];
  return new Promise((resolve) => {
    const child = spawn(process.execPath, args, { cwd, env, stdio: ["ignore", "pipe", "pipe"] });
    let stderr = "";
    child.stdout.resume();
    child.stderr.on("data", (chunk) => (stderr += chunk));
    child.on("close", (status) => resolve({ status, stderr, dir: path.join(cwd, "my-app") }));
  });
}

function checkParsable(dir, files) {
  for (const file of files) {
    const text = () => fs.readFileSync(path.join(dir, file), "utf8");
    if (file.endsWith(".json")) assert.doesNotThrow(() => JSON.parse(text()), `${file} is not valid JSON`);
    if (file.endsWith(".toml")) assert.doesNotThrow(() => parseToml(text()), `${file} is not valid TOML`);
  }
}

async function inBatches(items, size, work) {
  for (let i = 0; i < items.length; i += size) await Promise.all(items.slice(i, i + size).map(work));
}

test("every accepted combination writes exactly its files, all parsable", async () => {
  const all = combinations();
  assert.equal(all.length, 142);
  await inBatches(all, Math.max(2, os.availableParallelism()), async (combination) => {
    const label = `${combination.template} / ${combination.manager} / v${combination.version}`;
    const { status, stderr, dir } = await generate(combination);
    assert.equal(status, 0, `${label}: ${stderr}`);
    const files = listFiles(dir);
    assert.deepEqual(files, expectedFiles(combination.template, combination.manager, combination.version), label);
    checkParsable(dir, files);
    fs.rmSync(path.dirname(dir), { recursive: true, force: true });
  });
});
