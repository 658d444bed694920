// The benchmarks, in one run on one machine. Whole processes, each pair of
// commands interleaved (A B A B ...) so that a change in the machine's load
// touches both sides alike, and the median of each side:
//   - an empty script, `--version` and a run with no tools on PATH, in an
//     empty environment (as `env -i`) and installed as a package manager
//     lays the package out, so that the loader searches as it does for a
//     user, against `node -e 0` in the same empty environment (the empty
//     script is what any script costs over `-e 0`), and the system calls of
//     one run of each, counted by strace;
//   - a run with no tools on PATH against `node -e 0`;
//   - a run where every probed program is a fake that sleeps 100 ms and
//     succeeds, against `node -e 0` (the probes run side by side);
//   - a run with the machine's real tools against create-vite 9 writing the
//     same react-ts template;
//   - the bytes a prompt writes for a typed letter and for a list move at
//     80 x 24, against create-vite 9's (the medians of 20 keys each);
//   - peak memory against `node -e 0`;
//   - loading the addon (process.dlopen in a fresh node, timed inside it)
//     against an empty N-API addon built here;
//   - `<manager> create kavri-app` against `<manager> create vite` for npm,
//     pnpm, yarn 1 and bun, as users start them: empty caches for every
//     run, both packages fetched from one local Verdaccio (the one the client
//     tests use) that holds this release and create-vite, packed from the
//     public registry once, over loopback and through a proxy of our own on
//     127.0.0.1 that makes one shared link of a 40 ms round trip at 20 Mbit/s
//     and of 100 ms at 5 Mbit/s (bench/throttle.mjs), with the requests and
//     bytes of each run and a waterfall of one;
// then the C++ micro-benchmarks.
//
// BENCH_RUNS sets the number of runs per side (default 30, at least 20;
// the rows at Node's own cost take twice as many, whose differences are a
// few per cent of a run); BENCH_CPUS pins the benchmark and every process it
// starts to those CPUs (a list as taskset takes it, e.g. 12,13: two, so
// that Node's own threads do not wait for the main one);
// KAVRI_BENCH_ADDON names the addon (default build/create_kavri_app.node);
// KAVRI_PACKAGE_TGZ names the packed release to publish (see
// scripts/pack.js; default: pack one); BENCH_SKIP_MICRO=1 leaves out the
// micro-benchmarks, BENCH_SKIP_CREATE=1 the `<manager> create` pairs, and
// BENCH_CREATE_RUNS sets their runs per side (default 7, at least 3).
import { spawnSync, execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { createRequire } from "node:module";
import { installTools, npmCli } from "../tests/clients/toolbox.mjs";
import { startRegistry, publish } from "../tests/clients/registry.mjs";
import { packedTarball, unpack } from "../tests/clients/package.mjs";
import { startThrottle } from "./throttle.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const launcher = path.join(root, "bin", "create-kavri-app.js");
const benchBuild = path.join(root, "build-bench");
const addon = path.resolve(process.env.KAVRI_BENCH_ADDON ?? path.join(root, "build", "create_kavri_app.node"));
const RUNS = Math.max(20, Number(process.env.BENCH_RUNS ?? 30));

// Pinned, the pairs drift less with what the rest of the machine does.
if (process.env.BENCH_CPUS && process.env.KAVRI_BENCH_PINNED !== process.env.BENCH_CPUS) {
  const pinned = spawnSync("taskset", ["-c", process.env.BENCH_CPUS, process.execPath, ...process.argv.slice(1)], {
    stdio: "inherit",
    env: { ...process.env, KAVRI_BENCH_PINNED: process.env.BENCH_CPUS },
  });
  process.exit(pinned.status ?? 1);
}

// The value below which a share `at` of the values lie, between the two
// nearest ones.
function quantile(values, at) {
  const sorted = [...values].sort((a, b) => a - b);
  const position = (sorted.length - 1) * at;
  const below = Math.floor(position);
  return sorted[below] + (sorted[Math.min(below + 1, sorted.length - 1)] - sorted[below]) * (position - below);
}
const median = (values) => quantile(values, 0.5);

// A command: [program, args, options]; options.before() returns the working
// directory of each run (a fresh one, for runs that write a project), and
// args may be a function of it.
function runOnce([command, args, { env, before } = {}]) {
  const cwd = before ? before() : undefined;
  const argv = typeof args === "function" ? args(cwd) : args;
  const start = process.hrtime.bigint();
  const result = spawnSync(command, argv, { cwd, env, stdio: "ignore" });
  const elapsed = Number(process.hrtime.bigint() - start) / 1e6;
  if (result.status !== 0) throw new Error(`${command} ${argv.join(" ")} failed with ${result.status ?? result.signal}`);
  return elapsed;
}

function peakKiB([command, args, { env, before } = {}]) {
  const result = spawnSync("/usr/bin/time", ["-f", "%M", command, ...args], {
    cwd: before ? before() : undefined,
    env,
    encoding: "utf8",
  });
  if (result.status !== 0) throw new Error(`${command} failed under /usr/bin/time: ${result.stderr}`);
  return Number(result.stderr.trim().split("\n").pop());
}

// Medians of A and B over interleaved runs, after one untimed warm-up each;
// `pairs` holds the quartiles of B / A taken pair by pair, the spread of the
// ratio.
function interleaved(a, b, measure = runOnce, runs = RUNS) {
  runOnce(a);
  runOnce(b);
  const samples = [[], []];
  for (let i = 0; i < runs; i++) {
    samples[0].push(measure(a));
    samples[1].push(measure(b));
  }
  const medians = samples.map(median);
  const ratios = samples[1].map((value, i) => value / samples[0][i]);
  medians.pairs = [0.25, 0.75].map((at) => quantile(ratios, at));
  return medians;
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "kavri-bench-"));
const freshDir = () => fs.mkdtempSync(path.join(scratch, "run-"));
const emptyPath = fs.mkdtempSync(path.join(os.tmpdir(), "kavri-bench-path-"));

