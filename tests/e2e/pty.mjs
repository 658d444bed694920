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

// Columns a cluster takes, as the prompts count them: wide East Asian
// characters and emoji pictures two, everything else one.
function clusterWidth(cluster) {
  if (/[\u200d\ufe0f]|\p{Regional_Indicator}{2}/u.test(cluster)) return 2;
  const code = cluster.codePointAt(0);
  const wide = [
    [0x1100, 0x115f], [0x2e80, 0x303e], [0x3041, 0xa4cf], [0xac00, 0xd7a3], [0xf900, 0xfaff],
    [0xfe30, 0xfe4f], [0xff00, 0xff60], [0xffe0, 0xffe6], [0x1f300, 0x1f64f], [0x1f900, 0x1f9ff],
    [0x20000, 0x3fffd],
  ];
  return wide.some(([low, high]) => code >= low && code <= high) ? 2 : 1;
}

const clusters = new Intl.Segmenter("en", { granularity: "grapheme" });

// The rows that the bytes of one drawing leave, from the row it starts on:
// a small terminal that knows the prompts' cursor movement and erasing, and
// notes the rows each time it moves the cursor after writing or erasing,
// and after the end of a line is erased (one snapshot for each redraw of a
// whole frame, and for each patch of a line). Text added at the end of a
// line with nothing after it joins the next snapshot.
function replay(bytes) {
  const rows = [[]];
  let row = 0, column = 0, written = false;
  const snapshots = [];
  const line = () => (rows[row] ??= []);
  const snapshot = () => {
    if (!written) return;
    written = false;
    const text = rows.map((cells) => (cells ?? []).filter((cell) => cell !== null).join("")).join("\n").replace(/\n+$/, "");
    if (snapshots.at(-1) !== text) snapshots.push(text);
  };
  // A line end comes as CR LF from the terminal's output processing.
  const sequence = /\x1b\[([0-9;?]*)([A-Za-z])|\x1b.|\r\n|[\r\n\b\x07]|[^\x1b\r\n\b\x07]+/gsy;
  for (const [token, params, command] of bytes.matchAll(sequence)) {
    const count = Number(params || 1);
    if (command === "m" || (command && params.startsWith("?"))) continue;
    if (token === "\r" || token === "\b" || "ABCD".includes(command ?? "-")) snapshot();
    if (token === "\r") column = 0;
    else if (token.endsWith("\n")) [row, column] = [row + 1, 0];
    else if (token === "\b") column = Math.max(column - 1, 0);
    else if (command === "A") row = Math.max(row - count, 0);
    else if (command === "B") row += count;
    else if (command === "C") column += count;
    else if (command === "D") column = Math.max(column - count, 0);
    else if (command === "K") {
      params === "2" ? (rows[row] = []) : line().splice(column);
      written = true;
      // The end of a line erased after its text ends a patch of that line.
      if (params !== "2") snapshot();
    } else if (command === "J") {
      line().splice(column);
      rows.splice(row + 1);
      written = true;
    } else if (!command && token[0] !== "\x1b" && token !== "\x07") {
      for (const { segment } of clusters.segment(token)) {
        const width = clusterWidth(segment);
        const cells = line();
        while (cells.length < column) cells.push(" ");
        cells.splice(column, width, segment, ...Array(width - 1).fill(null));
        column += width;
        written = true;
      }
    }
  }
  snapshot();
  return snapshots;
}

// Each frame a prompt drew, as the lines it left visible, without colours:
// what each redraw showed (the text after each redraw of a whole frame),
// and what each patch of it showed after that.
export function frames(screen) {
  return screen.split(REDRAW).slice(1).flatMap((drawing) => replay(drawing));
}

// Any SGR (colour or emphasis) sequence.
export const SGR = /\x1b\[[0-9;]*m/;
