// The interactive run inside tmux with its default settings, as a user sees
// it: the scrollback untouched by redraws (tmux copies the screen into it
// when a program erases the screen from its top-left corner), lists that say
// how many entries they hide, and a cancelled prompt drawn as cancelled.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { cleanEnv, launcher, tempDir } from "./helpers.mjs";

const haveTmux = spawnSync("tmux", ["-V"]).status === 0;
const skip = haveTmux ? false : "needs tmux (.ci/run installs it)";

let sessions = 0;

// One tmux server of its own per session, with no configuration file. Each
// has a socket of its own: a new server on the socket of one just killed
// can meet it still ending.
class Tmux {
  // `locale` is the LC_ALL of the run alone (tmux itself keeps the test's);
  // `before` is a command whose output comes before the run's.
  constructor(columns, rows, args, { locale, before } = {}) {
    this.socket = `kavri-e2e-${process.pid}-${++sessions}`;
    // The shell stays after the run, so that its last screen can be read.
    const env = locale ? `LC_ALL=${locale} ` : "";
    const shell = `clear; ${before ? `${before}; ` : ""}${env}"${process.execPath}" "${launcher}" ${args.join(" ")}; sleep 600`;
    this.run("new-session", "-d", "-x", String(columns), "-y", String(rows), "-c", tempDir(), shell);
  }

  run(...args) {
    // The pane's shell is /bin/sh, whatever the user's login shell reads.
    const result = spawnSync("tmux", ["-L", this.socket, "-f", "/dev/null", ...args], {
      encoding: "utf8",
      env: cleanEnv({ SHELL: "/bin/sh" }),
    });
    if (result.status !== 0) throw new Error(`tmux ${args[0]} failed: ${result.stderr}`);
    return result.stdout;
  }

  keys(...keys) {
    this.run("send-keys", ...keys);
  }

  // Typed as text, not as key names.
  type(text) {
    this.run("send-keys", "-l", text);
  }

  resize(columns, rows) {
    this.run("resize-window", "-x", String(columns), "-y", String(rows));
  }

  // Waits until the screen stays the same for a while (three looks 150 ms
  // apart: a busy machine may take longer than one to redraw), and returns it.
  async quiet() {
    let last = this.screen();
    for (let i = 0, same = 0; i < 100; i++) {
      await new Promise((resolve) => setTimeout(resolve, 150));
      const screen = this.screen();
      same = screen === last ? same + 1 : 0;
      if (same === 2) return screen;
      last = screen;
    }
    throw new Error(`the screen never settled:\n${last}`);
  }

  // The whole pane: the history and the visible screen.
  transcript() {
    return this.run("capture-pane", "-p", "-S", "-");
  }

  screen() {
    return this.run("capture-pane", "-p");
  }

  history() {
    return Number(this.run("display", "-p", "#{history_size}").trim());
  }

