// The pages a reader moves between: every relative link and picture in
// README.md, CONTRIBUTING.md and docs/ leads to a file that exists and, for
// a #fragment, to a heading that the file has. The fragments that fragments
// are taken to be are those the common Markdown hosts make of a heading.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { repoRoot } from "../e2e/helpers.mjs";

// The pages, but not the fragments waiting in docs/incoming-*.md to be merged.
function pages() {
  const docs = fs.readdirSync(path.join(repoRoot, "docs"))
    .filter((name) => name.endsWith(".md") && !name.startsWith("incoming-"))
    .map((name) => path.join("docs", name));
  return ["README.md", "CONTRIBUTING.md", ...docs];
}

// The text without code, where brackets are not links.
const prose = (text) => text.replace(/^```[^]*?^```/gm, "").replace(/`[^`\n]*`/g, "");

// The fragment of each heading: lower case, without punctuation, blanks as hyphens.
function anchors(text) {
  return new Set([...prose(text).matchAll(/^#{1,6}\s+(.+?)\s*$/gm)]
    .map(([, heading]) => heading.toLowerCase().replace(/[^\p{L}\p{N}\s_-]/gu, "").replace(/\s/g, "-")));
}

// A file's text; a folder reads as empty, and a missing file throws.
function readPage(name) {
  const file = path.join(repoRoot, name);
  return fs.statSync(file).isDirectory() ? "" : fs.readFileSync(file, "utf8");
}

// Every link of `file` that does not resolve, as "file: target (why)".
function brokenLinks(file, read = readPage) {
  const text = read(file);
  const links = [...prose(text).matchAll(/!?\[[^\]]*\]\(([^)\s]+)(?:\s+"[^"]*")?\)/g)].map(([, target]) => target);
  return links.flatMap((target) => {
    if (/^[a-z][a-z0-9+.-]*:/i.test(target)) return [];
    const [place, fragment] = target.split("#");
    const linked = place ? path.posix.normalize(path.posix.join(path.posix.dirname(file), place)) : file;
    let linkedText;
    try {
      linkedText = read(linked);
    } catch {
      return [`${file}: ${target} (no such file)`];
    }
    if (fragment !== undefined && !anchors(linkedText).has(fragment)) return [`${file}: ${target} (no such heading)`];
    return [];
  });
}

test("every relative link and picture in the README, the contributor's guide and docs/ resolves", () => {
  const files = pages();
  assert.ok(files.includes("docs/architecture.md") && files.includes("docs/testing.md"), files.join(", "));
  assert.deepEqual(files.flatMap((file) => brokenLinks(file)), []);
});

test("a link to a missing file or heading is caught, and code and addresses are left alone", () => {
  const pagesByName = {
    "docs/a.md": "# A page\n## Second part\nSee [b](b.md), [gone](gone.md), [part](#second-part), [none](#nowhere),\n" +
      "[b's](b.md#its-heading), ![pic](../pic.svg), [web](https://example.org/x.md) and `[code](missing.md)`.\n",
    "docs/b.md": "# Its heading\n",
  };
  const read = (name) => {
    if (!(name in pagesByName)) throw new Error("absent");
    return pagesByName[name];
  };
  assert.deepEqual(brokenLinks("docs/a.md", read), [
    "docs/a.md: gone.md (no such file)",
    "docs/a.md: #nowhere (no such heading)",
    "docs/a.md: ../pic.svg (no such file)",
  ]);
});