// Every program that a probe of the chosen stacks starts, each answering as
// an installed tool would, after 100 ms.
const slowTools = fs.mkdtempSync(path.join(os.tmpdir(), "kavri-bench-tools-"));
for (const [name, answer] of Object.entries({
  rustc: "",
  cargo: 'echo "kavri-cli 2.1.0"',
  "pkg-config": "",
  node: "",
  trunk: "",
  rustup: "echo wasm32-unknown-unknown",
})) {
  fs.writeFileSync(path.join(slowTools, name), `#!/bin/sh\n/bin/sleep 0.1\n${answer}\n`, { mode: 0o755 });
}

// create-vite 9, installed once into a folder of its own.
const viteDir = fs.mkdtempSync(path.join(os.tmpdir(), "kavri-bench-vite-"));
execFileSync("npm", ["install", "--no-audit", "--no-fund", "--prefix", viteDir, "create-vite@9"], { stdio: "ignore" });
const viteBin = path.join(viteDir, "node_modules", "create-vite", "index.js");

const withEnv = (extra) => {
  const env = { ...process.env, CREATE_KAVRI_APP_ADDON: addon, ...extra };
  for (const key of Object.keys(env)) if (key.startsWith("npm_")) delete env[key];
  return env;
};
const ours = (template, env, program = launcher) => [
  process.execPath,
  [program, "my-app", "--manager", template === "yew" ? "cargo" : "npm", "--template", template, "--yes"],
  { env, before: freshDir },
];
const nodeEmpty = [process.execPath, ["-e", "0"], {}];
const vite = [
  process.execPath,
  [viteBin, "my-app", "--template", "react-ts", "--no-interactive", "--no-immediate"],
  { env: withEnv({}), before: freshDir },
];

const noTools = withEnv({ PATH: emptyPath });
const slow = withEnv({ PATH: slowTools });
const real = withEnv({});

const rows = [];
const callRows = [];
const ms = (value) => `${value.toFixed(1)} ms`;

