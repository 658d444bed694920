// Finds and loads the native addon. Candidates are tried in order and the
// first one that loads wins: the prebuilt file for this platform, then the one
// built from source at install time. A file that exists but cannot be loaded
// (another C library, another architecture, a damaged download) only moves the
// search on; when nothing loads, one message says what was tried and why.
"use strict";

const fs = require("node:fs");
const path = require("node:path");

const FILE = "create_kavri_app.node";

// Set by the tests to name exactly the addon under test; no fallback then,
// so a stale file elsewhere can never stand in for it.
const OVERRIDE = "CREATE_KAVRI_APP_ADDON";

function platformTag() {
  return `${process.platform}-${process.arch}`;
}

function addonCandidates(root) {
  return [path.join(root, "prebuilds", platformTag(), FILE), path.join(root, "build", FILE)];
}

// glibc's loader is what the prebuilt Linux files are made for; Node reports
// which C library it runs on.
function isMusl() {
  if (process.platform !== "linux") return false;
  const report = process.report?.getReport?.();
  return Boolean(report && !report.header?.glibcVersionRuntime);
}

function firstLine(error) {
  return String(error && error.message ? error.message : error).split("\n")[0];
}

function tryLoad(file) {
  if (!fs.existsSync(file)) return { reason: "not found" };
  try {
    return { addon: require(file) };
  } catch (error) {
    return { reason: firstLine(error) };
  }
}

function failureMessage(root, tried) {
  const lines = [`create-kavri-app: no native addon could be loaded for ${platformTag()}.`, "Tried:"];
  for (const { file, reason } of tried) lines.push(`  ${path.relative(process.cwd(), file) || file}: ${reason}`);
  if (isMusl()) lines.push("The prebuilt Linux files are made for glibc; on musl (Alpine) build from source.");
  lines.push(
    "To build it from source, run `npm run install` in",
    `  ${root}`,
    "which needs CMake 3.20 or newer and a C++20 compiler.",
  );
  return lines.join("\n") + "\n";
}

// Returns the addon, or writes why none loads and ends the process with 1.
function loadAddon(root, env = process.env) {
  const candidates = env[OVERRIDE] ? [path.resolve(env[OVERRIDE])] : addonCandidates(root);
  const tried = [];
  for (const file of candidates) {
    const { addon, reason } = tryLoad(file);
    if (addon) return addon;
    tried.push({ file, reason });
  }
  process.stderr.write(failureMessage(root, tried));
  process.exit(1);
}

// Where npm put the N-API headers, wherever it hoisted the package to.
function nodeApiHeaders() {
  return path.join(path.dirname(require.resolve("node-api-headers/package.json")), "include");
}

module.exports = { FILE, addonCandidates, loadAddon, nodeApiHeaders, platformTag, tryLoad };
