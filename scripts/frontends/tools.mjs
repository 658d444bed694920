// What the check needs beyond Node's standard library, kept in a cache folder
// of its own between runs (entries made whole or not at all, see
// ../cache-entry.js): playwright-core (which drives an installed browser
// and never downloads one), semver, and the newer Node.js runtimes that some
// projects' packages ask for. Chromium itself is the machine's.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { capture, run, failureText } from "./processes.mjs";
import { cacheEntry } from "../cache-entry.js";

export const CACHE = process.env.CHECK_FRONTENDS_CACHE || path.join(os.homedir(), ".cache", "check-frontends");

const TOOLS = { "playwright-core": "1.66.1", semver: "7.8.6" };
// One folder per set of versions, so that a change of version is a new entry.
const toolsDir = path.join(CACHE, `tools-${Object.entries(TOOLS).flat().join("-")}`);

async function installTools(scratch) {
  const wanted = Object.entries(TOOLS).map(([name, version]) => `${name}@${version}`);
  console.log(`installing ${wanted.join(" and ")} into ${toolsDir}`);
  fs.writeFileSync(path.join(scratch, "package.json"), '{ "private": true }\n');
  const log = `${toolsDir}.log`;
  const env = { ...process.env, PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD: "1" };
  const args = ["install", "--no-audit", "--no-fund", "--ignore-scripts", "--no-package-lock", ...wanted];
  const result = await run("npm", args, { cwd: scratch, env, log });
  if (!result.ok) throw new Error(`installing ${wanted.join(" and ")} failed (${failureText(result)}), see ${log}`);
}

// Installs the pinned tools into the cache folder when they are missing, saying so.
export async function ensureTools() {
  await cacheEntry(toolsDir, installTools);
  const require = createRequire(path.join(toolsDir, "package.json"));
  return { playwright: require("playwright-core"), semver: require("semver") };
}

const CHROMIUM_SETTING = "CHECK_FRONTENDS_CHROMIUM";
const CHROMIUM_NAMES = ["chromium", "chromium-browser", "google-chrome-stable", "google-chrome"];

function onPath(name) {
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    if (!dir) continue;
    const file = path.join(dir, name);
    try {
      fs.accessSync(file, fs.constants.X_OK);
      if (fs.statSync(file).isFile()) return file;
    } catch {
      // not here
    }
  }
  return null;
}

// The browser to drive: the setting when given, otherwise the first of the
// usual names on PATH. The error says how to get one.
export function findChromium() {
  const setting = process.env[CHROMIUM_SETTING];
  if (setting) {
    const file = setting.includes("/") ? setting : onPath(setting);
    if (file && fs.existsSync(file)) return { file };
    return { error: `${CHROMIUM_SETTING}=${setting} names no executable file` };
  }
  for (const name of CHROMIUM_NAMES) {
    const file = onPath(name);
    if (file) return { file };
  }
  return {
    error:
      `no Chromium found on PATH (looked for ${CHROMIUM_NAMES.join(", ")}).\n` +
      "  Install it, on Debian or Ubuntu with: apt-get install chromium\n" +
      `  or name the browser's executable in ${CHROMIUM_SETTING}, or run with --no-browser to only build.`,
  };
}

const pendingRuntimes = new Map();

// { bin, version } of a Node.js runtime that satisfies every range, from the
// npm registry's node-linux-<arch> package: the newest release of the oldest
// major line that fits, the most settled choice.
export function newerNode(semver, ranges, log) {
  const arch = { x64: "x64", arm64: "arm64" }[process.arch];
  if (process.platform !== "linux" || !arch) {
    return Promise.reject(new Error(`no Node.js package for ${process.platform}-${process.arch}`));
  }
  const key = ranges.join(" ");
  if (!pendingRuntimes.has(key)) pendingRuntimes.set(key, fetchNode(semver, ranges, `node-linux-${arch}`, log));
  return pendingRuntimes.get(key);
}

async function fetchNode(semver, ranges, pkg, log) {
  const all = JSON.parse(await capture("npm", ["view", pkg, "versions", "--json"]));
  const fits = all.filter((v) => !semver.prerelease(v) && ranges.every((r) => semver.satisfies(v, r)));
  if (!fits.length) throw new Error(`no ${pkg} release satisfies ${ranges.join(" and ")}`);
  const major = Math.min(...fits.map((v) => semver.major(v)));
  const version = semver.maxSatisfying(fits.filter((v) => semver.major(v) === major), "*");
  const prefix = path.join(CACHE, `node-${version}`);
  const bin = path.join(prefix, "node_modules", pkg, "bin");
  await cacheEntry(prefix, async (scratch) => {
    const args = ["install", "--no-save", "--no-package-lock", "--no-audit", "--no-fund", "--ignore-scripts", `${pkg}@${version}`];
    const result = await run("npm", args, { cwd: scratch, log });
    if (!result.ok) throw new Error(`installing ${pkg}@${version} failed (${failureText(result)})`);
  });
  if (!fs.existsSync(path.join(bin, "node"))) throw new Error(`${pkg}@${version} holds no bin/node`);
  return { bin, version };
}