// The main package and this machine's platform package side by side in a
// node_modules folder, the addon in the platform package.
function installedLauncher() {
  const { packageName } = createRequire(import.meta.url)(path.join(root, "bin", "addon-loader.js"));
  const musl = process.platform === "linux" && !process.report.getReport().header.glibcVersionRuntime;
  const tag = `${process.platform}-${process.arch}${musl ? "-musl" : ""}`;
  const platform = packageName(tag);
  const modules = path.join(scratch, "installed", "node_modules");
  fs.cpSync(path.join(root, "bin"), path.join(modules, "create-kavri-app", "bin"), { recursive: true });
  fs.copyFileSync(path.join(root, "package.json"), path.join(modules, "create-kavri-app", "package.json"));
  // The release's record of the file, which the loader checks its size against.
  const records = path.join(modules, "create-kavri-app", "prebuilds", "files.json");
  fs.mkdirSync(path.dirname(records), { recursive: true });
  fs.writeFileSync(records, JSON.stringify({ [tag]: { size: fs.statSync(addon).size, sha256: "not checked at load" } }));
  fs.mkdirSync(path.join(modules, platform));
  fs.copyFileSync(addon, path.join(modules, platform, "create_kavri_app.node"));
  fs.writeFileSync(path.join(modules, platform, "package.json"), JSON.stringify({ name: platform, version: "0.0.0" }));
  return path.join(modules, "create-kavri-app", "bin", "create-kavri-app.js");
}

// The system calls of one run, every thread and child counted, by strace:
// the total and the most frequent calls; nothing where strace cannot trace.
const strace = ["/usr/bin/strace", "/bin/strace"].find((file) => fs.existsSync(file));
function systemCalls([command, args, { env, before } = {}]) {
  if (!strace) return undefined;
  const cwd = before ? before() : undefined;
  const argv = typeof args === "function" ? args(cwd) : args;
  const summary = path.join(scratch, `calls-${process.pid}.txt`);
  const traced = spawnSync(strace, ["-f", "-c", "-o", summary, command, ...argv], { cwd, env, stdio: "ignore" });
  if (traced.status !== 0) return undefined;
  // Rows: % time, seconds, usecs/call, calls, [errors,] name.
  const counts = [];
  for (const line of fs.readFileSync(summary, "utf8").split("\n")) {
    const fields = line.trim().split(/\s+/);
    if (fields.length >= 5 && /^\d+$/.test(fields[3])) counts.push([fields.at(-1), Number(fields[3])]);
  }
  const total = counts.find(([name]) => name === "total")?.[1];
  const top = counts.filter(([name]) => name !== "total").sort((a, b) => b[1] - a[1]).slice(0, 6);
  return `${total} calls: ${top.map(([name, count]) => `${name} ${count}`).join(", ")}`;
}

{
  const installed = installedLauncher();
  const bareNode = [process.execPath, ["-e", "0"], { env: {} }];
  // What any script file costs over `node -e 0`: finding, reading and
  // compiling it through the module loader.
  const emptyScript = path.join(scratch, "empty.js");
  fs.writeFileSync(emptyScript, "");
  // The steps of a start, each a script that stops after it: the loader
  // compiled, then the addon found and loaded (no run, so Node's own exit).
  const installedRoot = path.dirname(path.dirname(installed));
  const loaderFile = JSON.stringify(path.join(installedRoot, "bin", "addon-loader.js"));
  const steps = { "the loader required": `require(${loaderFile});\n`, "the addon found and loaded": `require(${loaderFile}).loadAddon(${JSON.stringify(installedRoot)});\n` };
  const stepScripts = Object.entries(steps).map(([name, text]) => {
    const file = path.join(scratch, `${name.replace(/\W+/g, "-")}.js`);
    fs.writeFileSync(file, text);
    return [name, [process.execPath, [file], { env: {} }]];
  });
  const cases = [
    ["an empty script", [process.execPath, [emptyScript], { env: {} }]],
    ["--version", [process.execPath, [installed, "--version"], { env: {} }]],
    ["react-ts, no tools on PATH", ours("react-ts", { PATH: emptyPath }, installed)],
  ];
  for (const [name, command] of [...cases.slice(0, 1), ...stepScripts, ...cases.slice(1)]) {
    const timed = interleaved(bareNode, command, runOnce, 2 * RUNS);
    const [node, run] = timed;
    const spread = timed.pairs.map((ratio) => ratio.toFixed(2)).join(" to ");
    rows.push([`${name}, installed, env -i`, ms(run), `node -e 0 ${ms(node)}`, `${(run / node).toFixed(3)} x (middle half of the pairs ${spread})`]);
  }
  // With the machine's tools the counts include the probes' own processes.
  const traced = [
    ["node -e 0", bareNode],
    ...cases,
    ["react-ts, the machine's tools, probes included", ours("react-ts", withEnv({}), installed)],
    ["yew, the machine's tools, probes included", ours("yew", withEnv({}), installed)],
  ];
  for (const [name, command] of traced) {
    const calls = systemCalls(command);
    if (calls) callRows.push([`system calls, ${name}`, calls]);
  }
}

