// Driving a program on a real pseudo-terminal (through pty_run.py, since
// node has no pty of its own): scripted keystrokes, each sent once the
// expected text is on the screen, and everything the program showed.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { cleanEnv, launcher, repoRoot } from "./helpers.mjs";
import { endMarked, marked } from "../leftovers.mjs";

const harness = path.join(path.dirname(fileURLToPath(import.meta.url)), "pty_run.py");

export const keys = {
  enter: "\r",
  backspace: "\x7f",
  delete: "\x1b[3~",
  left: "\x1b[D",
  right: "\x1b[C",
  up: "\x1b[A",
  down: "\x1b[B",
  home: "\x1b[H",
  end: "\x1b[F",
  pageUp: "\x1b[5~",
  pageDown: "\x1b[6~",
  ctrlA: "\x01",
  ctrlE: "\x05",
  ctrlC: "\x03",
  ctrlZ: "\x1a",
  escape: "\x1b",
};

export const SHOW_CURSOR = "\x1b[?25h";
export const HIDE_CURSOR = "\x1b[?25l";
// Bracketed paste, asked for while a prompt is open.
export const BRACKET_PASTES = "\x1b[?2004h";
export const UNBRACKET_PASTES = "\x1b[?2004l";

// The test-only program that asks prompts (tests/pty/prompt_probe.cpp).
// A missing one is an error rather than a reason to skip: a run without it
// would pass without the prompts ever meeting a real terminal.
export function promptProbe() {
  const probe = process.env.KAVRI_PROMPT_PROBE ?? path.join(repoRoot, "build", "prompt_probe");
  if (!fs.existsSync(probe)) {
    throw new Error(`prompt_probe is missing: ${probe} (configure with -DKAVRI_TESTS=ON, or set KAVRI_PROMPT_PROBE)`);
  }
  return probe;
}

// A colour-free terminal environment: the prompts then draw no SGR sequences.
export function plainEnv(extra = {}) {
  return colorEnv({ NO_COLOR: "1", ...extra });
}

// A terminal environment in which the prompts colour, unless `extra` says otherwise.
export function colorEnv(extra = {}) {
  const env = cleanEnv();
  for (const name of ["NO_COLOR", "CLICOLOR", "CLICOLOR_FORCE"]) delete env[name];
  return { ...env, TERM: "xterm", ...extra };
}

// Steps: strings are sent as keys, { expect } waits for screen text,
// { pause } waits (ms), { signal } signals the program. See pty_run.py for
// the options and for what comes back.
export function runPty(argv, steps, { cwd, env = plainEnv(), timeout = 15_000, ...options } = {}) {
  const run = marked(env);
  const job = {
    argv,
    cwd: cwd ?? process.cwd(),
    env: run.env,
    timeout,
    ...options,
    steps: steps.map((step) => (typeof step === "string" ? { send: step } : step)),
  };
  const result = spawnSync("python3", [harness], {
    input: JSON.stringify(job),
    encoding: "utf8",
    timeout: timeout * (steps.length + 2),
  });
  endMarked(run.mark);
  if (result.status !== 0) throw new Error(`pty_run.py failed: ${result.stderr || result.error}`);
  return JSON.parse(result.stdout);
}

export function runLauncherPty(args, steps, options) {
  return runPty([process.execPath, launcher, ...args], steps, options);
}

// A prompt's redraw starts with this: back to the start of the frame's
// first row, and that row erased.
export const REDRAW = "\r\x1b[2K";

// Each frame a prompt drew (the text after each redraw), as the lines that
// were visible, without cursor movement, erasing or colours.
export function frames(screen) {
  return screen
    .split(REDRAW)
    .slice(1)
    .map((frame) =>
      frame
        .replace(/\x1b\[[0-9;?]*[A-Za-z]/g, "")
        .replace(/\r/g, "")
        .replace(/\n$/, ""),
    );
}

// Any SGR (colour or emphasis) sequence.
export const SGR = /\x1b\[[0-9;]*m/;
