// The mutants tool edits the tree's own files: whatever ends a run, an
// interrupt from the terminal too, the file it planted a fault in must be
// put back as it was; and its verdicts are what the named tests say.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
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

// A tree with the tool, a list of mutants and the tests they name: "sees"
// fails while target.txt says "faulty", "blind" never fails.
function verdicts() {
  const dir = tempDir("kavri-mutants-");
  fs.mkdirSync(path.join(dir, "scripts"));
  fs.copyFileSync(path.join(repoRoot, "scripts", "mutants.js"), path.join(dir, "scripts", "mutants.js"));
  const mutants = [
    { name: "caught", file: "target.txt", tests: ["sees.test.mjs"] },
    { name: "missed", file: "other.txt", tests: ["sees.test.mjs"] },
    { name: "caught-by-the-second", file: "target.txt", tests: ["blind.test.mjs", "sees.test.mjs"] },
    { name: "missed-by-the-named-test", file: "target.txt", tests: ["both.test.mjs::blind"] },
    { name: "nowhere", file: "target.txt", find: "absent", tests: ["sees.test.mjs"] },
    { name: "twice", file: "twice.txt", tests: ["sees.test.mjs"] },
  ].map((mutant) => ({ find: "sound", replace: "faulty", ...mutant }));
  fs.writeFileSync(path.join(dir, "scripts", "mutants-list.js"), `module.exports = ${JSON.stringify(mutants)};\n`);
  const files = { "target.txt": "sound\n", "other.txt": "sound\n", "twice.txt": "sound and sound\n" };
  for (const [file, text] of Object.entries(files)) fs.writeFileSync(path.join(dir, file), text);
  const header = 'import fs from "node:fs";\nimport assert from "node:assert/strict";\nimport { test } from "node:test";\n';
  const sees = 'test("sees", () => assert.equal(fs.readFileSync("target.txt", "utf8"), "sound\\n"));\n';
  const blind = 'test("blind", () => {});\n';
  fs.writeFileSync(path.join(dir, "sees.test.mjs"), header + sees);
  fs.writeFileSync(path.join(dir, "blind.test.mjs"), header + blind);
  fs.writeFileSync(path.join(dir, "both.test.mjs"), header + sees + blind);
  return { dir, files };
}

test("each mutant is killed, survives or is stale by what its tests say, the status counts the last two, and every file is put back", () => {
  const { dir, files } = verdicts();
  const run = (names) => {
    const result = spawnSync(process.execPath, [path.join(dir, "scripts", "mutants.js"), ...names], {
      cwd: dir, env: cleanEnv({ NODE_TEST_CONTEXT: undefined }), encoding: "utf8",
    });
    for (const [file, text] of Object.entries(files)) assert.equal(fs.readFileSync(path.join(dir, file), "utf8"), text, file);
    return [result.status, result.stdout, result.stderr];
  };
  assert.deepEqual(run([]), [1, [
    "killed   caught: by sees.test.mjs",
    "survived missed: sees.test.mjs",
    "killed   caught-by-the-second: by sees.test.mjs",
    "survived missed-by-the-named-test: both.test.mjs::blind",
    "stale    nowhere: the text to replace occurs nowhere in target.txt",
    "stale    twice: the text to replace occurs more than once in twice.txt",
    "mutants: 2 killed, 2 survived, 2 stale",
    "",
  ].join("\n"), ""]);
  assert.deepEqual(run(["caught", "caught-by-the-second"]).slice(0, 2), [0, "killed   caught: by sees.test.mjs\nkilled   caught-by-the-second: by sees.test.mjs\nmutants: 2 killed, 0 survived, 0 stale\n"]);
  for (const name of ["missed", "nowhere", "twice"]) assert.equal(run(["caught", name])[0], 1, name);
});
