// The prompts' keys on a real pseudo-terminal, through the test-only
// program tests/pty/prompt_probe.cpp: the editing keys of the text input,
// the list's jumps, keys typed ahead of the next question, and pastes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { BRACKET_PASTES, UNBRACKET_PASTES, frames, keys, promptProbe, runPty } from "./pty.mjs";

const probe = promptProbe();
const TEXT_ARGS = ["text", "Project name", "kavri-app"];

// Answers go to a pipe, so that only the prompts are on the screen.
function ask(steps, args, options = {}) {
  return runPty([probe, ...args], steps, { stdout: "pipe", ...options });
}

// Each key at the text input: the line before it (| marks the cursor) and
// after it, with "#" typed next to show where the cursor was left.
const EDITING_KEYS = [
  { key: "Ctrl-B", before: "abc|", bytes: "\x02", after: "ab#c" },
  { key: "Ctrl-F", before: "a|bc", bytes: "\x06", after: "ab#c" },
  { key: "Home", before: "ab|c", bytes: keys.home, after: "#abc" },
  { key: "End", before: "a|bc", bytes: keys.end, after: "abc#" },
  { key: "Ctrl-A", before: "ab|c", bytes: keys.ctrlA, after: "#abc" },
  { key: "Ctrl-E", before: "a|bc", bytes: keys.ctrlE, after: "abc#" },
  { key: "Alt-B", before: "my-app two|", bytes: "\x1bb", after: "my-app #two" },
  { key: "Alt-F", before: "|my-app two", bytes: "\x1bf", after: "my#-app two" },
  { key: "Ctrl-Left", before: "my-app two|", bytes: "\x1b[1;5D", after: "my-app #two" },
  { key: "Ctrl-Right", before: "my|-app two", bytes: "\x1b[1;5C", after: "my-app# two" },
  { key: "Ctrl-W", before: "my-app two|", bytes: "\x17", after: "my-app #" },
  { key: "Alt-Backspace", before: "my-app|", bytes: "\x1b\x7f", after: "my-#" },
  { key: "Alt-D", before: "my|-app two", bytes: "\x1bd", after: "my# two" },
  { key: "Ctrl-U", before: "my-a|pp", bytes: "\x15", after: "#pp" },
  { key: "Ctrl-K", before: "my-a|pp", bytes: "\x0b", after: "my-a#" },
  { key: "Ctrl-Y", before: "one two|", bytes: "\x17\x17\x19\x19", after: "one twoone two#" },
  { key: "Ctrl-T", before: "ab|c", bytes: "\x14", after: "acb#" },
  { key: "Backspace", before: "ab|c", bytes: keys.backspace, after: "a#c" },
  { key: "Delete", before: "ab|c", bytes: keys.delete, after: "ab#" },
];

test("the text input takes readline's editing keys", () => {
  const steps = [];
  const args = [];
  EDITING_KEYS.forEach(({ before, bytes }, row) => {
    const [left, right] = before.split("|");
    args.push("text", `Row ${row}`, "");
    steps.push({ expect: `Row ${row}` }, left + right, keys.left.repeat(right.length), bytes, "#", keys.enter);
  });
  const result = ask(steps, args);
  assert.equal(result.error, null);
  assert.equal(result.status, 0);
  const answers = result.stdout.split("\n").slice(0, -1);
  EDITING_KEYS.forEach(({ key, after }, row) => assert.equal(answers[row], `text: ${after}`, key));
});

const ENTRIES = ["Vanilla", "Vue", "Svelte", "React", "Solid", "Angular", "Preact", "JavaScript", "Kotlin"];

test("the list jumps with Home, End, the pages and typed letters", () => {
  const cases = [
    { keys: [keys.end], index: 8 },
    { keys: [keys.end, keys.home], index: 0 },
    { keys: [keys.pageDown], index: 4 }, // a page is the four entries between the marks
    { keys: [keys.pageDown, keys.pageDown, keys.pageDown], index: 8 },
    { keys: [keys.end, keys.pageUp], index: 4 },
    { keys: ["s"], index: 2 },
    { keys: ["s", "s", "s"], index: 2 },
    { keys: ["R"], index: 3 },
    { keys: ["J"], index: 7 },
    { keys: ["j"], index: 1 },
    { keys: ["x"], index: 0 },
  ];
  const args = cases.flatMap((_, row) => ["select", `Pick ${row}`, String(ENTRIES.length), ...ENTRIES]);
  const steps = cases.flatMap(({ keys: pressed }, row) => [{ expect: `Pick ${row}` }, ...pressed, keys.enter]);
  const result = ask(steps, args, { rows: 7 });
  assert.equal(result.error, null);
  const answers = result.stdout.split("\n").slice(0, -1);
  cases.forEach(({ keys: pressed, index }, row) => assert.equal(answers[row], `select: ${index}`, JSON.stringify(pressed)));
});

