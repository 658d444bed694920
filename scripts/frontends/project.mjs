// One generated project, taken the way a user would take it: generate it with
// the real scaffolder, install its packages with npm (the framework's own
// packages replaced by stand-ins) and run its build script. Every step returns
// a failure text or null; the first failure ends the project's build column.
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { run, failureText } from "./processes.mjs";
import { standInsFor } from "./stand-ins.mjs";
import { newerNode } from "./tools.mjs";

const MINUTE = 60 * 1000;
const GENERATE_TIMEOUT = 2 * MINUTE;
const INSTALL_TIMEOUT = 15 * MINUTE;
const BUILD_TIMEOUT = 15 * MINUTE;

function readJson(file) {
  return JSON.parse(fs.readFileSync(file, "utf8"));
}

function walk(dir, base = dir, out = []) {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const file = path.join(dir, entry.name);
    if (entry.isDirectory()) walk(file, base, out);
    else out.push(path.relative(base, file));
  }
  return out;
}

function digest(file) {
  return crypto.createHash("sha256").update(fs.readFileSync(file)).digest("hex");
}

export class Project {
  // `dir` is the project's folder inside the work folder `work`; failure texts
  // name logs relative to the work folder, which the run names once.
  constructor({ launcher, work, dir, template, version, env }) {
    Object.assign(this, { launcher, work, dir, template, version, env });
    this.app = path.join(dir, "app");
    this.note = "";
  }

  log(step) {
    return path.join(this.dir, `${step}.log`);
  }

  see(step) {
    return `see ${path.relative(this.work, this.log(step))}`;
  }

  async generate() {
    fs.mkdirSync(this.dir, { recursive: true });
    const args = [this.launcher, "app", "--manager", "npm", "--template", this.template, "--yes",
      "--kavri-version", String(this.version)];
    const result = await run(process.execPath, args, { cwd: this.dir, env: this.env, log: this.log("generate"), timeoutMs: GENERATE_TIMEOUT });
    if (!result.ok) return `generating failed (${failureText(result, GENERATE_TIMEOUT)}), ${this.see("generate")}`;
    if (!fs.existsSync(this.app)) return `generating wrote no app/ directory, ${this.see("generate")}`;
    this.generated = new Map(walk(this.app).map((file) => [file, digest(path.join(this.app, file))]));
    return null;
  }

  // The JSON files that the scaffolder renders must be strict JSON.
  checkJson() {
    const files = ["package.json", "angular.json", "src-kavri/kavri.conf.json"];
    const capabilities = path.join(this.app, "src-kavri", "capabilities");
    if (fs.existsSync(capabilities)) files.push(...fs.readdirSync(capabilities).map((f) => `src-kavri/capabilities/${f}`));
    for (const file of files) {
      const full = path.join(this.app, file);
      if (!fs.existsSync(full) || !file.endsWith(".json")) continue;
      try {
        readJson(full);
      } catch (error) {
        return `${file} is not valid JSON: ${error.message}`;
      }
    }
    const config = path.join(this.app, "src-kavri", "kavri.conf.json");
    if (!fs.existsSync(config)) return "src-kavri/kavri.conf.json does not exist";
    this.config = readJson(config);
    return null;
  }

  // Where the framework takes the built page from, relative to the project:
  // build.frontendDist (version 2) or build.distDir (version 1), both relative
  // to src-kavri/.
  outputDir() {
    const build = this.config.build || {};
    const dist = this.version === 1 ? build.distDir : build.frontendDist;
    if (typeof dist !== "string" || /^[a-z]+:\/\//.test(dist)) return null;
    return path.relative(this.app, path.resolve(this.app, "src-kavri", dist)) || ".";
  }

  // Whether the configuration asks the framework for the global __KAVRI__.
  withGlobalKavri() {
    const owner = this.version === 1 ? this.config.build : this.config.app;
    return Boolean(owner && owner.withGlobalKavri);
  }

  checkOutput(expected) {
    const output = this.outputDir();
    if (!output) return "kavri.conf.json names no output directory";
    if (output !== expected) return `kavri.conf.json takes the page from ${output}/, expected ${expected}/`;
    if (!fs.existsSync(path.join(this.app, output, "index.html"))) return `${output}/index.html does not exist`;
    this.output = path.join(this.app, output);
    return null;
  }

  hasBuildScript() {
    const file = path.join(this.app, "package.json");
    return fs.existsSync(file) && Boolean(readJson(file).scripts?.build);
  }

  async install(packed) {
    const pkg = readJson(path.join(this.app, "package.json"));
    const standIns = standInsFor(pkg, packed);
    if (standIns.error) return standIns.error;
    // Naming the stand-ins on the command line puts them in the place of the
    // unpublished packages; --no-save and --no-package-lock leave package.json
    // as it is and write no lock file.
    const args = ["install", "--no-save", "--no-package-lock", "--no-audit", "--no-fund", "--prefer-offline", ...standIns.files];
    const result = await run("npm", args, { cwd: this.app, env: this.env, log: this.log("install"), timeoutMs: INSTALL_TIMEOUT });
    if (!result.ok) return `npm install failed (${failureText(result, INSTALL_TIMEOUT)}), ${this.see("install")}`;
    return null;
  }

  // The node.engines ranges of the installed direct dependencies that the
  // running Node.js does not meet.
  unmetEngines(semver) {
    const pkg = readJson(path.join(this.app, "package.json"));
    const unmet = [];
    for (const name of Object.keys({ ...pkg.dependencies, ...pkg.devDependencies })) {
      let range;
      try {
        range = readJson(path.join(this.app, "node_modules", name, "package.json")).engines?.node;
      } catch {
        continue;
      }
      if (range && semver.validRange(range) && !semver.satisfies(process.version, range)) unmet.push({ name, range });
    }
    return unmet;
  }

  async build(semver) {
    let env = this.env;
    const unmet = this.unmetEngines(semver);
    if (unmet.length) {
      const ranges = [...new Set(unmet.map((u) => u.range))];
      let runtime;
      try {
        runtime = await newerNode(semver, ranges, this.log("install"));
      } catch (error) {
        return `no Node.js for ${ranges.join(" and ")} (this is ${process.version}): ${error.message}`;
      }
      env = { ...env, PATH: `${runtime.bin}${path.delimiter}${env.PATH}` };
      this.note = `built with Node.js ${runtime.version}: ${unmet[0].name} needs ${unmet[0].range}`;
    }
    const result = await run("npm", ["run", "build"], { cwd: this.app, env, log: this.log("build"), timeoutMs: BUILD_TIMEOUT });
    if (!result.ok) return `npm run build failed (${failureText(result, BUILD_TIMEOUT)}), ${this.see("build")}`;
    return null;
  }

  // Installing and building may add files, never change or remove generated ones.
  checkUnchanged() {
    for (const [file, hash] of this.generated) {
      const full = path.join(this.app, file);
      if (!fs.existsSync(full)) return `installing or building removed ${file}`;
      if (digest(full) !== hash) return `installing or building changed ${file}`;
    }
    return null;
  }
}
