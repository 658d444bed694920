// The prompt layer on a real pseudo-terminal, through the test-only program
// tests/pty/prompt_probe.cpp: keys in, answers on standard output, and the
// terminal given back as it was on every way out.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  BRACKET_PASTES,
  HIDE_CURSOR,
  SGR,
  REDRAW,
  SHOW_CURSOR,
  UNBRACKET_PASTES,
  colorEnv,
  frames,
  keys,
  plainEnv,
  promptProbe,
  runPty,
} from "./pty.mjs";

const probe = promptProbe();

const TEXT = ["text", "Project name", "kavri-app"];
const CHECKED = ["checked", "Package name", "My+App"];
const LETTERS = ["a", "b", "c", "d", "e", "f", "g", "h", "i"];
const SELECT = ["select", "Pick one", String(LETTERS.length), ...LETTERS];
const CONFIRM = ["confirm", "Overwrite?"];
const REJECTION = "✘ only lowercase letters and hyphens";

// Answers go to a pipe, so that only the prompts are on the screen.
function ask(steps, args, options = {}) {
  return runPty([probe, ...args], steps, { stdout: "pipe", ...options });
}

// Bracketed paste, asked for while the prompt was open, was given up again.
function assertPastesUnbracketed(result) {
  const { screen } = result;
  assert.ok(screen.lastIndexOf(UNBRACKET_PASTES) > screen.lastIndexOf(BRACKET_PASTES), JSON.stringify(screen.slice(-40)));
}

function assertRestored(result) {
  assert.equal(result.error, null);
  assert.equal(result.modeAfter, result.modeBefore);
  assert.ok(result.screen.endsWith(SHOW_CURSOR), JSON.stringify(result.screen.slice(-40)));
  assertPastesUnbracketed(result);
}

test("text input edits whole characters and answers with the edited line", () => {
  const result = ask(
    [
      { expect: "Project name" },
      "mi-äpp",
      keys.backspace.repeat(3),
      "app",
      keys.ctrlA,
      keys.right,
      keys.delete,
      "y",
      keys.ctrlE,
      "!",
      keys.left,
      keys.delete,
      keys.home,
      keys.end,
      keys.enter,
    ],
    TEXT,
  );
  assert.equal(result.error, null);
  assert.equal(result.status, 0);
  assert.equal(result.stdout, "text: my-app\n");
  const shown = frames(result.screen);
  assert.equal(shown[0], "? Project name (kavri-app) › ");
  assert.ok(shown.includes("? Project name (kavri-app) › mi-äpp"));
  assert.ok(shown.includes("? Project name (kavri-app) › mi-"));
  assert.equal(shown.at(-2), "? Project name (kavri-app) › my-app");
  assert.equal(shown.at(-1), "✔ Project name · my-app");
});

test("an empty text answer takes the default", () => {
  const result = ask([{ expect: "Project name" }, keys.enter], TEXT);
  assert.equal(result.stdout, "text: kavri-app\n");
  assert.equal(frames(result.screen).at(-1), "✔ Project name · kavri-app");
});

test("a rejected answer shows the message under the line and asks again", () => {
  const result = ask(
    [
      { expect: "Package name" },
      keys.enter,
      { expect: REJECTION },
      "ab1",
      { expect: "ab1" },
      // Refused again with the same message: nothing on screen changes.
      keys.enter,
      keys.backspace,
      "-cd",
      keys.enter,
    ],
    CHECKED,
  );
  assert.equal(result.error, null);
  assert.equal(result.stdout, "text: ab-cd\n");
  const shown = frames(result.screen);
  assert.ok(shown.includes(`? Package name (My+App) › \n${REJECTION}`));
  assert.ok(shown.includes(`? Package name (My+App) › ab1\n${REJECTION}`));
  assert.equal(shown.at(-1), "✔ Package name · ab-cd");
});

test("the list starts on the first entry and moves with the arrows and k/j", () => {
  const cases = [
    { keys: [keys.enter], index: 0 },
    { keys: [keys.down, keys.down, keys.up, keys.down, keys.enter], index: 2 },
    { keys: ["j", "j", "k", keys.enter], index: 1 },
    { keys: [keys.up, keys.enter], index: 8 },
  ];
  for (const { keys: pressed, index } of cases) {
    const result = ask([{ expect: "Pick one" }, ...pressed], SELECT);
    assert.equal(result.error, null);
    assert.equal(result.status, 0);
    assert.equal(result.stdout, `select: ${index}\n`, JSON.stringify(pressed));
    assert.equal(frames(result.screen).at(-1), `✔ Pick one · ${LETTERS[index]}`);
  }
});

