// Each prebuilt file of scripts/prebuild.js's table, read with readelf: a
// glibc file loads on glibc 2.17 and newer (no symbol version above that), a
// musl file takes no versioned symbol; each needs only its C library, exports
// one symbol, is built for the architecture its folder names, and the
// release packed from them holds one package per file and stays within its
// budget.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const { TARGETS } = createRequire(import.meta.url)(path.join(repoRoot, "scripts", "prebuild.js"));

const GLIBC_FLOOR = [2, 17];
const MACHINES = { x64: "Advanced Micro Devices X86-64", arm64: "AArch64", arm: "ARM" };
const TARBALL_BUDGET = 6 * 1024 * 1024;
// The main package holds no addon and no sources: what every install downloads.
const MAIN_BUDGET = 40 * 1000;
// A platform package is the rest of what an install downloads.
const PLATFORM_BUDGET = 350 * 1000;

function readelf(args, file) {
  return execFileSync("readelf", ["-W", ...args, file], { encoding: "utf8" });
}

// The rows of .dynsym: binding, section ("UND" when taken from elsewhere),
// name, and the version that readelf appends after "@".
function dynamicSymbols(file) {
  return readelf(["--dyn-syms"], file)
    .split("\n")
    .map((line) => line.trim().split(/\s+/))
    .filter((fields) => /^\d+:$/.test(fields[0]) && fields[7])
    .map(([, , , type, bind, , section, symbol]) => {
      const [name, version] = symbol.split(/@+/);
      return { type, bind, section, name, version };
    });
}

function compareVersions(a, b) {
  for (let i = 0; i < Math.max(a.length, b.length); ++i) {
    if ((a[i] ?? 0) !== (b[i] ?? 0)) return (a[i] ?? 0) - (b[i] ?? 0);
  }
  return 0;
}

// glibc versions its symbols, so each import says the glibc it needs.
function glibcSymbolTests(tag, file) {
  test(`${tag}: nothing above GLIBC_${GLIBC_FLOOR.join(".")}, and no other versioned library`, () => {
    const versions = [...new Set(dynamicSymbols(file).map((symbol) => symbol.version).filter(Boolean))];
    assert.deepEqual(versions.filter((version) => !/^GLIBC_\d+(\.\d+)*$/.test(version)), []);
    const above = versions.filter((version) => compareVersions(version.slice(6).split(".").map(Number), GLIBC_FLOOR) > 0);
    assert.deepEqual(above, []);
  });

  // An unversioned C library function would be one the floor's glibc lacks,
  // left for the loader to find (or not) at run time.
  test(`${tag}: the only unversioned imports are N-API's, which the host process provides`, () => {
    const unversioned = dynamicSymbols(file)
      .filter((symbol) => symbol.section === "UND" && !symbol.version && symbol.bind !== "WEAK")
      .map((symbol) => symbol.name);
    assert.deepEqual(unversioned.filter((name) => !/^(napi|node_api)_/.test(name)), []);
  });
}

// musl versions no symbol, so a versioned import could only be glibc's.
function muslSymbolTests(tag, file) {
  test(`${tag}: no symbol version at all`, () => {
    assert.deepEqual(dynamicSymbols(file).filter((symbol) => symbol.version), []);
  });
}

// Each C library by zig's name for it: the library a file must need, the
// ones it may need (glibc before 2.34 kept parts apart from libc.so.6; musl
// is one file), and what its symbols must show.
const C_LIBRARIES = {
  gnu: {
    main: "libc.so.6",
    parts: /^(libc\.so\.6|libpthread\.so\.0|libdl\.so\.2|libm\.so\.6|ld-linux[-\w.]*\.so\.\d+)$/,
    symbolTests: glibcSymbolTests,
  },
  musl: { main: "libc.so", parts: /^libc\.so$/, symbolTests: muslSymbolTests },
};

// What a 32-bit Arm file must say of itself: the hard-float calling
// convention in its header flags (Debian's armhf), and in its build
// attributes, as readelf -A shows them, ARMv7 and no NEON, which Debian's
// armhf does not require.
const ARM_ATTRIBUTES = { Tag_CPU_arch: "v7", Tag_Advanced_SIMD_arch: undefined };

for (const target of TARGETS.filter((row) => row.tag.startsWith("linux-"))) {
  const file = path.join(repoRoot, "prebuilds", target.tag, "create_kavri_app.node");
  // zig's ABI names the float convention after the C library (gnueabihf).
  const cLibrary = C_LIBRARIES[/^(gnu|musl)/.exec(target.zigTarget.split("-")[2])[1]];

  test(`${target.tag}: built for ${target.tag.split("-")[1]}`, () => {
    assert.ok(fs.existsSync(file), `${file} is missing: run npm run prebuild`);
    const machine = /Machine:\s+(.*)/.exec(readelf(["-h"], file))[1].trim();
    assert.equal(machine, MACHINES[target.tag.split("-")[1]]);
  });

  cLibrary.symbolTests(target.tag, file);

  test(`${target.tag}: needs only the C library`, () => {
    const needed = [...readelf(["-d"], file).matchAll(/\(NEEDED\)\s+Shared library: \[(.+)\]/g)].map((match) => match[1]);
    assert.ok(needed.includes(cLibrary.main), needed.join(", "));
    assert.deepEqual(needed.filter((name) => !cLibrary.parts.test(name)), []);
  });

  if (target.tag.split("-")[1] === "arm") {
    test(`${target.tag}: ARMv7 with the hard-float calling convention, no NEON`, () => {
      const attributes = Object.fromEntries(
        [...readelf(["-A"], file).matchAll(/^\s*(Tag_\w+): (.*)$/gm)].map(([, tag, value]) => [tag, value.trim()]),
      );
      assert.deepEqual(Object.fromEntries(Object.keys(ARM_ATTRIBUTES).map((tag) => [tag, attributes[tag]])), ARM_ATTRIBUTES);
      assert.match(/Flags:\s+(.*)/.exec(readelf(["-h"], file))[1], /\bhard-float ABI\b/);
    });
  }

  test(`${target.tag}: exports napi_register_module_v1 alone`, () => {
    const exported = dynamicSymbols(file)
      .filter((symbol) => symbol.section !== "UND" && symbol.bind !== "LOCAL")
      .map((symbol) => symbol.name);
    assert.deepEqual(exported, ["napi_register_module_v1"]);
  });
}