test("keys typed ahead answer the questions that follow", () => {
  const args = ["text", "Project name", "kavri-app", "text", "Package name", "pkg", "select", "Pick one", "3", "a", "b", "c", "confirm", "Overwrite?"];
  const cases = [
    { typed: `abc${keys.enter}def${keys.enter}${keys.down}${keys.enter}y`, stdout: "text: abc\ntext: def\nselect: 1\nconfirm: yes\n" },
    { typed: keys.enter.repeat(4), stdout: "text: kavri-app\ntext: pkg\nselect: 0\nconfirm: no\n" },
  ];
  for (const { typed, stdout } of cases) {
    const result = ask([{ expect: "Project name" }, typed], args);
    assert.equal(result.error, null, JSON.stringify(typed));
    assert.equal(result.stdout, stdout, JSON.stringify(typed));
  }
});

test("a paste is text: its line ends do not submit and its control characters are dropped", () => {
  const result = ask(
    [{ expect: "Project name" }, "a-", `\x1b[200~my\r\napp\x03\t\x1b[201~`, "!", keys.enter],
    ["text", "Project name", "kavri-app"],
  );
  assert.equal(result.error, null);
  assert.equal(result.status, 0);
  assert.equal(result.stdout, "text: a-myapp!\n");
  // Asked for before the first frame, given up after the answer.
  assert.ok(result.screen.startsWith(BRACKET_PASTES), JSON.stringify(result.screen.slice(0, 20)));
  assert.ok(result.screen.endsWith(`✔ Project name · a-myapp!\r\n${UNBRACKET_PASTES}`), JSON.stringify(result.screen.slice(-60)));
});

test("a paste into a list or a confirmation is ignored", () => {
  const paste = `\x1b[200~jjy\r\x1b[201~`;
  const result = ask(
    [{ expect: "Pick one" }, paste, keys.enter, { expect: "Overwrite?" }, paste, "n"],
    ["select", "Pick one", "3", "a", "b", "c", "confirm", "Overwrite?"],
  );
  assert.equal(result.error, null);
  assert.equal(result.stdout, "select: 0\nconfirm: no\n");
});

test("a long paste is taken whole", () => {
  const long = "abc-".repeat(50_000);
  const result = ask([{ expect: "Project name" }, `\x1b[200~${long}\x1b[201~${keys.enter}`], ["text", "Project name", "kavri-app"]);
  assert.equal(result.error, null);
  assert.equal(result.stdout, `text: ${long}\n`);
});

test("a Ctrl-C behind a long burst of keys ends the prompt at once", () => {
  const result = ask([{ expect: "Project name" }, `${"x".repeat(200_000)}${keys.ctrlC}`], ["text", "Project name", "kavri-app"]);
  assert.equal(result.error, null);
  assert.equal(result.status, 0);
  assert.equal(result.stdout, "");
  assert.equal(result.modeAfter, result.modeBefore);
});

// Bytes written as hex pairs, as the fuzzer reported them.
const hex = (pairs) => Buffer.from(pairs.replace(/ /g, ""), "hex").toString("utf8");

// The widest line of the question's frames.
const widest = (screen) =>
  Math.max(
    ...frames(screen)
      .filter((frame) => frame.startsWith("?"))
      .flatMap((frame) => frame.split("\n").map((line) => [...line].length)),
  );

// What fuzzing the key decoder and the line editor found, each as the key
// sequence that showed it and what must hold after it.
const FUZZ_FINDINGS = [
  { name: "ESC O before a Ctrl-C", args: TEXT_ARGS, typed: hex("1b 4f 03"), stdout: "" },
  { name: "ESC O before an Up arrow", args: ["select", "Pick", "3", "a", "b", "c"], typed: hex("1b 4f 1b 5b 41") + keys.enter, stdout: "select: 2\n" },
  {
    name: "Left 11 times at 40 columns",
    args: TEXT_ARGS,
    cols: 40,
    typed: "my-awesome-desktop-app" + keys.left.repeat(11) + "#" + keys.enter,
    stdout: "text: my-awesome-#desktop-app\n",
    widest: 39,
  },
  {
    name: "Home and Right 60 times after 120 characters",
    args: TEXT_ARGS,
    typed: "a".repeat(120) + keys.home + keys.right.repeat(60) + "#" + keys.enter,
    stdout: `text: ${"a".repeat(60)}#${"a".repeat(60)}\n`,
    widest: 79,
  },
  { name: "a mark, Home, then a letter", args: TEXT_ARGS, typed: hex("cc 81") + keys.home + "ex" + keys.enter, stdout: "text: e\u0301x\n" },
];

test("the key sequences that fuzzing found no longer break the prompts", () => {
  for (const { name, args, typed, stdout, cols = 80, widest: most } of FUZZ_FINDINGS) {
    const result = ask([{ expect: args[1] }, typed], args, { cols, timeout: 5000 });
    assert.equal(result.error, null, name);
    assert.equal(result.stdout, stdout, name);
    if (most) assert.ok(widest(result.screen) <= most, `${name}: ${widest(result.screen)}`);
  }
  // Kill and yank double the line each round: it stops at its cap, with a
  // bell, and the prompt still answers keys.
  const rounds = hex("15 19 19").repeat(22);
  const result = ask([{ expect: "Project name" }, "ab" + rounds, { expect: "\x07" }, keys.ctrlC], TEXT_ARGS, { timeout: 30_000 });
  assert.equal(result.error, null);
  assert.equal(result.status, 0);
});
