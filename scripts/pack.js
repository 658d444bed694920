#!/usr/bin/env node
// Packs a release from the files that `npm run prebuild` left in prebuilds/,
// every package at the version of package.json:
//   - one small package per row of the prebuild table, holding only that
//     row's file, with the os, cpu and (Linux) libc fields that make a
//     package manager fetch only the one that fits;
//   - the main package: the launcher, the loader, the recorded sizes and what
//     a build from source needs, with those packages as optionalDependencies;
//   - create-kavri-app-<version>-offline.tgz: the main package with every
//     prebuilt file inside and no optionalDependencies, for an install from
//     that one file with no registry.
//
//   node scripts/pack.js DIR   (`npm run pack:all` builds the files first)
"use strict";

const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { FILE, RECORDS, packageName, targetOf } = require("../bin/addon-loader.js");
const { TARGETS, sha256 } = require("./prebuild.js");

const root = path.join(__dirname, "..");
const main = JSON.parse(fs.readFileSync(path.join(root, "package.json"), "utf8"));

// What a published manifest keeps of package.json: the scripts and
// development dependencies are this repository's own.
const PUBLISHED_FIELDS = ["name", "version", "description", "license", "type", "bin", "engines", "repository", "homepage"];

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
    files: [FILE],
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

function npmPack(folder, destination) {
  const [packed] = JSON.parse(
    execFileSync("npm", ["pack", "--json", "--ignore-scripts", "--pack-destination", destination], {
      cwd: folder, encoding: "utf8", stdio: ["ignore", "pipe", "inherit"], maxBuffer: 1 << 28,
    }),
  );
  return path.join(destination, packed.filename);
}

function packAll(destination) {
  fs.mkdirSync(destination, { recursive: true });
  const prebuilt = prebuiltFiles();
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "kavri-pack-"));
  try {
    const made = prebuilt.map(({ tag, file }) => npmPack(stage(path.join(scratch, tag), platformManifest(tag), [[FILE, file]]), destination));
    const own = mainFiles().map((file) => [file, path.join(root, file)]);
    const optionalDependencies = Object.fromEntries(prebuilt.map(({ tag }) => [packageName(tag), main.version]));
    made.push(npmPack(stage(path.join(scratch, "main"), published({ optionalDependencies, files: main.files }), own), destination));
    const inside = prebuilt.map(({ tag, file }) => [`prebuilds/${tag}/${FILE}`, file]);
    const offline = path.join(destination, `${main.name}-${main.version}-offline.tgz`);
    fs.renameSync(npmPack(stage(path.join(scratch, "offline"), published({ files: [...main.files, "prebuilds/"] }), [...own, ...inside]), scratch), offline);
    made.push(offline);
    for (const file of made) console.log(`${path.relative(process.cwd(), file)} (${fs.statSync(file).size} bytes)`);
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

if (process.argv.length !== 3) {
  console.error("usage: node scripts/pack.js DIR");
  process.exit(2);
}
packAll(path.resolve(process.argv[2]));