// The C++ runtime's demangler is left out of every file (the addon links
// src/host/terminate_names.cpp in its place); its tables of names would show,
// "decltype(auto)" among them.
for (const { tag } of TARGETS) {
  test(`${tag}: carries no demangler`, () => {
    const bytes = fs.readFileSync(path.join(repoRoot, "prebuilds", tag, "create_kavri_app.node"));
    assert.equal(bytes.indexOf("decltype(auto)"), -1);
  });
}

// The release as scripts/pack.js makes it from these files: one package per
// row holding only its file, with the fields that make a package manager
// fetch only the one that fits and the version of the main package, which
// lists them all, holds no prebuilt file and records each file's size; and
// the offline tarball holds every file within the budget.
test("the release packs one package per prebuilt file, in lock-step and within budget, and an offline tarball within budget", () => {
  const loader = createRequire(import.meta.url)(path.join(repoRoot, "bin", "addon-loader.js"));
  const { version } = JSON.parse(fs.readFileSync(path.join(repoRoot, "package.json"), "utf8"));
  const dist = fs.mkdtempSync(path.join(os.tmpdir(), "kavri-release-"));
  execFileSync(process.execPath, [path.join(repoRoot, "scripts", "pack.js"), dist], { stdio: "ignore" });
  const listing = (tarball) => execFileSync("tar", ["-tzf", path.join(dist, tarball)], { encoding: "utf8", maxBuffer: 1 << 26 }).split("\n").filter(Boolean);
  const manifest = (tarball) => JSON.parse(execFileSync("tar", ["-xzOf", path.join(dist, tarball), "package/package.json"], { encoding: "utf8" }));
  const records = JSON.parse(fs.readFileSync(path.join(repoRoot, "prebuilds", "files.json"), "utf8"));

  for (const { tag } of TARGETS) {
    const name = loader.packageName(tag);
    const tarball = `${name}-${version}.tgz`;
    assert.deepEqual(listing(tarball).sort(), ["package/LICENSE", "package/create_kavri_app.node", "package/package.json"], tag);
    assert.ok(fs.statSync(path.join(dist, tarball)).size <= PLATFORM_BUDGET, `${tag}: ${fs.statSync(path.join(dist, tarball)).size} bytes`);
    const { os: platform, cpu, libc } = loader.targetOf(tag);
    const fields = manifest(tarball);
    assert.deepEqual(
      { name: fields.name, version: fields.version, os: fields.os, cpu: fields.cpu, libc: fields.libc },
      { name, version, os: [platform], cpu: [cpu], libc: libc && [libc] },
      tag,
    );
    const file = path.join(repoRoot, "prebuilds", tag, "create_kavri_app.node");
    assert.equal(records[tag].size, fs.statSync(file).size, tag);
  }
  const main = `create-kavri-app-${version}.tgz`;
  assert.deepEqual(manifest(main).optionalDependencies, Object.fromEntries(TARGETS.map(({ tag }) => [loader.packageName(tag), version])));
  assert.equal(manifest(main).dependencies, undefined);
  assert.equal(manifest(main).scripts, undefined);
  assert.deepEqual(listing(main).filter((file) => file.startsWith("package/prebuilds/")), ["package/prebuilds/files.json"]);
  // The sources of a build from source are one archive, not hundreds of
  // files, in a package of their own that only a build fetches, and in the
  // offline tarball. The main package holds the launcher, the loader (its
  // failure texts apart), the install script, the records, and the package
  // page's README and picture, and the licence.
  assert.deepEqual(listing(main).sort(), [
    "package/LICENSE", "package/README.md", "package/bin/addon-failure.js", "package/bin/addon-loader.js", "package/bin/create-kavri-app.js",
    "package/bin/elf-file.js", "package/docs/demo.svg", "package/package.json", "package/prebuilds/files.json", "package/scripts/install.js",
  ]);
  assert.ok(fs.statSync(path.join(dist, main)).size <= MAIN_BUDGET, `${fs.statSync(path.join(dist, main)).size} bytes`);
  const source = `create-kavri-app-source-${version}.tgz`;
  assert.deepEqual(listing(source).sort(), ["package/LICENSE", "package/package.json", "package/sources.tar.gz"]);
  assert.equal(manifest(source).version, version);
  const offline = `create-kavri-app-${version}-offline.tgz`;
  assert.ok(listing(offline).includes("package/sources.tar.gz"));
  for (const { tag } of TARGETS) assert.ok(listing(offline).includes(`package/prebuilds/${tag}/create_kavri_app.node`), tag);
  assert.equal(manifest(offline).optionalDependencies, undefined);
  assert.ok(fs.statSync(path.join(dist, offline)).size < TARBALL_BUDGET, `${fs.statSync(path.join(dist, offline)).size} bytes`);
  fs.rmSync(dist, { recursive: true, force: true });
});
