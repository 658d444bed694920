#!/usr/bin/env node
// Compiles the Rust frontends the way their users meet them: each template is
// generated with the real scaffolder, once per framework version, and its
// frontend crate (the workspace root) goes through `cargo check` and
// `cargo clippy`, fetching the crates its Cargo.toml names at the versions it
// pins. The native shell in src-kavri/ depends on the framework's own crates,
// which no registry has; small local stand-ins of those names are patched in
// through a `--config` file, so the workspace resolves and the shell is
// type-checked too (for the host, as it is a desktop program).
//
// The generated tree is never edited. Cargo writes Cargo.lock into the
// workspace root, so cargo runs in a byte-for-byte copy of the tree with its
// target directory outside it; afterwards the generated tree must hash as
// before, and the copy must equal it plus nothing but Cargo.lock.
//
// Usage: node scripts/check-rust-frontends.mjs [OPTIONS] [TEMPLATE...]
//   TEMPLATE            yew, leptos, sycamore, dioxus (default: all four)
//   --versions LIST     framework versions, comma-separated (default: 1,2)
//   -j, --jobs N        cargo's job count for each check (default: 4)
//   --target KIND       wasm, host or auto (default: auto: wasm32-unknown-unknown
//                       when rustup has it installed, else the host)
//   --no-clippy         skip the clippy columns
//   --no-shell          skip the native shell columns
//   --keep              keep the work directory even when every row passes
//   -h, --help          print this text
//
// Environment:
//   CREATE_KAVRI_APP_ADDON      the addon the launcher loads (the loader's own rule)
//   CHECK_RUST_FRONTENDS_CACHE  cargo's target directory, kept between runs
//                               (default: ~/.cache/check-rust-frontends)
//
// Exit status: 0 when every row's checks pass (clippy warnings are only
// reported), 1 when a row fails or is missing, 2 for a bad command line.
import { spawn, spawnSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";
import { RUST_TEMPLATES, VERSIONS } from "../tests/catalog.mjs";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const launcher = path.join(repoRoot, "bin", "create-kavri-app.js");
const standInCrates = path.join(repoRoot, "scripts", "frontends", "rust-stand-ins");
const WASM = "wasm32-unknown-unknown";
const PROJECT = "my-app";
const FRONTEND = `${PROJECT}-ui`;

// The crate whose resolved version each row reports.
const FRAMEWORK_CRATE = { yew: "yew", leptos: "leptos", sycamore: "sycamore", dioxus: "dioxus" };

function usage(status) {
  const text = fs.readFileSync(fileURLToPath(import.meta.url), "utf8").split("\n");
  const start = text.findIndex((line) => line.startsWith("// Usage:"));
  const end = text.findIndex((line, i) => i > start && !line.startsWith("//"));
  (status === 0 ? process.stdout : process.stderr).write(
    text.slice(start, end).map((line) => line.replace(/^\/\/ ?/, "")).join("\n") + "\n",
  );
  process.exit(status);
}

function fail(message) {
  process.stderr.write(`error: ${message}\n`);
  process.exit(2);
}

function parseArgs(argv) {
  const options = { templates: [], versions: VERSIONS, jobs: 4, target: "auto", clippy: true, shell: true, keep: false };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) fail(`${arg} needs a value`);
      return argv[++i];
    };
    if (arg === "-h" || arg === "--help") usage(0);
    else if (arg === "-j" || arg === "--jobs") {
      const text = value();
      if (!/^[1-9][0-9]*$/.test(text)) fail("--jobs needs a positive number");
      options.jobs = Number(text);
    } else if (arg === "--versions") {
      options.versions = value().split(",").map((text) => {
        if (!VERSIONS.map(String).includes(text)) fail(`unknown framework version ${JSON.stringify(text)}`);
        return Number(text);
      });
    } else if (arg === "--target") {
      options.target = value();
      if (!["wasm", "host", "auto"].includes(options.target)) fail("--target is one of wasm, host, auto");
    } else if (arg === "--no-clippy") options.clippy = false;
    else if (arg === "--no-shell") options.shell = false;
    else if (arg === "--keep") options.keep = true;
    else if (arg.startsWith("-")) fail(`unknown option ${arg}`);
    else if (!RUST_TEMPLATES.includes(arg)) fail(`${arg} is not a Rust template (${RUST_TEMPLATES.join(", ")})`);
    else options.templates.push(arg);
  }
  if (options.templates.length === 0) options.templates = RUST_TEMPLATES;
  return options;
}