{
  const [node, run] = interleaved(nodeEmpty, ours("react-ts", noTools));
  rows.push(["react-ts, no tools on PATH", ms(run), `node -e 0 ${ms(node)}`, `${(run / node).toFixed(3)} x`]);
}
for (const template of ["react-ts", "yew"]) {
  const [node, run] = interleaved(nodeEmpty, ours(template, slow));
  rows.push([`${template}, every probe 100 ms`, ms(run), `node -e 0 ${ms(node)}`, `+${(run - node).toFixed(1)} ms`]);
}
{
  const [viteTime, run] = interleaved(vite, ours("react-ts", real));
  rows.push(["react-ts, the machine's tools", ms(run), `create-vite 9 ${ms(viteTime)}`, `${(run / viteTime).toFixed(2)} x`]);
}
// Bytes written for each key at 80 x 24 (bench/prompt_bytes.py): a letter
// typed at the end of the name, and a move down the template list.
{
  const keyBytes = (waitFor, key, program, args) => {
    const out = execFileSync("python3", [path.join(root, "bench", "prompt_bytes.py"), waitFor, key, "20", "--", process.execPath, program, ...args], {
      cwd: freshDir(),
      env: withEnv({ TERM: "xterm-256color" }),
      encoding: "utf8",
    });
    return median(JSON.parse(out));
  };
  const keys = [
    ["a letter typed", "Project name", "a", [], []],
    ["a list move", "Vanilla", "\\x1b[B", ["demo", "--identifier", "a.b", "--manager", "npm"], ["my-app"]],
  ];
  for (const [name, waitFor, key, ourArgs, viteArgs] of keys) {
    const [run, viteBytes] = [keyBytes(waitFor, key, launcher, ourArgs), keyBytes(waitFor, key, viteBin, viteArgs)];
    rows.push([`bytes per key, ${name}, 80x24`, `${run} B`, `create-vite 9 ${viteBytes} B`, `${(run / viteBytes).toFixed(2)} x`]);
  }
}
{
  const [node, run] = interleaved(nodeEmpty, ours("react-ts", noTools), peakKiB);
  rows.push(["peak memory, react-ts", `${(run / 1024).toFixed(1)} MiB`, `node -e 0 ${(node / 1024).toFixed(1)} MiB`, `+${((run - node) / 1024).toFixed(2)} MiB`]);
}