test("a long list scrolls within the terminal's height", () => {
  const result = ask([{ expect: "Pick one" }, ..."jjjjjj", keys.enter], SELECT, { rows: 5 });
  assert.equal(result.stdout, "select: 6\n");
  const shown = frames(result.screen);
  assert.equal(shown[0], "? Pick one › \n❯ a\n  b\n  c\n  ↓ 6 more");
  assert.ok(shown.includes("? Pick one › \n  ↑ 3 more\n  d\n❯ e\n  ↓ 4 more"));
  assert.equal(shown.at(-2), "? Pick one › \n  ↑ 5 more\n  f\n❯ g\n  ↓ 2 more");
});

test("the confirmation takes one key, ignores others, and hides the cursor meanwhile", () => {
  const cases = [
    { keys: ["y"], answer: "yes" },
    { keys: ["Y"], answer: "yes" },
    { keys: ["n"], answer: "no" },
    { keys: ["N"], answer: "no" },
    { keys: [keys.enter], answer: "no" },
    { keys: ["x", " ", keys.down, "y"], answer: "yes" },
  ];
  for (const { keys: pressed, answer } of cases) {
    const result = ask([{ expect: "Overwrite?" }, ...pressed], CONFIRM);
    assert.equal(result.error, null);
    assert.equal(result.stdout, `confirm: ${answer}\n`, JSON.stringify(pressed));
    const shown = frames(result.screen);
    assert.deepEqual(new Set(shown.slice(0, -1)), new Set(["? Overwrite? (y/N) › "]));
    assert.equal(shown.at(-1), `✔ Overwrite? · ${answer}`);
    assert.ok(result.screen.startsWith(BRACKET_PASTES + HIDE_CURSOR));
    assertRestored(result);
  }
});

test("a resize redraws the prompt at once, clearing the rows the old frame now takes", () => {
  const question = "Please tell me the name of the project now";
  const line = `? ${question} (kavri-app) › abc`; // 62 columns: three rows at 30
  // Redrawn below the first of the three rows the terminal rewrapped the
  // frame into, kept blank (ESC[X over all but its last column, then that
  // one), on one row cut to the new width, the rows below erased. A
  // terminal that cuts its rows instead (xterm) has the frame on its one row.
  const redraws = [
    [{}, "\x1b[2A\r\x1b[29X\x1b[29C\x1b[X\r\n\x1b[2K? Please tell me … › abc\r\n\x1b[J\x1b[1A\r\x1b[24C"],
    [{ XTERM_VERSION: "XTerm(390)" }, "\r\x1b[2K? Please tell me … › abc\r\x1b[24C"],
  ];
  for (const [extra, redraw] of redraws) {
    const result = ask(
      [{ expect: "project now" }, "abc", { expect: "abc" }, { resize: [5, 30] }, { expect: redraw }, keys.enter],
      ["text", question, "kavri-app"],
      { env: plainEnv(extra) },
    );
    assert.equal(result.error, null, JSON.stringify(result.screen.slice(-200)));
    assert.equal(result.stdout, "text: abc\n");
    assert.ok(frames(result.screen).includes(line), result.screen);
    // The answer line then folded at a blank.
    assert.ok(
      result.screen.endsWith(`\r\x1b[2K✔ Please tell me the name of\r\n\x1b[2K  the project now · abc\r\n${UNBRACKET_PASTES}`),
      JSON.stringify(result.screen.slice(-160)),
    );
  }
});

test("several prompts in a row each leave their answer line", () => {
  const result = runPty(
    [probe, ...TEXT, ...SELECT, ...CONFIRM],
    [{ expect: "Project name" }, "demo", keys.enter, { expect: "Pick one" }, keys.down, keys.enter, { expect: "Overwrite?" }, "y"],
  );
  assert.equal(result.error, null);
  assert.equal(result.status, 0);
  const settled = frames(result.screen).filter((frame) => frame.startsWith("✔"));
  assert.deepEqual(settled, [
    "✔ Project name · demo\ntext: demo",
    "✔ Pick one · b\nselect: 1",
    "✔ Overwrite? · yes\nconfirm: yes",
  ]);
});