// --- the toolchain ----------------------------------------------------------------

function output(command, args) {
  const result = spawnSync(command, args, { encoding: "utf8" });
  return result.status === 0 ? result.stdout.trim() : undefined;
}

function hostTriple() {
  const line = (output("rustc", ["-vV"]) ?? "").split("\n").find((l) => l.startsWith("host: "));
  return line?.slice("host: ".length);
}

function chooseTarget(kind) {
  const host = hostTriple();
  if (!host) fail("rustc is not on PATH");
  const installed = (output("rustup", ["target", "list", "--installed"]) ?? "").split("\n");
  const hasWasm = installed.includes(WASM);
  if (kind === "wasm" && !hasWasm) fail(`the ${WASM} target is not installed (rustup target add ${WASM})`);
  if (kind === "wasm" || (kind === "auto" && hasWasm)) return { triple: WASM, note: `${WASM} (installed)` };
  const why = kind === "host" ? "asked for" : `${WASM} is not installed; \`rustup target add ${WASM}\` checks the real target`;
  return { triple: host, note: `${host}, the host (${why})` };
}

// --- stand-ins for the framework's unpublished crates ---------------------------------

// Just enough of the API that the shell templates use for them to type-check:
// the attribute macros leave their item as it is, generate_handler! names each
// command so that none goes unused, and generate_context! reads kavri.conf.json
// from where the real macro looks for it. kavri-build declares the `mobile`
// cfg that the shell's library tests. The crates are files under
// scripts/frontends/rust-stand-ins/: shared/ for both versions, with
// `{major}` in a manifest standing for the version, and v1/ or v2/ beside it.
function writeStandIns(root, major) {
  const dir = path.join(root, `v${major}`);
  for (const part of ["shared", `v${major}`]) fs.cpSync(path.join(standInCrates, part), dir, { recursive: true });
  for (const crate of fs.readdirSync(dir)) {
    const manifest = path.join(dir, crate, "Cargo.toml");
    fs.writeFileSync(manifest, fs.readFileSync(manifest, "utf8").replaceAll("{major}", String(major)));
  }
  // Every crate but the macros, which only the stand-in of kavri depends on.
  const patched = fs.readdirSync(dir).filter((name) => name !== "kavri-macros").sort();
  const config = path.join(dir, "patch.toml");
  fs.writeFileSync(
    config,
    "[patch.crates-io]\n" + patched.map((name) => `${name} = { path = ${JSON.stringify(path.join(dir, name))} }\n`).join(""),
  );
  return { config, names: patched };
}

// --- the tree ---------------------------------------------------------------------

// Path -> kind and content hash of every entry below `root`, directories included,
// so that an added empty directory counts as a change as well.
function hashTree(root) {
  const entries = new Map();
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      const relative = path.relative(root, full);
      if (entry.isDirectory()) {
        entries.set(relative, "dir");
        walk(full);
      } else if (entry.isSymbolicLink()) {
        entries.set(relative, `link ${fs.readlinkSync(full)}`);
      } else {
        const mode = (fs.statSync(full).mode & 0o777).toString(8);
        entries.set(relative, `file ${mode} ${crypto.createHash("sha256").update(fs.readFileSync(full)).digest("hex")}`);
      }
    }
  };
  walk(root);
  return entries;
}