// What the addon itself costs to load: open, map, relocate and run its
// static initialisation, over what any addon costs.
{
  const emptyDir = fs.mkdtempSync(path.join(os.tmpdir(), "kavri-bench-empty-"));
  const emptySource = path.join(emptyDir, "empty.cpp");
  const emptyAddon = path.join(emptyDir, "empty.node");
  fs.writeFileSync(
    emptySource,
    // The same one export, doing nothing, so that only the size, the
    // relocations and the static initialisation of ours are left over.
    [
      "#include \"host/node_api.h\"",
      "static napi_value run(napi_env, napi_callback_info) { return nullptr; }",
      'extern "C" napi_value napi_register_module_v1(napi_env env, napi_value exports) {',
      "  napi_value function;",
      '  napi_create_function(env, "run", NAPI_AUTO_LENGTH, run, nullptr, &function);',
      '  napi_set_named_property(env, exports, "run", function);',
      "  return exports;",
      "}",
    ].join("\n") + "\n",
  );
  execFileSync("c++", ["-std=c++20", "-O2", "-shared", "-fPIC", `-I${path.join(root, "src")}`, emptySource, "-o", emptyAddon]);
  const timedLoad = (file) => [
    process.execPath,
    ["-e", `const t = process.hrtime.bigint(); process.dlopen({ exports: {} }, ${JSON.stringify(file)}); process.stdout.write(String(process.hrtime.bigint() - t));`],
    {},
  ];
  const loadMicroseconds = ([command, args]) => Number(execFileSync(command, args, { encoding: "utf8" })) / 1e3;
  const [empty, ours] = interleaved(timedLoad(emptyAddon), timedLoad(addon), loadMicroseconds);
  const size = (file) => `${(fs.statSync(file).size / 1024).toFixed(0)} KiB`;
  rows.push([`loading the addon (${size(addon)})`, `${ours.toFixed(0)} us`, `empty addon ${empty.toFixed(0)} us`, `+${(ours - empty).toFixed(0)} us`]);
  // The least that a launcher of any native addon costs: a script that
  // loads one that does nothing, in an empty environment.
  const loader = path.join(emptyDir, "load-empty.js");
  fs.writeFileSync(loader, `process.dlopen({ exports: {} }, ${JSON.stringify(emptyAddon)});\n`);
  const [node, floor] = interleaved([process.execPath, ["-e", "0"], { env: {} }], [process.execPath, [loader], { env: {} }]);
  rows.push(["a script loading an empty addon, env -i", ms(floor), `node -e 0 ${ms(node)}`, `${(floor / node).toFixed(3)} x`]);
  fs.rmSync(emptyDir, { recursive: true, force: true });
}

// `<manager> create` of ours against create-vite's, as users start them,
// for each manager and link: every run in a sandbox of its own (an empty
// home, so empty caches and an empty global folder, and a PATH holding only
// node, sh and the manager). The registry is named in each manager's own
// settings; through the throttle, the requests and bytes of every run are
// counted, and one run of each side at the slowest link is shown as a
// waterfall.
const CREATE_RUNS = Math.max(3, Number(process.env.BENCH_CREATE_RUNS ?? 7));
const LINKS = [
  { name: "loopback" },
  { name: "40 ms, 20 Mbit/s", roundTripMs: 40, megabitsPerSecond: 20 },
  { name: "100 ms, 5 Mbit/s", roundTripMs: 100, megabitsPerSecond: 5 },
];
const npmrcFor = (url) => `registry=${url}\nupdate-notifier=false\nfund=false\naudit=false\n`;
const MANAGERS = [
  {
    name: "npm", tool: "npm",
    command: (pkg, args) => ["npm", "create", `${pkg}@latest`, "--", ...args],
    configure: (home, url) => {
      fs.writeFileSync(path.join(home, ".npmrc"), npmrcFor(url));
      fs.writeFileSync(path.join(home, "global.npmrc"), "");
      return { NPM_CONFIG_GLOBALCONFIG: path.join(home, "global.npmrc") };
    },
  },
  {
    name: "pnpm", tool: "pnpm",
    command: (pkg, args) => ["pnpm", "create", pkg, ...args],
    configure: (home, url, work) => {
      for (const dir of [home, work]) fs.writeFileSync(path.join(dir, ".npmrc"), npmrcFor(url));
      return {};
    },
  },
  {
    name: "yarn 1", tool: "yarn1", program: "yarn",
    command: (pkg, args) => ["yarn", "create", pkg, ...args],
    configure: (home, url) => ({
      YARN_REGISTRY: url,
      YARN_GLOBAL_FOLDER: path.join(home, ".yarn-global"),
      YARN_CACHE_FOLDER: path.join(home, ".yarn-cache"),
      YARN_PREFIX: path.join(home, ".yarn-prefix"),
      YARN_DISABLE_SELF_UPDATE_CHECK: "true",
    }),
  },
  {
    name: "bun", tool: "bun",
    command: (pkg, args) => ["bun", "create", pkg, ...args],
    configure: (home, url) => {
      fs.writeFileSync(path.join(home, ".npmrc"), npmrcFor(url));
      return { BUN_CONFIG_REGISTRY: url };
    },
  },
];
const VITE_ARGS = ["my-app", "--template", "react-ts", "--no-interactive", "--no-immediate"];
const oursArgs = (manager) => ["my-app", "--template", "react-ts", "--manager", manager.tool.replace(/1$/, ""), "--yes"];