test("prompt colours follow the terminal's colour settings", () => {
  const colouredAnswer = "\x1b[32m✔\x1b[0m \x1b[1mProject name\x1b[0m \x1b[2m·\x1b[0m \x1b[32mkavri-app\x1b[0m\r\n";
  const cases = [
    { env: colorEnv(), coloured: true },
    { env: colorEnv({ NO_COLOR: "1" }), coloured: false },
    { env: colorEnv({ TERM: "dumb" }), coloured: false },
    { env: colorEnv({ CLICOLOR: "0" }), coloured: false },
    { env: colorEnv({ NO_COLOR: "1", CLICOLOR_FORCE: "1" }), coloured: true },
    { env: colorEnv({ NO_COLOR: "1", CLICOLOR_FORCE: "0" }), coloured: false },
  ];
  for (const { env, coloured } of cases) {
    const result = ask([{ expect: "Project name" }, keys.enter], TEXT, { env });
    assert.equal(result.stdout, "text: kavri-app\n");
    assert.equal(SGR.test(result.screen), coloured, JSON.stringify(env));
    if (coloured) assert.ok(result.screen.includes(colouredAnswer));
    // Without colours the cursor is still moved with escape sequences, unless the terminal takes none.
    assert.equal(result.screen.includes(REDRAW), env.TERM !== "dumb", JSON.stringify(env));
  }
});

const prompts = [
  { name: "text input", args: TEXT, question: "Project name" },
  { name: "list", args: SELECT, question: "Pick one" },
  { name: "confirmation", args: CONFIRM, question: "Overwrite?" },
];

for (const { name, args, question } of prompts) {
  test(`Ctrl-C at the ${name} restores the terminal and ends with status 0`, () => {
    const result = ask([{ expect: question }, "j", keys.ctrlC], [...args, ...args]);
    assert.equal(result.status, 0);
    assert.equal(result.stdout, "");
    assertRestored(result);
  });

  test(`a SIGINT from outside at the ${name} restores the terminal and ends with status 0`, () => {
    const result = ask([{ expect: question }, { signal: "SIGINT" }], args);
    assert.equal(result.status, 0);
    assert.equal(result.stdout, "");
    assertRestored(result);
  });

  test(`SIGTERM, SIGHUP and SIGQUIT at the ${name} restore the terminal and end the process by that signal`, () => {
    for (const signal of ["SIGTERM", "SIGHUP", "SIGQUIT"]) {
      const result = ask([{ expect: question }, { signal }], args);
      assert.equal(result.error, null, signal);
      assert.equal(result.signal, signal);
      assert.equal(result.modeAfter, result.modeBefore, signal);
      assert.equal(result.screen.lastIndexOf(HIDE_CURSOR) <= result.screen.lastIndexOf(SHOW_CURSOR), true, signal);
      assertPastesUnbracketed(result);
    }
  });

  test(`Ctrl-C at the ${name} without an interrupt watcher still restores the terminal`, () => {
    const result = ask([{ expect: question }, keys.ctrlC], ["--no-watcher", ...args]);
    assert.equal(result.signal, "SIGINT");
    assert.equal(result.stdout, "");
    assert.equal(result.modeAfter, result.modeBefore);
    assert.equal(result.screen.lastIndexOf(HIDE_CURSOR) <= result.screen.lastIndexOf(SHOW_CURSOR), true);
    assertPastesUnbracketed(result);
  });
}

test("every other terminating signal at the list restores the terminal and ends the process by that signal", () => {
  for (const signal of ["SIGALRM", "SIGUSR1", "SIGUSR2", "SIGXCPU", "SIGXFSZ", "SIGVTALRM", "SIGPROF", "SIGPIPE", "SIGABRT"]) {
    const result = ask([{ expect: "Pick one" }, { signal }], SELECT);
    assert.equal(result.error, null, signal);
    assert.equal(result.signal, signal);
    assert.equal(result.modeAfter, result.modeBefore, signal);
    assert.ok(result.screen.lastIndexOf(HIDE_CURSOR) < result.screen.lastIndexOf(SHOW_CURSOR), signal);
  }
});