function treeChanges(before, after, allowedNew = []) {
  const changes = [];
  for (const [name, hash] of before) {
    if (!after.has(name)) changes.push(`removed ${name}`);
    else if (after.get(name) !== hash) changes.push(`changed ${name}`);
  }
  for (const name of after.keys()) {
    if (!before.has(name) && !allowedNew.includes(name)) changes.push(`added ${name}`);
  }
  return changes;
}

// Name -> versions of the packages in a Cargo.lock, with whether each came from a registry.
function lockedPackages(lockFile) {
  const packages = new Map();
  if (!fs.existsSync(lockFile)) return packages;
  for (const block of fs.readFileSync(lockFile, "utf8").split("[[package]]").slice(1)) {
    const name = /^name = "([^"]+)"/m.exec(block)?.[1];
    const version = /^version = "([^"]+)"/m.exec(block)?.[1];
    if (!name) continue;
    const list = packages.get(name) ?? [];
    list.push({ version, registry: /^source = "registry\+/m.test(block) });
    packages.set(name, list);
  }
  return packages;
}

// --- cargo --------------------------------------------------------------------------

// Runs one cargo command with JSON messages; returns its status, the compiler's
// warnings and errors about the project's own crates, and cargo's own warnings.
function cargo(args, { cwd, env, log, ownDir }) {
  return new Promise((resolve) => {
    const out = fs.openSync(log, "a");
    fs.writeSync(out, `$ cargo ${args.join(" ")}\n`);
    const child = spawn("cargo", [...args, "--message-format=json"], {
      cwd,
      env,
      stdio: ["ignore", "pipe", "pipe"],
    });
    const counts = { warning: 0, error: 0 };
    const cargoWarnings = new Set();
    readline.createInterface({ input: child.stdout }).on("line", (line) => {
      let message;
      try {
        message = JSON.parse(line);
      } catch {
        fs.writeSync(out, line + "\n");
        return;
      }
      if (message.reason !== "compiler-message") return;
      const { level, rendered } = message.message;
      if (!message.manifest_path?.startsWith(ownDir + path.sep)) return;
      if (level === "warning" || level === "error") {
        // rustc's closing "N warnings emitted" lines carry no code span.
        if (message.message.spans.length > 0 || level === "error") counts[level]++;
        fs.writeSync(out, rendered);
      }
    });
    readline.createInterface({ input: child.stderr }).on("line", (line) => {
      fs.writeSync(out, line + "\n");
      if (line.startsWith("warning: ")) cargoWarnings.add(line.slice("warning: ".length));
    });
    child.on("error", (error) => {
      fs.writeSync(out, `${error.message}\n`);
      resolve({ status: -1, counts, cargoWarnings });
    });
    child.on("close", (status) => {
      fs.writeSync(out, `exit status ${status}\n\n`);
      fs.closeSync(out);
      resolve({ status, counts, cargoWarnings });
    });
  });
}

const plural = (n, word) => `${n} ${word}${n === 1 ? "" : "s"}`;

function checkCell(result) {
  if (result.status === 0) return result.counts.warning ? `ok, ${plural(result.counts.warning, "warning")}` : "ok";
  return result.counts.error ? `FAIL (${plural(result.counts.error, "error")})` : "FAIL";
}

// Clippy's warnings are only reported; its errors (deny-level lints) fail the row.
function clippyCell(result) {
  if (result.status !== 0) return result.counts.error ? `FAIL (${plural(result.counts.error, "error")})` : "FAIL";
  return result.counts.warning ? plural(result.counts.warning, "warning") : "clean";
}

// --- one row ------------------------------------------------------------------------

