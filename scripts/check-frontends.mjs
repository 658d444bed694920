#!/usr/bin/env node
// Takes each web template the way a user would, once per framework version:
// generate a project with the real scaffolder, install it with npm (stand-ins
// in place of the framework's unpublished packages), build it, then serve the
// built page on 127.0.0.1 and use it in headless Chromium. Ends with one table,
// template by template and version by version, and a non-zero status when a
// row failed or has no result.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import { BUILT_WEB_TEMPLATES, VERSIONS } from "../tests/catalog.mjs";
import { checkPage, contactSheet, launchBrowser, shotName } from "./frontends/browser-check.mjs";
import { PAGES } from "./frontends/pages.mjs";
import { killAll } from "./frontends/processes.mjs";
import { Project } from "./frontends/project.mjs";
import { BRIDGE_MODULE, packStandIns } from "./frontends/stand-ins.mjs";
import { ensureTools, findChromium } from "./frontends/tools.mjs";

const USAGE = `usage: npm run check:frontends -- [OPTIONS] [TEMPLATE...]

  TEMPLATE              web templates to check (default: vanilla and every web
                        template with a build step)
  --versions LIST       framework versions, comma-separated (default: ${VERSIONS.join(",")})
  -j, --jobs N          projects checked at the same time (default: 4)
  -k, --keep            keep the work folder even when every check passes
  --no-browser          build only; skip the browser step
  --screenshots DIR     where the screenshots go (default: a new temporary folder)
  -h, --help            print this help

Environment:
  CREATE_KAVRI_APP_ADDON     the addon the launcher loads (default: what the loader finds)
  CHECK_FRONTENDS_CHROMIUM   the browser to drive (default: chromium on PATH)
  CHECK_FRONTENDS_CACHE      kept between runs: playwright-core, semver and newer
                             Node.js runtimes (default: ~/.cache/check-frontends)
  NPM_CONFIG_CACHE           npm's package cache, shared by all installs`;

const repo = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
const launcher = path.join(repo, "bin", "create-kavri-app.js");
// vanilla has no build step: its src/ directory is the page.
const WEB_TEMPLATES = ["vanilla", ...BUILT_WEB_TEMPLATES];

function fail(message) {
  console.error(`error: ${message}`);
  process.exit(2);
}

// 1. Options.
function options() {
  let parsed;
  try {
    parsed = parseArgs({
      allowPositionals: true,
      options: {
        versions: { type: "string", default: VERSIONS.join(",") },
        jobs: { type: "string", short: "j", default: "4" },
        keep: { type: "boolean", short: "k", default: false },
        "no-browser": { type: "boolean", default: false },
        screenshots: { type: "string" },
        help: { type: "boolean", short: "h", default: false },
      },
    });
  } catch (error) {
    fail(`${error.message}\n${USAGE}`);
  }
  const { values, positionals } = parsed;
  if (values.help) {
    console.log(USAGE);
    process.exit(0);
  }
  const templates = positionals.length ? positionals : WEB_TEMPLATES;
  const unknown = templates.filter((t) => !WEB_TEMPLATES.includes(t));
  if (unknown.length) fail(`not a web template: ${unknown.join(", ")} (web templates: ${WEB_TEMPLATES.join(", ")})`);
  const versions = values.versions.split(",").map((v) => Number(v.trim()));
  if (!versions.length || versions.some((v) => !VERSIONS.includes(v))) fail(`--versions takes ${VERSIONS.join(" and/or ")}`);
  const jobs = Number(values.jobs);
  if (!Number.isInteger(jobs) || jobs < 1) fail("--jobs needs a positive number");
  return { templates, versions, jobs, keep: values.keep, browser: !values["no-browser"], screenshots: values.screenshots };
}

// One row of the table: generate, check the configuration and build (the
// build column), then the browser step. Whatever happens, the row's cells
// end up filled; a row that never gets here is reported as having no result.
async function checkOne({ template, version }, context) {
  const project = new Project({
    launcher,
    work: context.work,
    dir: path.join(context.work, `${template}-v${version}`),
    template,
    version,
    env: context.env,
  });
  const expected = PAGES[template];
  const built = template !== "vanilla";
  const build =
    (await project.generate()) ||
    project.checkJson() ||
    (built && !project.hasBuildScript() ? "package.json has no build script" : null) ||
    (built ? await project.install(context.packed) : null) ||
    (built ? await project.build(context.tools.semver) : null) ||
    project.checkOutput(expected.output) ||
    project.checkUnchanged();
  const row = { build: build || (built ? "PASS" : "no build step"), buildFailed: Boolean(build), note: project.note };
  if (build) return { ...row, browser: "not run" };
  if (!context.browser) return { ...row, browser: "skipped" };

  const module = BRIDGE_MODULE[version];
  const screenshot = shotName(context.screenshots, template, version);
  let outcome;
  try {
    outcome = await checkPage(context.browser, {
      dir: project.output,
      expected,
      bridge: expected.globalBridge ? `window.__KAVRI__.${module}` : `@kavri-apps/api/${module}`,
      global: project.withGlobalKavri() ? module : null,
      screenshot,
    });
  } catch (error) {
    // A page that never loads or a browser that went away: the row's failure.
    outcome = { failure: `the browser step failed: ${error.message.split("\n")[0]}`, screenshot: null };
  }
  const { failure, screenshot: shot } = outcome;
  return { ...row, browser: failure || "PASS", browserFailed: Boolean(failure), screenshot: shot };
}

