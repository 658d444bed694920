#!/usr/bin/env node
// The picture of a run that the README shows, docs/demo.svg: the real
// launcher on a real pseudo-terminal through a short session (the name and
// identifier typed, each list answered with a key or two), its output fed
// to a terminal emulator (@xterm/headless), and the screen it ends on
// written as SVG text in the prompts' own colours.
//
//   node scripts/demo-picture.mjs           writes docs/demo.svg
//   node scripts/demo-picture.mjs --check   fails if docs/demo.svg is not what today's prompts draw
//
// The run is the same everywhere: a fixed terminal size, an environment of
// a few fixed variables, an empty HOME and a PATH with no tools on it (so the
// report lists the same missing tools), and an identifier typed rather than
// the default, which holds the user's name.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import xterm from "@xterm/headless";
import { XMLBuilder } from "fast-xml-parser";
import { addonFile, repoRoot } from "../tests/e2e/helpers.mjs";
import { keys, runLauncherPty } from "../tests/e2e/pty.mjs";

export const PICTURE = path.join(repoRoot, "docs", "demo.svg");
export const REDRAW_COMMAND = "node scripts/demo-picture.mjs";

const COLUMNS = 116;
const ROWS = 40;

// Each answer is sent once its question is on the screen.
const SESSION = [
  { expect: "Project name" }, "my-app\r",
  { expect: "Identifier" }, "com.example.my-app\r",
  { expect: "language" }, keys.enter,
  { expect: "package manager" }, keys.down, keys.down, keys.enter,
  { expect: "UI template" }, "r", keys.enter,
  { expect: "UI flavor" }, keys.enter,
];

// The sixteen colours of a dark terminal theme, then the default ones.
const PALETTE = [
  "#3b4252", "#e06c75", "#98c379", "#e5c07b", "#61afef", "#c678dd", "#56b6c2", "#d7dae0",
  "#5c6370", "#ef8891", "#a9d68f", "#f0d197", "#7cc0f5", "#d49be6", "#6fcad5", "#ffffff",
];
const BACKGROUND = "#1e2127";
const FOREGROUND = "#d7dae0";

// One cell of the grid, in pixels, and the margin around it.
const CELL = { width: 8.4, height: 17, font: 14 };
const MARGIN = 16;

// The bytes the launcher wrote to its terminal in the session.
function recordSession() {
  const cwd = fs.mkdtempSync(path.join(os.tmpdir(), "kavri-demo-"));
  const empty = fs.mkdtempSync(path.join(os.tmpdir(), "kavri-demo-home-"));
  try {
    const env = { PATH: empty, HOME: empty, TERM: "xterm-256color", LANG: "C.UTF-8", CREATE_KAVRI_APP_ADDON: addonFile };
    const result = runLauncherPty([], SESSION, { cwd, env, rows: ROWS, cols: COLUMNS });
    if (result.error || result.status !== 0) {
      throw new Error(`the session did not end well (${result.error ?? `status ${result.status}`}):\n${result.screen}`);
    }
    return result.screen;
  } finally {
    fs.rmSync(cwd, { recursive: true, force: true });
    fs.rmSync(empty, { recursive: true, force: true });
  }
}

async function emulate(bytes) {
  const terminal = new xterm.Terminal({ cols: COLUMNS, rows: ROWS, allowProposedApi: true });
  await new Promise((resolve) => terminal.write(bytes, resolve));
  return terminal;
}

// The classes of a cell's look: a colour ("c3"), bold ("b"), dim ("d").
function classesOf(cell) {
  const classes = [];
  if (cell.isFgPalette() && cell.getFgColor() < 16) classes.push(`c${cell.getFgColor()}`);
  if (cell.isBold()) classes.push("b");
  if (cell.isDim()) classes.push("d");
  return classes.join(" ");
}

// Each row as runs of cells that look alike, with the column each starts at;
// blank runs are left out, as every run is placed by its column.
function rowsOf(terminal) {
  const buffer = terminal.buffer.active;
  const rows = [];
  for (let y = 0; y < buffer.length; y++) {
    const line = buffer.getLine(y);
    const runs = [];
    for (let x = 0; x < COLUMNS; x++) {
      const cell = line.getCell(x);
      if (cell.getWidth() === 0) continue;
      const look = classesOf(cell);
      const text = cell.getChars() || " ";
      const last = runs.at(-1);
      if (last && last.look === look && last.end === x) {
        last.text += text;
        last.end = x + cell.getWidth();
      } else {
        runs.push({ look, text, start: x, end: x + cell.getWidth() });
      }
    }
    rows.push(runs.filter((run) => run.text.trim() !== "").map(trimmed));
  }
  while (rows.length && rows.at(-1).length === 0) rows.pop();
  return rows;
}

// A run without its blanks at either end, which take one cell each.
function trimmed(run) {
  const text = run.text.trim();
  const start = run.start + run.text.length - run.text.trimStart().length;
  const end = run.end - (run.text.length - run.text.trimEnd().length);
  return { ...run, text, start, end };
}

const px = (value) => Number(value.toFixed(2));

function svgOf(rows) {
  const width = px(2 * MARGIN + COLUMNS * CELL.width);
  const height = px(2 * MARGIN + rows.length * CELL.height);
  const colours = PALETTE.map((colour, index) => `.c${index}{fill:${colour}}`).join("");
  const style = `text{font:${CELL.font}px ui-monospace,SFMono-Regular,Menlo,Consolas,"DejaVu Sans Mono",monospace;` +
    `fill:${FOREGROUND};white-space:pre}${colours}.b{font-weight:bold}.d{opacity:.6}`;
  const lines = rows.map((runs, y) => ({
    "@_y": px(MARGIN + y * CELL.height + CELL.font),
    tspan: runs.map((run) => ({
      "@_x": px(MARGIN + run.start * CELL.width),
      // The font's own widths are overruled: every run fills its cells, so
      // the table's bars line up in any monospace font.
      "@_textLength": px((run.end - run.start) * CELL.width),
      "@_lengthAdjust": "spacingAndGlyphs",
      ...(run.look ? { "@_class": run.look } : {}),
      "#text": run.text,
    })),
  }));
  const document = {
    svg: {
      "@_xmlns": "http://www.w3.org/2000/svg",
      "@_width": width,
      "@_height": height,
      "@_viewBox": `0 0 ${width} ${height}`,
      "@_xml:space": "preserve",
      title: "create-kavri-app asking for a project and reporting what it wrote",
      style,
      rect: { "@_width": "100%", "@_height": "100%", "@_rx": 8, "@_fill": BACKGROUND },
      text: lines.filter((line) => line.tspan.length),
    },
  };
  const builder = new XMLBuilder({ ignoreAttributes: false, attributeNamePrefix: "@_", format: true, indentBy: " " });
  return builder.build(document);
}

// The picture that today's prompts draw.
export async function drawPicture() {
  const terminal = await emulate(recordSession());
  const svg = svgOf(rowsOf(terminal));
  terminal.dispose();
  return svg;
}

async function main() {
  const svg = await drawPicture();
  if (process.argv[2] === "--check") {
    const committed = fs.existsSync(PICTURE) ? fs.readFileSync(PICTURE, "utf8") : "";
    if (committed !== svg) {
      console.error(`${path.relative(repoRoot, PICTURE)} is not what the prompts draw today: run \`${REDRAW_COMMAND}\` and commit it`);
      process.exit(1);
    }
    return;
  }
  fs.mkdirSync(path.dirname(PICTURE), { recursive: true });
  fs.writeFileSync(PICTURE, svg);
  console.log(`wrote ${path.relative(process.cwd(), PICTURE)}`);
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) await main();
