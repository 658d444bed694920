// What each published package carries beside its code: the licence that its
// manifest names, and for the main package the README as the package page
// shows it, with its picture of a run at an address that works there; and
// the release as a whole, packed from stand-ins for the prebuilt files.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { cleanEnv, listFiles, repoRoot, tempDir } from "../e2e/helpers.mjs";

const require = createRequire(import.meta.url);
const { stageMain, stagePlatform, stageSources, pictureAddress, ustar } = require(path.join(repoRoot, "scripts", "pack.js"));
const { TARGETS, sha256 } = require(path.join(repoRoot, "scripts", "prebuild.js"));
const { SOURCES, SOURCES_RECORD, SOURCE_PACKAGE } = require(path.join(repoRoot, "scripts", "install.js"));
const { FILE, RECORDS, packageName, targetOf } = require(path.join(repoRoot, "bin", "addon-loader.js"));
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

// The whole release packed in a copy of the checkout, with a stand-in for
// each prebuilt file: each platform package holds its file and the fields a
// package manager chooses it by; the main package holds the launcher and
// records the sha256 of the very sources published beside it; the offline
// tarball holds every file and the sources. And a file that is not what its
// record says is refused before anything is packed.
const CHECKOUT = ["bin", "scripts", "src", "templates", "tools", "cmake", "docs", "CMakeLists.txt", "package.json", "README.md", "LICENSE"];
const standIn = (tag) => `the ${tag} addon\n`;

function checkout() {
  const dir = tempDir("kavri-checkout-");
  for (const entry of CHECKOUT) fs.cpSync(path.join(repoRoot, entry), path.join(dir, entry), { recursive: true });
  const records = {};
  for (const { tag } of TARGETS) {
    const file = path.join(dir, "prebuilds", tag, FILE);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, standIn(tag));
    records[tag] = { size: Buffer.byteLength(standIn(tag)), sha256: sha256(file) };
  }
  fs.writeFileSync(path.join(dir, RECORDS), JSON.stringify(records));
  return dir;
}

function pack(dir) {
  const dist = path.join(dir, "dist");
  const result = spawnSync(process.execPath, [path.join(dir, "scripts", "pack.js"), dist], { cwd: dir, env: cleanEnv(), encoding: "utf8" });
  return { status: result.status, stderr: result.stderr, dist };
}

// A tarball unpacked: its files by path under package/.
function unpacked(tarball) {
  const into = tempDir("kavri-unpacked-");
  execFileSync("tar", ["-xzf", tarball, "-C", into]);
  const files = listFiles(path.join(into, "package"));
  return { files: files.sort(), read: (file) => fs.readFileSync(path.join(into, "package", file)) };
}