function passed(row) {
  return row && !row.buildFailed && !row.browserFailed;
}

function table(items, results) {
  const rows = items.map(({ template, version, key }) => {
    const row = results.get(key);
    if (!row) return [template, String(version), "FAIL: no result", "FAIL: no result"];
    return [template, String(version), row.buildFailed ? `FAIL: ${row.build}` : row.build,
      row.browserFailed ? `FAIL: ${row.browser}` : row.browser];
  });
  const all = [["template", "version", "build", "browser"], ...rows];
  const widths = all[0].map((_, i) => Math.max(...all.map((r) => r[i].length)));
  const line = (cells) => `| ${cells.map((c, i) => c.padEnd(widths[i])).join(" | ")} |`;
  return [line(all[0]), `|${widths.map((w) => "-".repeat(w + 2)).join("|")}|`, ...rows.map(line)].join("\n");
}

async function main() {
  const opts = options();
  const items = opts.templates.flatMap((template) =>
    opts.versions.map((version) => ({ template, version, key: `${template}-v${version}` })));

  // 2. What the run needs, before the first project: a browser, the tools.
  let chromium = null;
  if (opts.browser) {
    const found = findChromium();
    if (found.error) fail(found.error);
    chromium = found.file;
  }
  if (!fs.existsSync(launcher)) fail(`${launcher} not found`);
  const tools = await ensureTools();

  // 3. The work folder and the stand-ins.
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "check-frontends."));
  const screenshots = opts.screenshots
    ? path.resolve(opts.screenshots)
    : fs.mkdtempSync(path.join(os.tmpdir(), "check-frontends-screenshots."));
  fs.mkdirSync(screenshots, { recursive: true });
  console.log(`work folder: ${work}`);
  let packed;
  try {
    packed = await packStandIns(path.join(work, "stand-ins"));
  } catch (error) {
    fail(`could not pack the stand-ins: ${error.message}`);
  }
  const browser = chromium ? await launchBrowser(tools.playwright, chromium) : null;

  const context = {
    work,
    packed,
    tools,
    browser,
    screenshots,
    env: {
      ...process.env,
      CI: process.env.CI || "true",
      // The Angular CLI would otherwise ask about analytics on a terminal.
      NG_CLI_ANALYTICS: "false",
      NPM_CONFIG_UPDATE_NOTIFIER: "false",
    },
  };

  const results = new Map();
  const finish = async () => {
    const shots = items
      .filter((item) => results.get(item.key)?.screenshot)
      .map((item) => {
        const row = results.get(item.key);
        return { file: row.screenshot, label: `${item.template} v${item.version}`, failure: row.browserFailed ? row.browser : null };
      });
    let sheet = null;
    if (browser && shots.length) sheet = await contactSheet(browser, shots, path.join(screenshots, "contact-sheet.png"));
    if (browser) await browser.close();
    console.log(`\n${table(items, results)}\n`);
    const ok = items.every((item) => passed(results.get(item.key)));
    if (sheet) console.log(`screenshots: ${screenshots} (all of them: ${sheet})`);
    else if (!opts.screenshots) fs.rmSync(screenshots, { recursive: true, force: true });
    if (ok && !opts.keep) fs.rmSync(work, { recursive: true, force: true });
    else console.log(`work folder kept: ${work}`);
    return ok;
  };

  process.once("SIGINT", () => {
    killAll();
    console.log(`\ninterrupted\n\n${table(items, results)}\n\nwork folder kept: ${work}`);
    process.exit(130);
  });

  // 4. The projects, `jobs` at a time; each line as soon as its row is done.
  const queue = [...items];
  const worker = async () => {
    for (let item = queue.shift(); item; item = queue.shift()) {
      let row;
      try {
        row = await checkOne(item, context);
      } catch (error) {
        row = { build: `the check itself failed: ${error.message.split("\n")[0]}`, buildFailed: true, browser: "not run" };
      }
      results.set(item.key, row);
      const label = `${item.template} v${item.version}`;
      if (passed(row)) console.log(`PASS ${label}${row.note ? ` (${row.note})` : ""}`);
      else console.log(`FAIL ${label}: ${row.buildFailed ? row.build : `browser: ${row.browser}`}`);
    }
  };
  await Promise.all(Array.from({ length: Math.min(opts.jobs, items.length) }, worker));

  // 5. The table.
  process.exitCode = (await finish()) ? 0 : 1;
}

main().catch((error) => {
  killAll();
  console.error(`error: ${error.stack || error}`);
  process.exit(1);
});