async function checkRow(template, version, ctx) {
  const row = { template, version, cells: {}, ok: false, notes: [] };
  const dir = path.join(ctx.work, `${template}-v${version}`);
  const genDir = path.join(dir, "generated");
  const copyDir = path.join(dir, "checked");
  const project = path.join(genDir, PROJECT);
  const copy = path.join(copyDir, PROJECT);
  fs.mkdirSync(genDir, { recursive: true });
  row.logDir = dir;

  const generated = spawnSync(
    process.execPath,
    [launcher, PROJECT, "-m", "cargo", "-t", template, "-y", "--kavri-version", String(version)],
    { cwd: genDir, env: ctx.generateEnv, encoding: "utf8" },
  );
  fs.writeFileSync(path.join(dir, "generate.log"), `${generated.stdout ?? ""}${generated.stderr ?? ""}`);
  if (generated.status !== 0 || !fs.existsSync(path.join(project, "Cargo.toml"))) {
    row.cells.check = "FAIL (generate)";
    row.notes.push(`generating failed, see ${path.join(dir, "generate.log")}`);
    return row;
  }
  const before = hashTree(project);
  fs.cpSync(project, copy, { recursive: true, verbatimSymlinks: true });
  if (treeChanges(before, hashTree(copy)).length > 0) {
    row.cells.check = "FAIL (copy)";
    row.notes.push("the copy of the generated tree differs from it");
    return row;
  }

  const log = path.join(dir, "cargo.log");
  const standIns = ctx.standIns[version];
  // One target directory for every row: the frontends share many crates
  // (syn, serde, wasm-bindgen, the shell's own), which cargo then builds once
  // for all of them (287 s to 245 s on 2 cores, cold).
  const env = { ...process.env, CARGO_TARGET_DIR: path.join(ctx.cache, "target") };
  const common = ["--config", standIns.config, "-j", String(ctx.jobs)];
  const run = (args) => cargo([...args, ...common], { cwd: copy, env, log, ownDir: copy });
  const frontend = ["-p", FRONTEND, "--target", ctx.target.triple];
  const shell = ["-p", PROJECT];

  const check = await run(["check", ...frontend]);
  row.cells.check = checkCell(check);
  const cargoWarnings = new Set(check.cargoWarnings);
  let ok = check.status === 0;
  if (ctx.clippy) {
    const clippy = await run(["clippy", ...frontend]);
    row.cells.clippy = clippyCell(clippy);
    ok &&= clippy.status === 0;
  }
  if (ctx.shell) {
    const shellCheck = await run(["check", ...shell]);
    row.cells.shell = checkCell(shellCheck);
    ok &&= shellCheck.status === 0;
    shellCheck.cargoWarnings.forEach((w) => cargoWarnings.add(w));
    if (ctx.clippy) {
      const shellClippy = await run(["clippy", ...shell]);
      row.cells.shellClippy = clippyCell(shellClippy);
      ok &&= shellClippy.status === 0;
    }
  }

  const locked = lockedPackages(path.join(copy, "Cargo.lock"));
  const framework = locked.get(FRAMEWORK_CRATE[template]);
  row.cells.resolved = framework ? `${FRAMEWORK_CRATE[template]} ${framework.map((p) => p.version).join(", ")}` : "?";
  for (const name of standIns.names) {
    if ((locked.get(name) ?? []).some((p) => p.registry)) {
      ok = false;
      row.notes.push(`${name} came from the registry, not from the stand-in`);
    }
  }
  if (fs.existsSync(path.join(copy, "Cargo.lock"))) fs.copyFileSync(path.join(copy, "Cargo.lock"), path.join(dir, "Cargo.lock"));

  const changed = [
    ...treeChanges(before, hashTree(project)).map((c) => `generated tree: ${c}`),
    ...treeChanges(before, hashTree(copy), ["Cargo.lock"]).map((c) => `checked copy: ${c}`),
  ];
  row.cells.tree = changed.length === 0 ? "unchanged" : `FAIL (${plural(changed.length, "change")})`;
  row.notes.push(...changed);
  for (const warning of cargoWarnings) row.notes.push(`cargo: ${warning}`);
  if (!ok) row.notes.push(`see ${log}`);
  row.ok = ok && changed.length === 0;
  return row;
}

// --- the table ----------------------------------------------------------------------