// The harness acts as a job-control shell: it sees the program stop, reads
// the terminal's mode then, takes the terminal back and, like fg, gives it
// again with SIGCONT. The prompt is drawn anew and still takes its answer.
const stops = [
  { name: "text input", args: TEXT, question: "Project name", before: "ab", after: ["c", keys.enter], answer: "text: abc\n" },
  { name: "list", args: SELECT, question: "Pick one", before: "j", after: ["j", keys.enter], answer: "select: 2\n" },
  { name: "confirmation", args: CONFIRM, question: "Overwrite?", before: "", after: ["y"], answer: "confirm: yes\n" },
];
for (const { name, args, question, before, after, answer } of stops) {
  for (const [how, stop] of [["Ctrl-Z", keys.ctrlZ], ["a SIGTSTP from outside", { signal: "SIGTSTP" }]]) {
    test(`${how} at the ${name} gives the terminal back and stops; fg takes it again and redraws the prompt`, () => {
      const steps = [{ expect: question }, before, stop, { stopped: true }, { fg: true }, { expect: question }, ...after];
      const result = ask(steps.filter((step) => step !== ""), args, { jobControl: true });
      assert.equal(result.error, null);
      assert.equal(result.stops.length, 1);
      const [stopped] = result.stops;
      assert.equal(stopped.signal, "SIGTSTP");
      assert.equal(stopped.mode, result.modeBefore, "the terminal is given back while stopped");
      assert.ok(stopped.screen.lastIndexOf(HIDE_CURSOR) <= stopped.screen.lastIndexOf(SHOW_CURSOR), "the cursor is shown");
      assert.ok(stopped.screen.lastIndexOf(BRACKET_PASTES) < stopped.screen.lastIndexOf(UNBRACKET_PASTES), "pastes are no longer bracketed");
      assert.ok(result.screen.slice(stopped.screen.length).includes(BRACKET_PASTES), "and are bracketed again after fg");
      assert.ok(result.screen.slice(stopped.screen.length).includes(question), "the prompt is drawn again");
      assert.equal(result.status, 0);
      assert.equal(result.stdout, answer);
      assert.equal(result.modeAfter, result.modeBefore);
      assert.ok(result.screen.lastIndexOf(HIDE_CURSOR) <= result.screen.lastIndexOf(SHOW_CURSOR));
    });
  }
}

test("with standard error not a terminal every prompt fails at once", () => {
  for (const { args } of prompts) {
    const result = ask([], args, { stderr: "pipe" });
    assert.equal(result.error, null);
    assert.equal(result.status, 1);
    assert.equal(result.stderr, "\x1b[1m\x1b[31merror\x1b[0m: not a terminal\n");
    assert.equal(result.screen, "");
    assert.equal(result.modeAfter, result.modeBefore);
  }
});

test("keys come from the terminal, never from a redirected standard input", () => {
  const result = ask([{ expect: "Overwrite?" }, "n"], CONFIRM, { stdin: "pipe", input: "y\n" });
  assert.equal(result.error, null);
  assert.equal(result.stdout, "confirm: no\n");
  assertRestored(result);
});

test("without a terminal to read keys from the prompt fails with not a terminal", () => {
  const result = ask([], CONFIRM, { stdin: "pipe", input: "y\n", controlling: false });
  assert.equal(result.status, 1);
  assert.equal(frames(result.screen).length, 0);
  assert.ok(result.screen.includes("error\x1b[0m: not a terminal\r\n"));
});

// Each prompt with a key typed, and the step that waits for it to be drawn
// (a key that a question ignores changes nothing on screen).
const cancelledLines = [
  { args: TEXT, question: "Project name", keys: ["half"], drawn: { expect: "half" }, line: "✘ Project name (kavri-app) › half · cancelled" },
  { args: SELECT, question: "Pick one", keys: ["j"], drawn: { expect: "❯ b" }, line: "✘ Pick one › · cancelled" },
  { args: CONFIRM, question: "Overwrite?", keys: ["x"], drawn: { pause: 300 }, line: "✘ Overwrite? (y/N) › · cancelled" },
];

