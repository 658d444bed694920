// Each Windows file in prebuilds/win32-*/, read with LLVM's COFF tools: the
// win32-x64 one also runs under Wine (scripts/test-windows), the win32-arm64
// one runs nowhere here, so what its header and tables say is all that is
// checked of it: a PE32+ DLL for the machine its folder names, importing
// N-API from node.exe and otherwise only the system DLLs that the win32-x64
// file imports (which Wine shows to work), and exporting
// napi_register_module_v1 alone.
//
// Debian's `llvm` package has llvm-readobj; a versioned name (llvm-readobj-16) does too.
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
const fileOf = (tag) => path.join(prebuilds, tag, "create_kavri_app.node");

const MACHINES = { x64: "IMAGE_FILE_MACHINE_AMD64", arm64: "IMAGE_FILE_MACHINE_ARM64" };
// The file that runs under Wine, whose imports the others may take.
const REFERENCE = "win32-x64";
const HOST = "node.exe";

const readobj = [null, 20, 19, 18, 17, 16, 15, 14]
  .map((version) => (version ? `llvm-readobj-${version}` : "llvm-readobj"))
  .find((tool) => spawnSync(tool, ["--version"], { stdio: "ignore" }).status === 0);

function read(file, options) {
  return execFileSync(readobj, [...options, file], { encoding: "utf8", maxBuffer: 1 << 26 });
}

// The DLLs a file imports, in its order.
function importedLibraries(file) {
  return [...read(file, ["--coff-imports"]).matchAll(/^\s*Name: (\S+)$/gm)].map(([, name]) => name);
}

// The symbols a file imports from one DLL.
function importsFrom(file, library) {
  const blocks = read(file, ["--coff-imports"]).split(/^Import \{$/m);
  const block = blocks.find((text) => new RegExp(`^\\s*Name: ${library.replace(/\./g, "\\.")}$`, "m").test(text)) ?? "";
  return [...block.matchAll(/^\s*Symbol: (\S+)/gm)].map(([, name]) => name);
}

const rows = TARGETS.filter((row) => row.tag.startsWith("win32-"));
const folders = fs.existsSync(prebuilds) ? fs.readdirSync(prebuilds).filter((name) => name.startsWith("win32-")) : [];

test("every win32 folder of prebuilds/ is a row of the prebuild table", () => {
  assert.deepEqual(folders.filter((tag) => !rows.some((row) => row.tag === tag)), []);
});

for (const row of rows) {
  const file = fileOf(row.tag);
  const arch = row.tag.split("-")[1];
  const skip = !fs.existsSync(file) || !fs.existsSync(fileOf(REFERENCE))
    ? `${path.relative(repoRoot, file)} or the ${REFERENCE} file is absent: run npm run prebuild`
    : !readobj && "llvm-readobj not found: apt-get install llvm";

  test(`${row.tag}: a PE32+ DLL for ${MACHINES[arch]}`, { skip }, () => {
    const headers = read(file, ["--file-headers"]);
    assert.equal(/^\s*Machine: (\S+)/m.exec(headers)?.[1], MACHINES[arch]);
    assert.equal(/^\s*Magic: (\S+)/m.exec(headers)?.[1], "0x20B");
    assert.match(headers, /IMAGE_FILE_DLL/);
  });

  test(`${row.tag}: N-API from ${HOST}, and no DLL that the ${REFERENCE} file does not import`, { skip }, () => {
    const libraries = importedLibraries(file);
    assert.ok(libraries.includes(HOST), libraries.join(", "));
    assert.ok(importsFrom(file, HOST).every((name) => /^(napi|node_api)_/.test(name)), importsFrom(file, HOST).join(", "));
    const known = new Set(importedLibraries(fileOf(REFERENCE)).map((name) => name.toLowerCase()));
    assert.deepEqual(libraries.filter((name) => !known.has(name.toLowerCase())), []);
  });

  test(`${row.tag}: exports napi_register_module_v1 alone`, { skip }, () => {
    const exported = [...read(file, ["--coff-exports"]).matchAll(/^\s*Name: (\S+)$/gm)].map(([, name]) => name);
    assert.deepEqual(exported, ["napi_register_module_v1"]);
  });
}