  // Waits until the visible screen passes `check`, and returns it.
  async until(check) {
    let screen = "";
    for (let i = 0; i < 200; i++) {
      screen = this.screen();
      if (check(screen)) return screen;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    throw new Error(`the screen never got there:\n${screen}`);
  }

  close() {
    spawnSync("tmux", ["-L", this.socket, "kill-server"]);
  }
}

async function inTmux(columns, rows, args, body, options) {
  const tmux = new Tmux(columns, rows, args, options);
  try {
    await body(tmux);
  } finally {
    tmux.close();
  }
}

const lines = (screen) =>
  screen
    .replace(/\n$/, "")
    .split("\n")
    .map((line) => line.trimEnd());

test("redraws after clear leave the scrollback as it was, at any size", { skip }, async () => {
  const cases = [
    {
      size: [80, 24],
      args: [],
      question: "Project name",
      keys: ["hello", "BSpace", "BSpace", "Left", "Right", "x", "BSpace"],
      done: (screen) => screen.includes("› hel\n"),
    },
    {
      size: [80, 8],
      args: ["demo", "--identifier", "a.b", "--manager", "npm"],
      question: "Choose your UI template",
      keys: ["Down", "Down", "Down", "Down", "Up"],
      done: (screen) => screen.includes("❯ React"),
    },
  ];
  for (const { size, args, question, keys, done } of cases) {
    await inTmux(...size, args, async (tmux) => {
      await tmux.until((screen) => screen.includes(question));
      const before = tmux.history();
      for (const key of keys) tmux.keys(key);
      await tmux.until(done);
      assert.equal(tmux.history(), before, `${size}: ${tmux.screen()}`);
    });
  }
});

test("a list taller than the screen marks the entries hidden above and below", { skip }, async () => {
  await inTmux(80, 6, ["demo", "--identifier", "a.b", "--manager", "npm"], async (tmux) => {
    const top = await tmux.until((screen) => screen.includes("more"));
    assert.deepEqual(lines(top).slice(0, 6), [
      "? Choose your UI template ›",
      "❯ Vanilla",
      "  Vue - (https://vuejs.org/)",
      "  Svelte - (https://svelte.dev/)",
      "  React - (https://react.dev/)",
      "  ↓ 3 more",
    ]);
    tmux.keys("Up");
    const bottom = await tmux.until((screen) => screen.includes("❯ Preact"));
    assert.deepEqual(lines(bottom).slice(0, 6), [
      "? Choose your UI template ›",
      "  ↑ 3 more",
      "  React - (https://react.dev/)",
      "  Solid - (https://solidjs.com/)",
      "  Angular - (https://angular.dev/)",
      "❯ Preact - (https://preactjs.com/)",
    ]);
  });
  await inTmux(20, 5, ["demo", "--identifier", "a.b"], async (tmux) => {
    await tmux.until((screen) => screen.includes("Choose which"));
    tmux.keys("Enter");
    // The answered language line names pnpm too, and may be drawn first.
    const managers = await tmux.until((screen) => screen.includes("❯ pnpm"));
    // The question is cut to its row at this width, and stays on screen.
    assert.deepEqual(lines(managers).slice(-5), ["? Choose your p… ›", "❯ pnpm", "  yarn", "  npm", "  ↓ 2 more"]);
  });
});

test("Ctrl-C folds the open list into its question, marked as cancelled", { skip }, async () => {
  await inTmux(80, 24, ["demo", "--identifier", "a.b"], async (tmux) => {
    await tmux.until((screen) => screen.includes("Choose which language"));
    tmux.keys("Down");
    await tmux.until((screen) => screen.includes("❯ Rust"));
    tmux.keys("C-c");
    const screen = await tmux.until((text) => !text.includes("Rust"));
    assert.deepEqual(lines(screen).filter(Boolean), ["✘ Choose which language to use for your frontend › · cancelled"]);
  });
});

// Ten directories deep, as a part of a name may not pass 255 bytes.
const LONG_NAME = Array(10).fill("n".repeat(250)).join("/");

test("the history does not grow under keys at any size, however long the answer", { skip }, async () => {
  const keys = ["a", "BSpace", "Left", "Right", "b", "BSpace", "Home", "End"];
  const cases = [
    // The package name's and then the identifier's hint repeat the 2,500-character name.
    { size: [80, 24], args: [], answers: [["Project name", LONG_NAME], ["? Package name", ""]], question: "? Identifier" },
    { size: [80, 24], args: [], answers: [], question: "Project name", typed: LONG_NAME },
    { size: [10, 4], args: ["demo", "--identifier", "a.b"], answers: [], question: "? Cho", keys: ["Down", "Down", "Up", "End", "Home"] },
    { size: [10, 4], args: [], answers: [], question: "?" },
    // Too narrow for the question: the screen is only waited on.
    { size: [1, 10], args: [], answers: [] },
    { size: [1, 1], args: [], answers: [] },
  ];
  for (const { size, args, answers, question, typed, keys: pressed = keys } of cases) {
    await inTmux(...size, args, async (tmux) => {
      for (const [asked, answer] of answers) {
        await tmux.until((screen) => screen.includes(asked));
        tmux.type(answer);
        tmux.keys("Enter");
      }
      if (question) await tmux.until((screen) => screen.includes(question));
      if (typed) tmux.type(typed);
      await tmux.quiet();
      const before = tmux.history();
      for (const key of pressed) tmux.keys(key);
      await tmux.quiet();
      assert.equal(tmux.history(), before, `${size} ${question}: ${tmux.screen()}`);
    });
  }
});

test("after a tiny window grows back, no fragment of a question is left", { skip }, async () => {
  const cases = [
    { size: [1, 10], args: [], keys: ["a", "BSpace", "Left"], next: "Identifier" },
    { size: [10, 4], args: ["demo", "--identifier", "a.b"], keys: ["Enter", "Down"], next: "UI template" },
  ];
  for (const { size, args, keys, next } of cases) {
    await inTmux(...size, args, async (tmux) => {
      await tmux.quiet();
      for (const key of keys) tmux.keys(key);
      await tmux.quiet();
      tmux.resize(80, 24);
      await tmux.quiet();
      tmux.keys("Enter");
      const screen = await tmux.until((text) => text.includes("✔") && text.includes(next));
      const questions = lines(tmux.transcript()).filter((line) => line.startsWith("?"));
      assert.equal(questions.length, 1, screen);
    });
  }
});

test("a resize in the middle of a long answer leaves no line behind", { skip }, async () => {
  for (const narrow of [30, 12]) {
    await inTmux(80, 24, [], async (tmux) => {
      await tmux.until((screen) => screen.includes("Project name"));
      tmux.type("my-very-long-project-name-".repeat(5));
      await tmux.quiet();
      tmux.resize(narrow, 24);
      await tmux.quiet();
      tmux.resize(80, 24);
      await tmux.quiet();
      tmux.keys("Enter");
      const screen = await tmux.until((text) => text.includes("? Identifier"));
      assert.deepEqual(
        lines(screen).filter((line) => line.includes("Project name")),
        ["✔ Project name ·"],
        `${narrow}: ${screen}`,
      );
      assert.ok(!lines(screen).some((line) => line.includes("…") && !line.startsWith("? Identifier")), `${narrow}: ${screen}`);
    });
  }
});

test("an answered line is folded at a blank, never in a word, at any width", { skip }, async () => {
  const answer = "✔ Choose which language to use for your frontend · TypeScript / JavaScript - (pnpm, yarn, npm, deno, bun)";
  for (const columns of [80, 40, 20]) {
    await inTmux(columns, 24, ["demo", "--identifier", "a.b"], async (tmux) => {
      await tmux.until((screen) => screen.includes("? Choose which"));
      tmux.keys("Enter");
      const screen = await tmux.until((text) => text.includes("pnpm") && text.includes("✔"));
      const rows = lines(screen);
      const first = rows.findIndex((row) => row.startsWith("✔"));
      const end = rows.findIndex((row, index) => index > first && !row.startsWith("  "));
      const folded = rows.slice(first, end);
      assert.equal(folded.map((row) => row.trim()).join(" "), answer, `${columns}:\n${screen}`);
      assert.ok(folded.every((row) => [...row].length <= columns), `${columns}:\n${screen}`);
    });
  }
});

test("a refusal is folded at blanks into the rows the screen has, none into the scrollback", { skip }, async () => {
  const refusal = "✘ the project name has a part of 300 bytes, more than a directory name can hold (255); choose another one";
  for (const [columns, rows] of [[40, 24], [20, 3], [10, 4]]) {
    await inTmux(columns, rows, [], async (tmux) => {
      await tmux.until((screen) => screen.includes("?"));
      const before = tmux.history();
      tmux.type("a".repeat(300));
      tmux.keys("Enter");
      const screen = await tmux.until((text) => text.includes("✘"));
      await tmux.quiet();
      assert.equal(tmux.history(), before, `${columns}x${rows}:\n${tmux.transcript()}`);
      const shown = lines(tmux.screen());
      const first = shown.findIndex((row) => row.startsWith("✘"));
      const folded = shown.slice(first).filter(Boolean);
      assert.ok(folded.slice(1).every((row) => row.startsWith("  ")), `${columns}x${rows}:\n${screen}`);
      const text = folded.map((row) => row.trim()).join(" ");
      // Cut with "…" where the rows run out.
      if (text.endsWith("…")) assert.ok(refusal.startsWith(text.slice(0, -1)), `${columns}x${rows}:\n${screen}`);
      else assert.equal(text, refusal, `${columns}x${rows}:\n${screen}`);
    });
  }
});

test("a list too short for its marks lists every entry in line, none hidden without a word", { skip }, async () => {
  for (const rows of [2, 3]) {
    await inTmux(60, rows, ["demo", "--identifier", "a.b", "--manager", "npm"], async (tmux) => {
      await tmux.until((screen) => screen.includes("❯ Vanilla"));
      await tmux.quiet();
      const listed = lines(tmux.transcript());
      for (const entry of ["  Vanilla", "  Vue", "  Angular", "  Preact"])
        assert.ok(listed.some((row) => row.startsWith(entry)), `${rows}: ${entry}\n${listed.join("\n")}`);
      const before = tmux.history();
      tmux.keys("Down");
      const screen = await tmux.until((text) => text.includes("❯ Vue"));
      assert.equal(lines(screen).filter(Boolean).at(-1), "❯ Vue - (https://vuejs.org/)");
      assert.equal(tmux.history(), before, `${rows}:\n${screen}`);
    });
  }
});

test("a locale whose character set is not UTF-8 gets the decoration in ASCII", { skip }, async () => {
  await inTmux(80, 24, ["--manager", "npm"], async (tmux) => {
    await tmux.until((screen) => screen.includes("Project name"));
    assert.deepEqual(lines(tmux.screen()).filter(Boolean), ["? Project name (kavri-app) >"]);
    tmux.type("demo");
    tmux.keys("Enter");
    await tmux.until((screen) => screen.includes("Identifier"));
    tmux.keys("Enter");
    await tmux.until((screen) => screen.includes("> Vanilla"));
    tmux.keys("Escape");
    const screen = await tmux.until((text) => text.includes("cancelled"));
    const [name, identifier, template] = lines(screen).filter(Boolean);
    assert.equal(name, "v Project name - demo");
    assert.match(identifier, /^v Identifier - com\.[a-z0-9-]+\.demo$/);
    assert.equal(template, "x Choose your UI template > - cancelled");
    assert.ok(/^[\x00-\x7f]*$/.test(tmux.transcript()), screen);
  }, { locale: "C" });
});

// tmux rewraps what it shows when it narrows, and moves the rows that
// rewrapping adds at the top of its screen into its history: below the
// output of a command those are not the prompt's, but a frame at the very
// top of the screen (after `clear`) loses its first rows there. Those of
// its first row's line come back when the window widens, joined to the row
// the redraw keeps for them, even one column wide; a list's question and
// entries, lines of their own, do not (a known limit, not tested here).
test("a resize to a narrower window and back leaves no stale question row", { skip }, async () => {
  const sizes = [[[80, 24], [30, 24]], [[80, 24], [12, 24]], [[80, 24], [1, 10]], [[100, 24], [17, 24]], [[120, 24], [40, 24]]];
  const text = { args: [], question: "Project name", keys: (tmux, columns) => tmux.type("n".repeat(Math.max(columns - 10, 1))), next: "Identifier" };
  const list = { args: ["demo", "--identifier", "a.b", "--manager", "npm"], question: "Choose your UI template", keys: (tmux) => tmux.keys("Down"), next: "UI flavor" };
  const places = [{ before: "seq 1 30", prompts: [text, list] }, { before: undefined, prompts: [text] }];
  for (const { before, prompts } of places) {
    for (const [[columns, rows], [narrow, low]] of sizes) {
      for (const { args, question, keys, next } of prompts) {
        const name = `${question}, ${columns}->${narrow}x${low}, ${before ? "below output" : "at the top"}`;
        await inTmux(columns, rows, args, async (tmux) => {
          await tmux.until((screen) => screen.includes(question));
          // A long answer typed, or a list move, at each width.
          for (const [step, [width, height]] of [[columns, rows], [narrow, low], [columns, rows]].entries()) {
            if (step > 0) tmux.resize(width, height);
            await tmux.quiet();
            keys(tmux, width);
            await tmux.quiet();
          }
          tmux.keys("Enter");
          await tmux.until((screen) => screen.includes(next));
          const asked = lines(tmux.transcript()).filter((line) => line.includes(question));
          assert.deepEqual(asked.map((line) => line.startsWith("✔")), [true], `${name}:\n${tmux.transcript()}`);
        }, { before });
      }
    }
  }
});

// While the prompt is still open: a full row typed at 120 columns, a
// narrower window and three letters, the width again and three more.
test("an answer typed across a narrowing and a widening leaves one question row, at the top or below output", { skip }, async () => {
  for (const before of ["seq 1 30", undefined]) {
    await inTmux(120, 24, [], async (tmux) => {
      await tmux.until((screen) => screen.includes("Project name"));
      tmux.type("abcdefghij".repeat(12));
      await tmux.quiet();
      tmux.resize(40, 24);
      await tmux.quiet();
      tmux.type("xyz");
      await tmux.quiet();
      tmux.resize(120, 24);
      await tmux.quiet();
      tmux.type("123");
      await tmux.quiet();
      const asked = lines(tmux.transcript()).filter((line) => line.includes("Project name"));
      assert.equal(asked.length, 1, `${before}:\n${tmux.transcript()}`);
      assert.ok(asked[0].endsWith("xyz123"), asked[0]);
    }, { before });
  }
});