// One run's sandbox and the command that runs in it.
function createCommand(tools, manager, url, pkg, args) {
  const root = fs.mkdtempSync(path.join(scratch, "create-"));
  const dirs = Object.fromEntries(["home", "bin", "work", "tmp"].map((name) => [name, path.join(root, name)]));
  for (const dir of Object.values(dirs)) fs.mkdirSync(dir);
  fs.symlinkSync("/bin/sh", path.join(dirs.bin, "sh"));
  fs.symlinkSync(process.execPath, path.join(dirs.bin, "node"));
  fs.symlinkSync(tools[manager.tool], path.join(dirs.bin, manager.program ?? manager.tool));
  const env = {
    HOME: dirs.home, PATH: dirs.bin, TMPDIR: dirs.tmp,
    XDG_CONFIG_HOME: path.join(dirs.home, ".config"), XDG_CACHE_HOME: path.join(dirs.home, ".cache"),
    XDG_DATA_HOME: path.join(dirs.home, ".local", "share"), XDG_STATE_HOME: path.join(dirs.home, ".local", "state"),
    ...manager.configure(dirs.home, url, dirs.work),
  };
  const [program, ...rest] = manager.command(pkg, args);
  return { root, program: path.join(dirs.bin, program), args: rest, cwd: dirs.work, env };
}

function timedCreate({ program, args, cwd, env }) {
  const start = process.hrtime.bigint();
  const result = spawnSync(program, args, { cwd, env, stdio: ["ignore", "ignore", "pipe"], encoding: "utf8", timeout: 300_000 });
  const elapsed = Number(process.hrtime.bigint() - start) / 1e6;
  if (result.status !== 0) throw new Error(`${path.basename(program)} ${args.join(" ")} failed with ${result.status ?? result.signal}: ${result.stderr}`);
  if (!fs.existsSync(path.join(cwd, "my-app", "package.json"))) throw new Error(`${path.basename(program)} ${args.join(" ")} wrote no project`);
  return elapsed;
}

// A run's requests as lines: when each was sent, its answer's first and
// last byte, its size and path, and a bar of 20 ms a character.
function waterfall(title, requests) {
  const lines = [`\n${title}: ${requests.length} requests`];
  for (const request of requests) {
    const first = request.first ?? request.sent;
    const last = request.last ?? first;
    const bar = " ".repeat(Math.round(request.sent / 20)) + "-".repeat(Math.max(0, Math.round((first - request.sent) / 20))) +
      "=".repeat(Math.max(1, Math.round((last - first) / 20)));
    lines.push(`  ${request.sent.toFixed(0).padStart(5)} ${first.toFixed(0).padStart(5)} ${last.toFixed(0).padStart(5)} ms ` +
      `${(request.bytes / 1000).toFixed(1).padStart(6)} KB  c${request.connection} ${request.method} ${decodeURIComponent(request.path).padEnd(44).slice(0, 44)} ${bar}`);
  }
  return lines.join("\n");
}

