// The layer drawing of docs/architecture.md, held against the code: every #include
// under src/ goes from a folder to one drawn on a lower row, and no folders
// include one another round in a cycle.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { repoRoot } from "./helpers.mjs";

const src = path.join(repoRoot, "src");

// The row of each folder: its line in the drawing, the top line 0.
function drawnRows() {
  const page = fs.readFileSync(path.join(repoRoot, "docs", "architecture.md"), "utf8");
  const drawing = page.split("The layers depend one way, downwards:")[1].split("```")[1];
  const lines = drawing.split("\n").filter((line) => line.trim());
  return new Map(lines.flatMap((line, row) => line.match(/^\s*(?:[a-z]+\/(?:\s+|$))+/)[0].split(/\s+/)
    .filter(Boolean).map((folder) => [folder.slice(0, -1), row])));
}

// Every quoted include, as [file, folder of the file, folder included].
function includes(dir = src) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const file = path.join(dir, entry.name);
    if (entry.isDirectory()) return includes(file);
    if (!/\.(h|cpp)$/.test(entry.name)) return [];
    const relative = path.relative(src, file).split(path.sep).join("/");
    return [...fs.readFileSync(file, "utf8").matchAll(/^#include "([a-z_]+)\//gm)]
      .map(([, to]) => [relative, relative.split("/")[0], to]);
  });
}

// The includes that do not go down the drawing, one line each.
function upward(found, rows) {
  const against = found.filter(([, from, to]) => from !== to && !(rows.get(from) < rows.get(to)));
  return [...new Set(against.map(([file, , to]) => `${file} includes ${to}/`))];
}

test("every include under src/ goes down the layer drawing", () => {
  assert.deepEqual(upward(includes(), drawnRows()), []);
});

test("an include up the drawing, or of a folder it does not show, is caught", () => {
  const rows = drawnRows();
  assert.ok(rows.get("host") < rows.get("lib") && rows.get("sys") < rows.get("utils"));
  const found = [["utils/utf8.cpp", "utils", "sys"], ["lib/scaffolding.cpp", "lib", "host"], ["sys/output.cpp", "sys", "nowhere"]];
  assert.deepEqual(upward(found, rows), ["utils/utf8.cpp includes sys/", "lib/scaffolding.cpp includes host/", "sys/output.cpp includes nowhere/"]);
});

test("the folders under src/ include one another in no cycle", () => {
  const edges = new Map();
  for (const [, from, to] of includes()) if (from !== to) edges.set(from, new Set([...(edges.get(from) ?? []), to]));
  const done = new Set();
  const cycleFrom = (folder, trail) => {
    if (trail.includes(folder)) return [...trail.slice(trail.indexOf(folder)), folder];
    if (done.has(folder)) return null;
    for (const next of edges.get(folder) ?? []) {
      const cycle = cycleFrom(next, [...trail, folder]);
      if (cycle) return cycle;
    }
    done.add(folder);
    return null;
  };
  assert.deepEqual([...edges.keys()].map((folder) => cycleFrom(folder, [])).find(Boolean) ?? [], []);
});
