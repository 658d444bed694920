#!/usr/bin/env node
// Packs a release from the files that `npm run prebuild` left in prebuilds/,
// every package at the version of package.json:
//   - one small package per row of the prebuild table, holding only that
//     row's file, with the os, cpu and (Linux) libc fields that make a
//     package manager fetch only the one that fits;
//   - the main package: the launcher, the loader, the recorded sizes and the
//     build command, with those packages as optionalDependencies;
//   - create-kavri-app-source: the sources of a build from source as one
//     archive, which the build command fetches where no prebuilt file fits;
//   - create-kavri-app-<version>-offline.tgz: the main package with every
//     prebuilt file and the sources inside and no optionalDependencies, for
//     an install from that one file with no registry.
//
//   node scripts/pack.js DIR   (`npm run pack:all` builds the files first)
"use strict";

const { execFileSync } = require("node:child_process");
const crypto = require("node:crypto");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const zlib = require("node:zlib");
const { FILE, RECORDS, packageName, targetOf } = require("../bin/addon-loader.js");
const { TARGETS, sha256 } = require("./prebuild.js");
const { SOURCES, SOURCES_RECORD, SOURCE_PACKAGE } = require("./install.js");

const root = path.join(__dirname, "..");
const main = JSON.parse(fs.readFileSync(path.join(root, "package.json"), "utf8"));

// What a published manifest keeps of package.json: the scripts and
// development dependencies are this repository's own.
const PUBLISHED_FIELDS = [
  "name", "version", "description", "keywords", "license", "type", "bin", "engines", "repository", "homepage",
];

// Every package carries the licence its manifest names.
const LICENSE = ["LICENSE", path.join(root, "LICENSE")];

function published(extra) {
  const manifest = Object.fromEntries(PUBLISHED_FIELDS.filter((key) => key in main).map((key) => [key, main[key]]));
  return { ...manifest, ...extra };
}

function platformManifest(tag) {
  const { os: platform, cpu, libc } = targetOf(tag);
  return {
    name: packageName(tag),
    version: main.version,
    description: `The ${tag} native addon of ${main.name}.`,
    license: main.license,
    os: [platform],
    cpu: [cpu],
    ...(libc ? { libc: [libc] } : {}),
    files: [FILE, "LICENSE"],
    // Yarn's Plug'n'Play must leave the file on disk for dlopen.
    preferUnplugged: true,
  };
}

// Every row's file, checked against its record: what is packed is what was
// recorded.
function prebuiltFiles() {
  const list = path.join(root, RECORDS);
  const records = fs.existsSync(list) ? JSON.parse(fs.readFileSync(list, "utf8")) : {};
  const problems = [];
  const files = TARGETS.map(({ tag }) => {
    const file = path.join(root, "prebuilds", tag, FILE);
    const record = records[tag];
    if (!fs.existsSync(file)) problems.push(`${path.relative(root, file)} is missing`);
    else if (!record || record.size !== fs.statSync(file).size || record.sha256 !== sha256(file)) {
      problems.push(`${path.relative(root, file)} does not match its record in ${RECORDS}`);
    }
    return { tag, file };
  });
  if (problems.length) {
    console.error(`pack: ${problems.join("; ")}; run \`npm run prebuild\` first`);
    process.exit(1);
  }
  return files;
}

// The files of the main package, as npm itself chooses them from `files`.
function mainFiles() {
  const [packed] = JSON.parse(
    execFileSync("npm", ["pack", "--dry-run", "--json", "--ignore-scripts"], {
      cwd: root, encoding: "utf8", stdio: ["ignore", "pipe", "inherit"], maxBuffer: 1 << 28,
    }),
  );
  return packed.files.map(({ path: file }) => file).filter((file) => file !== "package.json");
}

function stage(folder, manifest, files) {
  fs.mkdirSync(folder, { recursive: true });
  for (const [relative, source] of files) {
    fs.mkdirSync(path.dirname(path.join(folder, relative)), { recursive: true });
    fs.copyFileSync(source, path.join(folder, relative));
  }
  fs.writeFileSync(path.join(folder, "package.json"), `${JSON.stringify(manifest, null, 2)}\n`);
  return folder;
}

// A ustar archive of regular files, given as [name, bytes]; every path here
// fits the 100-byte name field, and the fixed owner, mode and time make it
// the same on every run.
function ustar(entries) {
  const blocks = [];
  for (const [file, data] of entries) {
    if (Buffer.byteLength(file) > 100) throw new Error(`${file}: a path longer than 100 bytes does not fit the archive`);
    const header = Buffer.alloc(512);
    const field = (offset, length, text) => header.write(text, offset, length, "ascii");
    field(0, 100, file);
    field(100, 8, "0000644\0");
    field(108, 8, "0000000\0");
    field(116, 8, "0000000\0");
    field(124, 12, `${data.length.toString(8).padStart(11, "0")}\0`);
    field(136, 12, "00000000000\0");
    field(148, 8, " ".repeat(8));
    field(156, 1, "0");
    field(257, 8, "ustar\u000000");
    const checksum = header.reduce((sum, byte) => sum + byte, 0);
    field(148, 8, `${checksum.toString(8).padStart(6, "0")}\0 `);
    blocks.push(header, data, Buffer.alloc((512 - (data.length % 512)) % 512));
  }
  return Buffer.concat([...blocks, Buffer.alloc(1024)]);
}

