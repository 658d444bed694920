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

const { spawnSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const MUTANTS = require("./mutants-list.js");

const root = path.join(__dirname, "..");
const jobs = String(Math.min(8, os.availableParallelism?.() ?? os.cpus().length));
// A mutant that makes a test hang counts as caught once this has passed.
const TEST_TIMEOUT_MS = 10 * 60 * 1000;

const compiled = (file) => /\.(cpp|h)$/.test(file);

// An interrupt reaches the tests too; the run then stops instead of
// counting the mutant as killed.
function quiet(command, args) {
  const result = spawnSync(command, args, { cwd: root, encoding: "utf8", timeout: TEST_TIMEOUT_MS, maxBuffer: 1 << 28 });
  if (result.signal === "SIGINT") throw new Error("interrupted");
  return { ok: result.status === 0, output: `${result.stdout ?? ""}${result.stderr ?? ""}`, signal: result.signal };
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
function tryMutant(mutant) {
  const file = path.join(root, mutant.file);
  const original = fs.readFileSync(file, "utf8");
  const at = original.indexOf(mutant.find);
  if (at < 0 || original.indexOf(mutant.find, at + 1) >= 0) {
    return { verdict: "stale", detail: `the text to replace occurs ${at < 0 ? "nowhere" : "more than once"} in ${mutant.file}` };
  }
  try {
    fs.writeFileSync(file, original.slice(0, at) + mutant.replace + original.slice(at + mutant.find.length));
    if (compiled(mutant.file)) {
      const built = build();
      if (!built.ok) return { verdict: "stale", detail: `does not build:\n${built.output.split("\n").slice(-15).join("\n")}` };
    }
    for (const test of mutant.tests) {
      if (!runTest(test).ok) return { verdict: "killed", detail: test };
    }
    return { verdict: "survived", detail: mutant.tests.join(", ") };
  } finally {
    fs.writeFileSync(file, original);
  }
}

function main(names) {
  const unknown = names.filter((name) => !MUTANTS.some((mutant) => mutant.name === name));
  if (unknown.length) {
    console.error(`mutants: no mutant ${unknown.join(", ")}; known: ${MUTANTS.map(({ name }) => name).join(", ")}`);
    process.exit(2);
  }
  const chosen = names.length ? MUTANTS.filter(({ name }) => names.includes(name)) : MUTANTS;
  const counts = { killed: 0, survived: 0, stale: 0 };
  try {
    for (const mutant of chosen) {
      const { verdict, detail } = tryMutant(mutant);
      counts[verdict] += 1;
      console.log(`${verdict.padEnd(8)} ${mutant.name}: ${verdict === "killed" ? `by ${detail}` : detail}`);
    }
  } finally {
    // Whatever a C++ mutant left in build/ is built over with the real sources.
    if (chosen.some(({ file }) => compiled(file)) && !build().ok) console.error("mutants: build/ does not build again; rebuild it");
  }
  console.log(`mutants: ${counts.killed} killed, ${counts.survived} survived, ${counts.stale} stale`);
  process.exit(counts.survived || counts.stale ? 1 : 0);
}

if (require.main === module) main(process.argv.slice(2));
