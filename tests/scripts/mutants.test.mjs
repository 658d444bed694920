// The mutants tool edits the tree's own files: whatever ends a run, an
// interrupt from the terminal too, the file it planted a fault in must be
// put back as it was.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { once } from "node:events";
import { cleanEnv, repoRoot, tempDir } from "../e2e/helpers.mjs";

// A tree with the tool, one mutant and a test that waits long enough to be
// interrupted, saying when it has started.
function tree() {
  const dir = tempDir("kavri-mutants-");
  fs.mkdirSync(path.join(dir, "scripts"));
  fs.copyFileSync(path.join(repoRoot, "scripts", "mutants.js"), path.join(dir, "scripts", "mutants.js"));
  fs.writeFileSync(
    path.join(dir, "scripts", "mutants-list.js"),
    'module.exports = [{ name: "planted", file: "target.txt", find: "sound", replace: "faulty", tests: ["slow.test.mjs"] }];\n',
  );
  fs.writeFileSync(path.join(dir, "target.txt"), "sound\n");
  fs.writeFileSync(
    path.join(dir, "slow.test.mjs"),
    'import fs from "node:fs";\nimport { test } from "node:test";\n' +
      'test("slow", async () => { fs.writeFileSync("started", ""); await new Promise((done) => setTimeout(done, 60_000)); });\n',
  );
  return dir;
}

test("an interrupt sent to the whole process group, as Ctrl-C sends it, puts the mutated file back", async () => {
  const dir = tree();
  const run = spawn(process.execPath, [path.join(dir, "scripts", "mutants.js")], {
    cwd: dir,
    // Without the runner's own mark, which would make the tool's node --test
    // report to this runner instead of running its file.
    env: cleanEnv({ NODE_TEST_CONTEXT: undefined }),
    detached: true,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  run.stdout.on("data", (chunk) => (output += chunk));
  run.stderr.on("data", (chunk) => (output += chunk));
  try {
    while (!fs.existsSync(path.join(dir, "started"))) await new Promise((done) => setTimeout(done, 20));
    assert.equal(fs.readFileSync(path.join(dir, "target.txt"), "utf8"), "faulty\n");
    process.kill(-run.pid, "SIGINT");
    const [status, signal] = await once(run, "exit");
    assert.equal(fs.readFileSync(path.join(dir, "target.txt"), "utf8"), "sound\n", output);
    assert.deepEqual([status, signal, output], [130, null, "mutants: interrupted; the mutated file is as it was\n"]);
  } finally {
    if (run.exitCode === null && run.signalCode === null) process.kill(-run.pid, "SIGKILL");
  }
});