function tarOf(files) {
  return ustar(files.map((file) => [file, fs.readFileSync(path.join(root, file))]));
}

// The launcher's own files stay loose in the main package; the sources of a
// build from source travel as one archive, which a package manager unpacks
// far faster than the hundreds of small files it holds (they were half the
// time of an `npm create`).
const isLoose = (file) =>
  ["bin/", "scripts/", "prebuilds/", "docs/", "README", "LICENSE"].some((prefix) => file.startsWith(prefix));

// The package page shows the README without the repository beside it: its
// picture of a run is addressed where the registry's CDN serves this very
// version of the package, which holds the picture.
const PICTURE = "docs/demo.svg";
const pictureAddress = () => `https://cdn.jsdelivr.net/npm/${main.name}@${main.version}/${PICTURE}`;

function writeReadme(folder) {
  const readme = fs.readFileSync(path.join(root, "README.md"), "utf8");
  fs.writeFileSync(path.join(folder, "README.md"), readme.replaceAll(`](${PICTURE})`, `](${pictureAddress()})`));
}

let sourcesArchive;

// The same bytes each time it is asked for in a run, so that the checksum
// that the main package records is the one of the archive published beside it.
function sourcesBytes() {
  sourcesArchive ??= zlib.gzipSync(tarOf(mainFiles().filter((file) => !isLoose(file))), { level: 9 });
  return sourcesArchive;
}

function writeSources(folder) {
  fs.writeFileSync(path.join(folder, SOURCES), sourcesBytes());
}

// Writes the main package into `folder`, with `extra` files ([path inside,
// source]) and `fields` added to its manifest, and the sources inside when
// `sources` says so.
function stageMain(folder, { extra = [], fields = {}, sources = false } = {}) {
  const loose = mainFiles().filter(isLoose).map((file) => [file, path.join(root, file)]);
  const files = [...main.files.filter(isLoose), ...(sources ? [SOURCES] : []), ...(extra.length ? ["prebuilds/"] : [])];
  // The build from source checks the archive it gets against this before it unpacks a byte.
  const checksum = { [SOURCES_RECORD]: { sha256: crypto.createHash("sha256").update(sourcesBytes()).digest("hex") } };
  stage(folder, published({ ...fields, ...checksum, files }), [...loose, ...extra]);
  writeReadme(folder);
  if (sources) writeSources(folder);
  return folder;
}

function stagePlatform(folder, tag, file) {
  return stage(folder, platformManifest(tag), [[FILE, file], LICENSE]);
}

function stageSources(folder) {
  const manifest = {
    name: SOURCE_PACKAGE,
    version: main.version,
    description: `The sources of ${main.name}, for a build from source where no prebuilt file fits.`,
    license: main.license,
    files: [SOURCES, "LICENSE"],
  };
  stage(folder, manifest, [LICENSE]);
  writeSources(folder);
  return folder;
}

function npmPack(folder, destination) {
  const [packed] = JSON.parse(
    execFileSync("npm", ["pack", "--json", "--ignore-scripts", "--pack-destination", destination], {
      cwd: folder, encoding: "utf8", stdio: ["ignore", "pipe", "inherit"], maxBuffer: 1 << 28,
    }),
  );
  const tarball = path.join(destination, packed.filename);
  // npm compresses for speed, and Node's zlib even at its level 9 leaves a
  // platform file 3% larger than GNU gzip's best: the same tar packed again
  // by gzip -9 is what every user downloads (-n: no name or time in it).
  const tar = zlib.gunzipSync(fs.readFileSync(tarball));
  fs.writeFileSync(tarball, execFileSync("gzip", ["-9", "-n", "-c"], { input: tar, maxBuffer: 1 << 28 }));
  return tarball;
}

function packAll(destination) {
  fs.mkdirSync(destination, { recursive: true });
  const prebuilt = prebuiltFiles();
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "kavri-pack-"));
  try {
    const made = prebuilt.map(({ tag, file }) => npmPack(stagePlatform(path.join(scratch, tag), tag, file), destination));
    const optionalDependencies = Object.fromEntries(prebuilt.map(({ tag }) => [packageName(tag), main.version]));
    made.push(npmPack(stageMain(path.join(scratch, "main"), { fields: { optionalDependencies } }), destination));
    made.push(npmPack(stageSources(path.join(scratch, "source")), destination));
    const inside = prebuilt.map(({ tag, file }) => [`prebuilds/${tag}/${FILE}`, file]);
    const offline = path.join(destination, `${main.name}-${main.version}-offline.tgz`);
    fs.renameSync(npmPack(stageMain(path.join(scratch, "offline"), { extra: inside, sources: true }), scratch), offline);
    made.push(offline);
    for (const file of made) console.log(`${path.relative(process.cwd(), file)} (${fs.statSync(file).size} bytes)`);
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

module.exports = { stageMain, stagePlatform, stageSources, pictureAddress, ustar };

if (require.main === module) {
  if (process.argv.length !== 3) {
    console.error("usage: node scripts/pack.js DIR");
    process.exit(2);
  }
  packAll(path.resolve(process.argv[2]));
}
