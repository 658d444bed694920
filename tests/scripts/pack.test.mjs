// What each published package carries beside its code: the licence that its
// manifest names, and for the main package the README as the package page
// shows it, with its picture of a run at an address that works there.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { repoRoot, tempDir } from "../e2e/helpers.mjs";

const { stageMain, stagePlatform, stageSources, pictureAddress } = createRequire(import.meta.url)(
  path.join(repoRoot, "scripts", "pack.js"),
);
const manifest = JSON.parse(fs.readFileSync(path.join(repoRoot, "package.json"), "utf8"));
const license = fs.readFileSync(path.join(repoRoot, "LICENSE"), "utf8");
const scratch = (name) => path.join(tempDir("kavri-pack-"), name);

test("the licence is MIT, as the manifest says, and every package carries it", () => {
  assert.equal(manifest.license, "MIT");
  assert.match(license, /^MIT License\n/);
  const addon = path.join(tempDir("kavri-addon-"), "create_kavri_app.node");
  fs.writeFileSync(addon, "stand-in");
  const packages = [stageMain(scratch("main")), stageSources(scratch("source")), stagePlatform(scratch("linux-x64"), "linux-x64", addon)];
  for (const folder of packages) {
    assert.equal(fs.readFileSync(path.join(folder, "LICENSE"), "utf8"), license, folder);
    const { files } = JSON.parse(fs.readFileSync(path.join(folder, "package.json"), "utf8"));
    // npm adds a LICENSE of its own accord; naming it keeps it in any packer's list.
    assert.ok(files.includes("LICENSE") || folder.endsWith("main"), folder);
  }
});

test("the main package's README shows the picture from where the package itself is served", () => {
  const folder = stageMain(scratch("main"));
  const readme = fs.readFileSync(path.join(folder, "README.md"), "utf8");
  assert.equal(pictureAddress(), `https://cdn.jsdelivr.net/npm/create-kavri-app@${manifest.version}/docs/demo.svg`);
  assert.ok(readme.includes(`](${pictureAddress()})`));
  assert.ok(!readme.includes("](docs/demo.svg)"));
  assert.equal(readme.replaceAll(pictureAddress(), "docs/demo.svg"), fs.readFileSync(path.join(repoRoot, "README.md"), "utf8"));
  assert.ok(fs.readFileSync(path.join(folder, "docs", "demo.svg")).equals(fs.readFileSync(path.join(repoRoot, "docs", "demo.svg"))));
  const published = JSON.parse(fs.readFileSync(path.join(folder, "package.json"), "utf8"));
  assert.deepEqual(published.keywords, manifest.keywords);
  for (const word of ["create", "scaffold", "kavri"]) assert.ok(published.keywords.includes(word), word);
});
