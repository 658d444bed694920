// Each macOS file in prebuilds/darwin-*/, read with LLVM's Mach-O tools,
// since no Mac runs these tests: a 64-bit Mach-O bundle (or dylib) for the
// architecture its folder names, loadable on the oldest macOS its row of
// scripts/prebuild.js names, linking libSystem alone (the C++ runtime is in
// the file), exporting napi_register_module_v1 alone, and taking N-API from
// whichever process loads it (flat-namespace lookups).
//
// Debian's `llvm` package has the tools; versioned names (llvm-nm-16) do too.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const { TARGETS } = createRequire(import.meta.url)(path.join(repoRoot, "scripts", "prebuild.js"));
const prebuilds = path.join(repoRoot, "prebuilds");

const CPU_TYPES = { x64: "X86_64", arm64: "ARM64" };
const FILE_TYPES = ["BUNDLE", "DYLIB"];
const SYSTEM_LIBRARY = "/usr/lib/libSystem.B.dylib";
const EXPORT = "_napi_register_module_v1";

function findTool(name) {
  for (const candidate of [name, ...[20, 19, 18, 17, 16, 15, 14].map((version) => `${name}-${version}`)]) {
    if (spawnSync(candidate, ["--version"], { stdio: "ignore" }).status === 0) return candidate;
  }
  return undefined;
}

const tools = { objdump: findTool("llvm-objdump"), nm: findTool("llvm-nm") };
const missingTools = Object.entries(tools).filter(([, tool]) => !tool).map(([name]) => `llvm-${name}`);

function run(tool, args) {
  return execFileSync(tool, args, { encoding: "utf8", maxBuffer: 1 << 26 });
}

// Load commands as { cmd, fields }, from llvm-objdump's listing of them.
function loadCommands(file) {
  const commands = [];
  for (const line of run(tools.objdump, ["--macho", "--private-headers", file]).split("\n")) {
    if (/^Load command \d+/.test(line)) {
      commands.push({ cmd: undefined, fields: {} });
      continue;
    }
    const match = /^\s*(\w+) (.*)$/.exec(line);
    if (!match || !commands.length) continue;
    const current = commands[commands.length - 1];
    if (match[1] === "cmd") current.cmd = match[2].trim();
    else current.fields[match[1]] ??= match[2].trim();
  }
  return commands;
}

function machHeader(file) {
  const lines = run(tools.objdump, ["--macho", "--private-header", file]).split("\n");
  const at = lines.findIndex((line) => /^\s*magic\s+cputype/.test(line));
  const [magic, cputype, , , filetype] = lines[at + 1].trim().split(/\s+/);
  return { magic, cputype, filetype };
}

function versionParts(text) {
  return text.split(".").map(Number);
}

function atMost(version, limit) {
  for (let i = 0; i < Math.max(version.length, limit.length); ++i) {
    if ((version[i] ?? 0) !== (limit[i] ?? 0)) return (version[i] ?? 0) < (limit[i] ?? 0);
  }
  return true;
}

const rows = TARGETS.filter((row) => row.tag.startsWith("darwin-"));
const folders = fs.existsSync(prebuilds)
  ? fs.readdirSync(prebuilds).filter((name) => name.startsWith("darwin-"))
  : [];

test("every darwin folder of prebuilds/ is a row of the prebuild table", () => {
  assert.deepEqual(folders.filter((tag) => !rows.some((row) => row.tag === tag)), []);
});

for (const row of rows) {
  const arch = row.tag.split("-")[1];
  const file = path.join(prebuilds, row.tag, "create_kavri_app.node");
  const skip = !fs.existsSync(file)
    ? `${path.relative(repoRoot, file)} is absent: run npm run prebuild`
    : missingTools.length
      ? `${missingTools.join(" and ")} not found: apt-get install llvm`
      : false;

  test(`${row.tag}: a 64-bit Mach-O bundle or dylib for ${CPU_TYPES[arch]}`, { skip }, () => {
    const header = machHeader(file);
    assert.equal(header.magic, "MH_MAGIC_64");
    assert.equal(header.cputype, CPU_TYPES[arch]);
    assert.ok(FILE_TYPES.includes(header.filetype), `file type ${header.filetype}`);
  });

  test(`${row.tag}: loads on macOS ${row.zigTarget.split(".").slice(1).join(".")}`, { skip }, () => {
    const floor = versionParts(row.zigTarget.split(".").slice(1).join("."));
    const commands = loadCommands(file);
    const build = commands.find((command) => command.cmd === "LC_BUILD_VERSION");
    const legacy = commands.find((command) => command.cmd === "LC_VERSION_MIN_MACOSX");
    const minimum = build ? build.fields.minos : legacy?.fields.version;
    assert.ok(minimum, "no LC_BUILD_VERSION or LC_VERSION_MIN_MACOSX");
    if (build) assert.equal(build.fields.platform, "macos");
    assert.ok(atMost(versionParts(minimum), floor), `needs macOS ${minimum}`);
  });

  test(`${row.tag}: links ${SYSTEM_LIBRARY} alone`, { skip }, () => {
    const libraries = loadCommands(file)
      .filter((command) => /^LC_(LOAD|LOAD_WEAK|REEXPORT|LAZY_LOAD|LOAD_UPWARD)_DYLIB$/.test(command.cmd))
      .map((command) => command.fields.name.replace(/ \(offset \d+\)$/, ""));
    assert.deepEqual(libraries, [SYSTEM_LIBRARY]);
  });

  test(`${row.tag}: exports ${EXPORT.slice(1)} alone`, { skip }, () => {
    const defined = run(tools.nm, ["--extern-only", "--defined-only", "--just-symbol-name", file]).split("\n").filter(Boolean);
    assert.deepEqual(defined, [EXPORT]);
    const trie = run(tools.objdump, ["--macho", "--exports-trie", file])
      .split("\n")
      .map((line) => /^0x[0-9A-Fa-f]+\s+(\S+)/.exec(line.trim())?.[1])
      .filter(Boolean);
    assert.deepEqual(trie, [EXPORT]);
  });

  test(`${row.tag}: N-API is left to the loading process, nothing else`, { skip }, () => {
    const undefinedSymbols = run(tools.nm, ["--undefined-only", "--just-symbol-name", file]).split("\n").filter(Boolean);
    assert.ok(undefinedSymbols.some((name) => name.startsWith("_napi_")), "no N-API imports");
    // Every other import is bound to libSystem; N-API ones are looked up in
    // the flat namespace, where node's own exports are.
    const bindings = run(tools.objdump, ["--macho", "--bind", "--lazy-bind", file])
      .split("\n")
      .map((line) => line.trim().split(/\s+/))
      .filter((fields) => fields.length >= 5 && fields[0].startsWith("__"));
    const byName = new Map();
    for (const fields of bindings) {
      const symbol = fields[fields.length - 1];
      const library = fields.find((field) => field === "flat-namespace" || field === "libSystem");
      byName.set(symbol, library ?? fields.slice(1, -1).join(" "));
    }
    for (const name of undefinedSymbols) {
      if (!byName.has(name)) continue;
      const expected = /^_(napi|node_api)_/.test(name) ? "flat-namespace" : "libSystem";
      assert.equal(byName.get(name), expected, name);
    }
  });
}
