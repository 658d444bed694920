// The loader's fallback, through the real launcher: a package root of its own
// (a copy of bin/ with its own prebuilds/ and build/), started without the
// variable that otherwise names the addon, so the loader searches as it does
// for a user.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { repoRoot, cleanEnv, tempDir, addonFile } from "./helpers.mjs";

const tag = `${process.platform}-${process.arch}`;
const glibc = process.report.getReport().header.glibcVersionRuntime;
const cLibrary = glibc ? `glibc ${glibc}` : "musl";
// What each C library's dlopen says of an empty file.
const EMPTY = glibc ? "file too short" : "Exec format error";
const version = JSON.parse(fs.readFileSync(path.join(repoRoot, "package.json"), "utf8")).version;

// The working addon with another architecture in its ELF header: what a
// prebuilt file for the wrong machine looks like to the dynamic loader.
function foreignAddon() {
  const bytes = fs.readFileSync(addonFile);
  const [machine, arch] = process.arch === "arm64" ? [0x3e, "x64"] : [0xb7, "arm64"];
  bytes.writeUInt16LE(machine, 18);
  return { bytes, arch };
}

function packageRoot({ prebuilt, built }) {
  const root = tempDir("kavri-loader-");
  fs.mkdirSync(path.join(root, "bin"));
  for (const name of ["create-kavri-app.js", "addon-loader.js"]) {
    fs.copyFileSync(path.join(repoRoot, "bin", name), path.join(root, "bin", name));
  }
  const place = (relative, contents) => {
    if (contents === undefined) return;
    fs.mkdirSync(path.dirname(path.join(root, relative)), { recursive: true });
    fs.writeFileSync(path.join(root, relative), contents);
  };
  place(`prebuilds/${tag}/create_kavri_app.node`, prebuilt);
  place("build/create_kavri_app.node", built);
  return root;
}

function launch(root, args, cwd = tempDir(), nodeOptions = []) {
  const env = cleanEnv();
  delete env.CREATE_KAVRI_APP_ADDON;
  const result = spawnSync(process.execPath, [...nodeOptions, path.join(root, "bin", "create-kavri-app.js"), ...args], {
    cwd, env, encoding: "utf8", timeout: 60_000,
  });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

function failure(root, tried, library = cLibrary) {
  return [
    `create-kavri-app: no native addon loads on this machine (${tag}, ${library}).`,
    "Tried:",
    `  ${root}/prebuilds/${tag}/create_kavri_app.node: ${tried[0]}`,
    `  ${root}/build/create_kavri_app.node: ${tried[1]}`,
    ...(library === "musl" ? ["The prebuilt Linux files are made for glibc; on musl (Alpine) the addon is built from source."] : []),
    "To build it from source (CMake 3.20 or newer and a C++20 compiler, e.g. `apt-get install cmake g++`",
    "or `apk add cmake g++ make`), run:",
    `  cd ${root} && npm run install`,
    "",
  ].join("\n");
}

const working = fs.readFileSync(addonFile);

test("a damaged prebuilt file gives way to the build from source", () => {
  const root = packageRoot({ prebuilt: "not an ELF file at all\n", built: working });
  assert.deepEqual(launch(root, ["--version"]), { status: 0, stdout: `${version}\n`, stderr: "" });
});

test("a prebuilt file for another architecture gives way to the build from source", () => {
  const root = packageRoot({ prebuilt: foreignAddon().bytes, built: working });
  const cwd = tempDir();
  const result = launch(root, ["app", "-m", "npm", "-t", "vanilla", "-y"], cwd);
  assert.equal(result.status, 0, result.stderr);
  assert.ok(fs.existsSync(path.join(cwd, "app", "src-kavri", "Cargo.toml")));
});

test("a working prebuilt file is used without any build from source", () => {
  const root = packageRoot({ prebuilt: working });
  assert.deepEqual(launch(root, ["--version"]), { status: 0, stdout: `${version}\n`, stderr: "" });
});

test("when nothing loads, one message names each file with its reason and how to build", () => {
  const { bytes, arch } = foreignAddon();
  const root = packageRoot({ prebuilt: "", built: bytes });
  assert.deepEqual(launch(root, ["--version"]), {
    status: 1,
    stdout: "",
    stderr: failure(root, [EMPTY, `built for ${arch}, not ${process.arch}`]),
  });
});

test("when no addon is there at all, the message says so for each place", () => {
  const root = packageRoot({});
  assert.deepEqual(launch(root, ["--version"]), {
    status: 1,
    stdout: "",
    stderr: failure(root, ["not found", "not found"]),
  });
});

// Node on musl reports no glibc version; a preloaded script makes this Node
// report the same, which is all the loader asks.
test("on musl the message says that the prebuilt files are for glibc", () => {
  const root = packageRoot({ prebuilt: "" });
  const musl = path.join(tempDir(), "musl.cjs");
  fs.writeFileSync(musl, `const real = process.report.getReport.bind(process.report);
process.report.getReport = () => { const report = real(); delete report.header.glibcVersionRuntime; return report; };\n`);
  assert.deepEqual(launch(root, ["--version"], tempDir(), ["--require", musl]), {
    status: 1,
    stdout: "",
    stderr: failure(root, [EMPTY, "not found"], "musl"),
  });
});
