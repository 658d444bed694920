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

// One tmux server of its own per session, with no configuration file.
class Tmux {
  constructor(columns, rows, args) {
    this.socket = `kavri-e2e-${process.pid}-${columns}x${rows}`;
    // The shell stays after the run, so that its last screen can be read.
    const shell = `clear; "${process.execPath}" "${launcher}" ${args.join(" ")}; sleep 600`;
    this.run("new-session", "-d", "-x", String(columns), "-y", String(rows), "-c", tempDir(), shell);
  }

  run(...args) {
    const result = spawnSync("tmux", ["-L", this.socket, "-f", "/dev/null", ...args], {
      encoding: "utf8",
      env: cleanEnv(),
    });
    if (result.status !== 0) throw new Error(`tmux ${args[0]} failed: ${result.stderr}`);
    return result.stdout;
  }

  keys(...keys) {
    this.run("send-keys", ...keys);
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

async function inTmux(columns, rows, args, body) {
  const tmux = new Tmux(columns, rows, args);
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
    const managers = await tmux.until((screen) => screen.includes("pnpm"));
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
    assert.deepEqual(lines(screen).filter(Boolean), ["✘ Choose which language to use for your frontend ›"]);
  });
});
