#!/usr/bin/env node
// Plants the faults of scripts/mutants-list.js one at a time and runs the
// tests that should catch each: a fault that no test notices is a gap in
// the tests. Each mutant replaces one piece of text of one file (it must
// occur exactly once, so that a list gone stale says so instead of testing
// nothing); C++ mutants rebuild build/ incrementally first. The file is put
// back after each mutant, and build/ rebuilt at the end, whatever happened.
//
//   node scripts/mutants.js [NAME...]   (default: every mutant of the list)
//
// A development tool, not a test suite: a run takes minutes. The status is
// non-zero when a mutant survived or no longer applies.
"use strict";

const { spawn } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const MUTANTS = require("./mutants-list.js");

const root = path.join(__dirname, "..");
const jobs = String(Math.min(8, os.availableParallelism?.() ?? os.cpus().length));
// A mutant that makes a test hang counts as caught once this has passed.
const TEST_TIMEOUT_MS = 10 * 60 * 1000;

const compiled = (file) => /\.(cpp|h)$/.test(file);

// Ctrl-C reaches the whole process group: the child ends by it (node's
// test runner with a status of its own, so its status cannot tell), and
// this process notes it, which it can only while it waits on its event loop.
// The run then stops instead of counting the mutant as killed.
class Interrupted extends Error {}
let interrupted = false;

function quiet(command, args) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { cwd: root, timeout: TEST_TIMEOUT_MS, stdio: ["ignore", "pipe", "pipe"] });
    let output = "";
    child.stdout.on("data", (chunk) => (output += chunk));
    child.stderr.on("data", (chunk) => (output += chunk));
    child.on("error", (error) => resolve({ ok: false, output: error.message, signal: null }));
    child.on("close", (status, signal) => {
      if (interrupted || signal === "SIGINT") reject(new Interrupted());
      else resolve({ ok: status === 0, output, signal });
    });
  });
}

function build() {
  return quiet("cmake", ["--build", "build", "--target", "kavri_addon", "unit_tests", "--parallel", jobs]);
}

// A test of the list: `ctest:REGEX` for unit tests, a test file for node's
// runner, `FILE::PATTERN` for the tests of a file whose names match.
function runTest(test) {
  if (test.startsWith("ctest:")) {
    return quiet("ctest", ["--test-dir", "build", "--no-tests=error", "-R", test.slice("ctest:".length)]);
  }
  const [file, pattern] = test.split("::");
  return quiet(process.execPath, ["--test", ...(pattern ? [`--test-name-pattern=${pattern}`] : []), file]);
}

// killed, survived, or why the mutant could not be tried.
async function tryMutant(mutant) {
  const file = path.join(root, mutant.file);
  const original = fs.readFileSync(file, "utf8");
  const at = original.indexOf(mutant.find);
  if (at < 0 || original.indexOf(mutant.find, at + 1) >= 0) {
    return { verdict: "stale", detail: `the text to replace occurs ${at < 0 ? "nowhere" : "more than once"} in ${mutant.file}` };
  }
  try {
    fs.writeFileSync(file, original.slice(0, at) + mutant.replace + original.slice(at + mutant.find.length));
    if (compiled(mutant.file)) {
      const built = await build();
      if (!built.ok) return { verdict: "stale", detail: `does not build:\n${built.output.split("\n").slice(-15).join("\n")}` };
    }
    for (const test of mutant.tests) {
      if (!(await runTest(test)).ok) return { verdict: "killed", detail: test };
    }
    return { verdict: "survived", detail: mutant.tests.join(", ") };
  } finally {
    fs.writeFileSync(file, original);
  }
}

async function main(names) {
  const unknown = names.filter((name) => !MUTANTS.some((mutant) => mutant.name === name));
  if (unknown.length) {
    console.error(`mutants: no mutant ${unknown.join(", ")}; known: ${MUTANTS.map(({ name }) => name).join(", ")}`);
    process.exit(2);
  }
  const chosen = names.length ? MUTANTS.filter(({ name }) => names.includes(name)) : MUTANTS;
  const counts = { killed: 0, survived: 0, stale: 0 };
  // Ended by Ctrl-C at once, as by default, this process would leave the
  // fault planted; it puts the file back first.
  process.on("SIGINT", () => (interrupted = true));
  try {
    for (const mutant of chosen) {
      const { verdict, detail } = await tryMutant(mutant);
      counts[verdict] += 1;
      console.log(`${verdict.padEnd(8)} ${mutant.name}: ${verdict === "killed" ? `by ${detail}` : detail}`);
    }
  } catch (error) {
    if (!(error instanceof Interrupted)) throw error;
    console.error("mutants: interrupted; the mutated file is as it was");
    // A second Ctrl-C may then end the rebuild below, not this process.
    interrupted = false;
    process.exitCode = 130;
  } finally {
    // Whatever a C++ mutant left in build/ is built over with the real sources.
    const rebuilt = !chosen.some(({ file }) => compiled(file)) || (await build().catch(() => ({ ok: false }))).ok;
    if (!rebuilt) console.error("mutants: build/ does not build again; rebuild it");
  }
  if (process.exitCode === 130) process.exit();
  console.log(`mutants: ${counts.killed} killed, ${counts.survived} survived, ${counts.stale} stale`);
  process.exit(counts.survived || counts.stale ? 1 : 0);
}

if (require.main === module) {
  main(process.argv.slice(2)).catch((error) => {
    console.error(error);
    process.exit(1);
  });
}