function printTable(rows, ctx) {
  const columns = [
    ["template", (r) => r.template],
    ["version", (r) => String(r.version)],
    [`check (${ctx.target.triple === WASM ? "wasm32" : "host"})`, (r) => r.cells.check ?? "missing"],
    ...(ctx.clippy ? [["clippy", (r) => r.cells.clippy ?? "-"]] : []),
    ...(ctx.shell ? [["shell check (stand-ins, host)", (r) => r.cells.shell ?? "-"]] : []),
    ...(ctx.shell && ctx.clippy ? [["shell clippy", (r) => r.cells.shellClippy ?? "-"]] : []),
    ["resolved", (r) => r.cells.resolved ?? "-"],
    ["generated tree", (r) => r.cells.tree ?? "-"],
  ];
  const cells = rows.map((r) => columns.map(([, get]) => get(r)));
  const widths = columns.map(([title], i) => Math.max(title.length, ...cells.map((c) => c[i].length)));
  const line = (values) => `| ${values.map((v, i) => v.padEnd(widths[i])).join(" | ")} |`;
  console.log(line(columns.map(([title]) => title)));
  console.log(line(widths.map((w) => "-".repeat(w))));
  for (const c of cells) console.log(line(c));

  // One line per distinct note, naming the rows it applies to.
  const notes = new Map();
  for (const r of rows) {
    for (const note of r.notes) notes.set(note, [...(notes.get(note) ?? []), `${r.template} v${r.version}`]);
  }
  if (notes.size > 0) console.log("");
  for (const [note, where] of notes) console.log(`- ${note} (${where.length === rows.length ? "every row" : where.join(", ")})`);
}

// --- main ---------------------------------------------------------------------------

async function main() {
  const options = parseArgs(process.argv.slice(2));
  if (!output("cargo", ["--version"])) fail("cargo is not on PATH");
  const clippy = options.clippy && output("cargo", ["clippy", "--version"]) !== undefined;
  const target = chooseTarget(options.target);

  const work = fs.mkdtempSync(path.join(os.tmpdir(), "check-rust-frontends-"));
  const cache = path.resolve(process.env.CHECK_RUST_FRONTENDS_CACHE ?? path.join(os.homedir(), ".cache", "check-rust-frontends"));
  fs.mkdirSync(cache, { recursive: true });
  const generateEnv = Object.fromEntries(Object.entries(process.env).filter(([key]) => !key.startsWith("npm_")));
  const standIns = Object.fromEntries(options.versions.map((v) => [v, writeStandIns(path.join(work, "stand-ins"), v)]));
  const ctx = { work, cache, target, jobs: options.jobs, clippy, shell: options.shell, generateEnv, standIns };

  console.log(`work directory: ${work}`);
  console.log(`target: ${target.note}`);
  if (options.clippy && !clippy) console.log("clippy: not installed, its columns are left out");

  const started = Date.now();
  const rows = [];
  // One row at a time: the rows of a template share its target directory, and
  // cargo would only make them wait for each other's lock.
  for (const template of options.templates) {
    for (const version of options.versions) {
      const rowStarted = Date.now();
      let row;
      try {
        row = await checkRow(template, version, ctx);
      } catch (error) {
        row = { template, version, cells: {}, ok: false, notes: [`${error.message}`] };
      }
      rows.push(row);
      console.log(`${row.ok ? "PASS" : "FAIL"} ${template} v${version} (${((Date.now() - rowStarted) / 1000).toFixed(0)} s)`);
    }
  }

  console.log("");
  printTable(rows, ctx);
  console.log(`\n${rows.length} rows in ${((Date.now() - started) / 1000).toFixed(0)} s`);
  const expected = options.templates.length * options.versions.length;
  const passed = rows.length === expected && rows.every((row) => row.ok);
  if (passed && !options.keep) fs.rmSync(work, { recursive: true, force: true });
  else console.log(`logs: ${work}`);
  process.exit(passed ? 0 : 1);
}

main();