test("a prompt ended by Ctrl-C or a signal is redrawn once as cancelled, in place, before the terminal is given back", () => {
  for (const { args, question, keys: typed, drawn, line } of cancelledLines) {
    for (const end of [keys.ctrlC, ...["SIGINT", "SIGTERM", "SIGHUP", "SIGQUIT"].map((signal) => ({ signal }))]) {
      const what = `${question} ${JSON.stringify(end)}`;
      const result = ask([{ expect: question }, ...typed, drawn, end], args);
      assert.equal(result.error, null, what);
      assert.equal(result.modeAfter, result.modeBefore, what);
      const shown = frames(result.screen);
      assert.equal(shown.filter((frame) => frame.startsWith("✘")).length, 1, what);
      // The cancelled line replaces the whole frame, the list's entries too.
      assert.equal(shown.at(-1), line, what);
      // Then only the end of the frame's old rows, pastes unbracketed and the cursor shown.
      const after = result.screen.slice(result.screen.lastIndexOf(line) + line.length);
      assert.match(after, /^\r\n(\x1b\[J)?(\x1b\[\?2004l)?(\x1b\[\?25h)*$/, what);
    }
  }
  const coloured = ask([{ expect: "Project name" }, "half", { expect: "half" }, keys.ctrlC], TEXT, { env: colorEnv() });
  assert.ok(coloured.screen.includes("\x1b[31m✘\x1b[0m \x1b[1mProject name\x1b[0m \x1b[2m(kavri-app)\x1b[0m \x1b[2m›\x1b[0m \x1b[2m\x1b[9mhalf\x1b[0m \x1b[2m·\x1b[0m \x1b[31mcancelled\x1b[0m\r\n"));
});

test("Escape cancels every prompt as Ctrl-C does, and so does Ctrl-D on an empty text input", () => {
  const cases = [
    ...cancelledLines.map(({ keys: typed, ...rest }) => ({ ...rest, typed, end: keys.escape })),
    { args: TEXT, question: "Project name", typed: [], drawn: { expect: "› " }, end: "\x04", line: "✘ Project name (kavri-app) › · cancelled" },
  ];
  for (const { args, question, typed, drawn, end, line } of cases) {
    const what = `${question} ${JSON.stringify(end)}`;
    const result = ask([{ expect: question }, ...typed, drawn, end], args);
    assert.equal(result.status, 0, what);
    assert.equal(result.stdout, "", what);
    assert.equal(frames(result.screen).at(-1), line, what);
    assertRestored(result);
  }
  // On an answer that is not empty, Ctrl-D deletes the character under the cursor.
  const deleting = ask([{ expect: "Project name" }, "abc", keys.left, keys.left, "\x04", keys.enter], TEXT);
  assert.equal(deleting.stdout, "text: ac\n");
});

test("with TERM=dumb the prompts move no cursor and erase nothing: lines are rewritten after a carriage return", () => {
  const env = plainEnv({ TERM: "dumb" });
  const text = ask([{ expect: "Project name" }, "abcd", keys.backspace, keys.left, { pause: 100 }, keys.enter], TEXT, { env });
  assert.equal(text.error, null);
  assert.equal(text.stdout, "text: abc\n");
  assert.equal(text.screen.includes("\x1b"), false, JSON.stringify(text.screen));
  // Rewritten in place: blanked over a longer line, the cursor placed by printing up to it.
  const line = "? Project name (kavri-app) › ";
  assert.ok(text.screen.startsWith(line));
  assert.ok(text.screen.includes(`\r${line}abc \r${line}abc`), JSON.stringify(text.screen));
  assert.ok(text.screen.includes(`\r${line}abc\r${line}ab`), JSON.stringify(text.screen));
  assert.ok(text.screen.endsWith(`\r✔ Project name · abc${" ".repeat(12)}\r\n`), JSON.stringify(text.screen));

  const list = ask([{ expect: "Pick one" }, "j", { expect: "❯ b" }, "j", { pause: 100 }, keys.enter], SELECT, { env });
  assert.equal(list.error, null);
  assert.equal(list.stdout, "select: 2\n");
  assert.equal(list.screen.includes("\x1b"), false, JSON.stringify(list.screen));
  // Every entry listed once, then only the highlighted one on the line that changes.
  assert.equal(list.screen, `? Pick one › \r\n${LETTERS.map((letter) => `  ${letter}\r\n`).join("")}❯ a\r❯ b\r❯ c\r✔ Pick one · c\r\n`);
});

test("a long paste is drawn by its visible part, not by its length", () => {
  const pasted = "abcdefghij".repeat(2000);
  const result = ask([{ expect: "Project name" }, pasted, { expect: "…" }, keys.home, { pause: 100 }, keys.enter], TEXT, { timeout: 30_000 });
  assert.equal(result.error, null);
  assert.equal(result.stdout, `text: ${pasted}\n`);
  // The answer line holds the text once; the frames only what fits on a row.
  assert.ok(result.screen.length < 2 * pasted.length, String(result.screen.length));
  assert.ok(frames(result.screen).includes(`? Project name (kavri-app) › ${pasted.slice(0, 49)}…`));
});