test("the release holds one package per prebuilt file, a main package that records its sources, and an offline tarball", () => {
  const dir = checkout();
  const { status, stderr, dist } = pack(dir);
  assert.equal(status, 0, stderr);
  const { version, bin, engines } = manifest;
  const manifestOf = (tarball) => JSON.parse(tarball.read("package.json"));
  for (const { tag } of TARGETS) {
    const platform = unpacked(path.join(dist, `${packageName(tag)}-${version}.tgz`));
    assert.deepEqual(platform.files, ["LICENSE", FILE, "package.json"].sort(), tag);
    assert.equal(platform.read(FILE).toString(), standIn(tag), tag);
    const { os: system, cpu, libc } = targetOf(tag);
    const { name, os, cpu: cpus, libc: libcs, files, preferUnplugged } = manifestOf(platform);
    assert.deepEqual(
      { name, version: manifestOf(platform).version, os, cpu: cpus, libc: libcs, files, preferUnplugged },
      { name: packageName(tag), version, os: [system], cpu: [cpu], libc: libc && [libc], files: [FILE, "LICENSE"], preferUnplugged: true },
      tag,
    );
  }

  const sources = unpacked(path.join(dist, `${SOURCE_PACKAGE}-${version}.tgz`));
  assert.deepEqual(sources.files, ["LICENSE", SOURCES, "package.json"].sort());
  const archive = sources.read(SOURCES);
  const archived = execFileSync("tar", ["-tz"], { input: archive, encoding: "utf8", maxBuffer: 1 << 26 }).split("\n").filter(Boolean);
  const built = ["CMakeLists.txt", "cmake/compiler_floor.cmake", ...["src", "tools", "templates"].flatMap((folder) => listFiles(path.join(dir, folder)).map((file) => `${folder}/${file}`))];
  assert.deepEqual(archived.sort(), built.sort());

  const main = unpacked(path.join(dist, `create-kavri-app-${version}.tgz`));
  assert.deepEqual(main.files, [
    "LICENSE", "README.md", "bin/addon-failure.js", "bin/addon-loader.js", "bin/create-kavri-app.js", "bin/elf-file.js", "docs/demo.svg",
    "package.json", RECORDS, "scripts/install.js",
  ].sort());
  const published = manifestOf(main);
  assert.deepEqual([published.name, published.version, published.bin, published.engines], ["create-kavri-app", version, bin, engines]);
  assert.deepEqual(published.optionalDependencies, Object.fromEntries(TARGETS.map(({ tag }) => [packageName(tag), version])));
  assert.deepEqual(published[SOURCES_RECORD], { sha256: crypto.createHash("sha256").update(archive).digest("hex") });
  assert.deepEqual([published.scripts, published.devDependencies, published.dependencies], [undefined, undefined, undefined]);

  const offline = unpacked(path.join(dist, `create-kavri-app-${version}-offline.tgz`));
  assert.deepEqual(offline.files, [...main.files, SOURCES, ...TARGETS.map(({ tag }) => `prebuilds/${tag}/${FILE}`)].sort());
  for (const { tag } of TARGETS) assert.equal(offline.read(`prebuilds/${tag}/${FILE}`).toString(), standIn(tag), tag);
  assert.ok(offline.read(SOURCES).equals(archive));
  const { optionalDependencies, [SOURCES_RECORD]: record } = manifestOf(offline);
  assert.deepEqual([optionalDependencies, record], [undefined, published[SOURCES_RECORD]]);
});

test("a prebuilt file that is missing or not what its record says is refused, and nothing is packed", () => {
  const tag = TARGETS.at(-1).tag;
  const relative = `prebuilds/${tag}/${FILE}`;
  const cases = [
    ["missing", (file) => fs.rmSync(file), "is missing"],
    ["one byte changed", (file) => fs.writeFileSync(file, standIn(tag).replace("addon", "addoN")), `does not match its record in ${RECORDS}`],
    ["one byte longer", (file) => fs.appendFileSync(file, "\n"), `does not match its record in ${RECORDS}`],
    ["not recorded", (file, records) => delete records[tag], `does not match its record in ${RECORDS}`],
  ];
  for (const [name, damage, problem] of cases) {
    const dir = checkout();
    const records = JSON.parse(fs.readFileSync(path.join(dir, RECORDS), "utf8"));
    damage(path.join(dir, relative), records);
    fs.writeFileSync(path.join(dir, RECORDS), JSON.stringify(records));
    const { status, stderr, dist } = pack(dir);
    assert.deepEqual([status, stderr], [1, `pack: ${relative} ${problem}; run \`npm run prebuild\` first\n`], name);
    assert.deepEqual(fs.existsSync(dist) ? fs.readdirSync(dist) : [], [], name);
  }
});

// The sources archive is read by tar and by the build command's own reader,
// which stops at the first empty block: a file must take exactly the blocks
// its size needs, whatever its size is, an empty one too.
test("the sources archive holds each file with its bytes, of any size, as tar reads it", () => {
  const entries = [0, 1, 511, 512, 513, 1024].map((size) => [`dir/size-${size}`, Buffer.alloc(size, size % 251)]);
  const archive = ustar(entries);
  assert.equal(archive.length % 512, 0);
  const into = tempDir("kavri-ustar-");
  execFileSync("tar", ["-x", "-C", into], { input: archive });
  assert.deepEqual(listFiles(into).sort(), entries.map(([name]) => name).sort());
  for (const [name, bytes] of entries) assert.ok(fs.readFileSync(path.join(into, name)).equals(bytes), name);
});