async function npmCreateRows() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "kavri-bench-create-"));
  const [tools, release] = await Promise.all([installTools(["verdaccio", "pnpm", "yarn1", "bun"]), packedTarball(work)]);
  const manifest = await unpack(release.file, path.join(work, "unpacked"));
  const registry = await startRegistry(tools.verdaccio, path.join(work, "registry"), { own: ["create-vite"] });
  const [packedVite] = JSON.parse(execFileSync(process.execPath, [npmCli(), "pack", "--json", "--pack-destination", work, "create-vite@latest"], { cwd: work, encoding: "utf8" }));
  const throttles = [];
  const waterfalls = [];
  try {
    await publish(registry, [...release.platforms, release.file, path.join(work, packedVite.filename)], manifest, path.join(work, "registry"));
    const size = (file) => `${(fs.statSync(file).size / 1000).toFixed(0)} KB`;
    const ownPlatform = release.platforms.find((file) => path.basename(file).startsWith(`create-kavri-app-${process.platform}-${process.arch}`));
    createRows.push([`packages: ${size(release.file)} + ${size(ownPlatform)} for this platform; create-vite ${size(path.join(work, packedVite.filename))}`]);
    for (const link of LINKS) {
      const throttle = link.roundTripMs ? await startThrottle(registry.port, link) : undefined;
      if (throttle) throttles.push(throttle);
      const url = throttle ? `http://127.0.0.1:${throttle.port}/` : registry.url;
      for (const manager of MANAGERS) {
        const sides = [
          { pkg: "vite", args: VITE_ARGS, times: [], requests: [], bytes: [] },
          { pkg: "kavri-app", args: oursArgs(manager), times: [], requests: [], bytes: [] },
        ];
        // One untimed run each, which also shows that both work.
        for (const side of sides) {
          const command = createCommand(tools, manager, url, side.pkg, side.args);
          timedCreate(command);
          fs.rmSync(command.root, { recursive: true, force: true });
          await throttle?.log();
        }
        for (let i = 0; i < CREATE_RUNS; i++) {
          for (const side of sides) {
            const command = createCommand(tools, manager, url, side.pkg, side.args);
            side.times.push(timedCreate(command));
            fs.rmSync(command.root, { recursive: true, force: true });
            if (!throttle) continue;
            const { log } = await throttle.log();
            side.requests.push(log.length);
            side.bytes.push(log.reduce((sum, request) => sum + request.bytes, 0));
            if (i === 0 && link === LINKS.at(-1)) waterfalls.push(waterfall(`${manager.name} create ${side.pkg}, ${link.name}`, log));
          }
        }
        const [vite, ours] = sides.map((side) => ({
          time: median(side.times),
          traffic: side.requests.length ? `${median(side.requests)} req, ${(median(side.bytes) / 1000).toFixed(0)} KB` : "",
        }));
        createRows.push([
          `${manager.name} create, ${link.name}`, ms(ours.time), ours.traffic, `create-vite ${ms(vite.time)}`, vite.traffic,
          `${(ours.time / vite.time).toFixed(2)} x`,
        ]);
      }
    }
  } finally {
    for (const throttle of throttles) await throttle.stop();
    await registry.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
  return waterfalls;
}
const createRows = [];
const waterfalls = process.env.BENCH_SKIP_CREATE !== "1" ? await npmCreateRows() : [];

console.log(`addon: ${addon}; ${RUNS} interleaved runs per side, medians`);
const widths = [0, 1, 2, 3].map((i) => Math.max(...rows.map((row) => row[i].length)));
for (const row of rows) console.log(row.map((cell, i) => cell.padEnd(widths[i])).join("  "));
for (const [name, calls] of callRows) console.log(`${name.padEnd(widths[0])}  ${calls}`);
if (createRows.length) {
  console.log(`\n<manager> create, empty caches, ${CREATE_RUNS} interleaved runs per side, medians; requests and bytes as the link carried them`);
  const createWidths = [0, 1, 2, 3, 4, 5].map((i) => Math.max(...createRows.map((row) => (row[i] ?? "").length)));
  for (const row of createRows) console.log(row.map((cell, i) => cell.padEnd(createWidths[i])).join("  ").trimEnd());
  for (const lines of waterfalls) console.log(lines);
}

fs.rmSync(scratch, { recursive: true, force: true });
for (const dir of [emptyPath, slowTools, viteDir]) fs.rmSync(dir, { recursive: true, force: true });

if (process.env.BENCH_SKIP_MICRO !== "1") {
  // The micro-benchmarks are C++ programs of their own.
  execFileSync("cmake", ["-S", root, "-B", benchBuild, "-DCMAKE_BUILD_TYPE=Release", "-DKAVRI_BENCHMARKS=ON"], { stdio: "ignore" });
  execFileSync("cmake", ["--build", benchBuild, "--parallel", "4"], { stdio: "ignore" });
  for (const file of fs.readdirSync(path.join(root, "bench")).filter((name) => name.endsWith(".cpp")).sort()) {
    const binary = path.join(benchBuild, path.basename(file, ".cpp"));
    console.log(`\n${path.basename(file, ".cpp")}:`);
    console.log(execFileSync(binary, [], { encoding: "utf8" }).trim());
  }
}
