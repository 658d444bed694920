// Editing keys step over whole grapheme clusters on a real pseudo-terminal:
// an emoji family, a flag or a letter with a combining accent goes with one
// key, so no half of one is left in the answer.
import { test } from "node:test";
import assert from "node:assert/strict";
import { keys, promptProbe, runPty } from "./pty.mjs";

const probe = promptProbe();

const FAMILY = "\u{1F468}\u200D\u{1F469}\u200D\u{1F467}";
const JAPAN = "\u{1F1EF}\u{1F1F5}";
const E_ACUTE = "e\u0301";

const cases = [
  { name: "Backspace after a family", typed: ["app-" + FAMILY, keys.backspace], answer: "app-" },
  { name: "Backspace after e and a combining accent", typed: ["caf" + E_ACUTE, keys.backspace], answer: "caf" },
  { name: "Backspace between two flags", typed: [JAPAN + JAPAN + "x", keys.left, keys.backspace], answer: JAPAN + "x" },
  { name: "Delete before a family", typed: ["a" + FAMILY + "b", keys.left, keys.left, keys.delete], answer: "ab" },
  { name: "Right over an accented letter", typed: [E_ACUTE + "x", keys.home, keys.right, "-"], answer: E_ACUTE + "-x" },
];

for (const { name, typed, answer } of cases) {
  test(`text input: ${name}`, () => {
    const result = runPty(
      [probe, "text", "Project name", "kavri-app"],
      [{ expect: "Project name" }, ...typed, keys.enter],
      { stdout: "pipe" },
    );
    assert.equal(result.error, null);
    assert.equal(result.status, 0);
    assert.equal(result.stdout, `text: ${answer}\n`);
  });
}
