// The benchmarks, in one run on one machine. Whole processes, each pair of
// commands interleaved (A B A B ...) so that a change in the machine's load
// touches both sides alike, and the median of each side:
//   - `--version` and a run with no tools on PATH, in an empty environment
//     (as `env -i`) and installed as a package manager lays the package out,
//     so that the loader searches as it does for a user, against `node -e 0`
//     in the same empty environment;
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
//   - `npm create kavri-app@latest` against `npm create vite@latest`, as
//     users start them: an empty npm cache and npx folder for every run,
//     both packages fetched from one local Verdaccio (the one the client
//     tests use) that holds this release and create-vite, packed from the
//     public registry once, once over loopback and once through a proxy of our
//     own on 127.0.0.1 that makes the link a 40 ms round trip at 20 Mbit/s
//     (bench/throttle.mjs);
// then the C++ micro-benchmarks.
//
// BENCH_RUNS sets the number of runs per side (default 30, at least 20);
// KAVRI_BENCH_ADDON names the addon (default build/create_kavri_app.node);
// KAVRI_PACKAGE_TGZ names the packed release to publish (see
// scripts/pack.js; default: pack one); BENCH_SKIP_MICRO=1 leaves out the
// micro-benchmarks, BENCH_SKIP_CREATE=1 the `npm create` pair.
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

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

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

// Medians of A and B over interleaved runs, after one untimed warm-up each.
function interleaved(a, b, measure = runOnce) {
  runOnce(a);
  runOnce(b);
  const samples = [[], []];
  for (let i = 0; i < RUNS; i++) {
    samples[0].push(measure(a));
    samples[1].push(measure(b));
  }
  return samples.map(median);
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

{
  const installed = installedLauncher();
  const bareNode = [process.execPath, ["-e", "0"], { env: {} }];
  const cases = [
    ["--version", [process.execPath, [installed, "--version"], { env: {} }]],
    ["react-ts, no tools on PATH", ours("react-ts", { PATH: emptyPath }, installed)],
  ];
  for (const [name, command] of cases) {
    const [node, run] = interleaved(bareNode, command);
    rows.push([`${name}, installed, env -i`, ms(run), `node -e 0 ${ms(node)}`, `${(run / node).toFixed(3)} x`]);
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
  fs.rmSync(emptyDir, { recursive: true, force: true });
}

// Each run starts with an empty cache of its own, inside its fresh folder,
// which also holds the npx folder (`_npx` in the cache).
async function npmCreateRows() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "kavri-bench-create-"));
  const [tools, release] = await Promise.all([installTools(["verdaccio"]), packedTarball(work)]);
  const manifest = await unpack(release.file, path.join(work, "unpacked"));
  const registry = await startRegistry(tools.verdaccio, path.join(work, "registry"), { own: ["create-vite"] });
  const [packedVite] = JSON.parse(execFileSync(process.execPath, [npmCli(), "pack", "--json", "--pack-destination", work, "create-vite@latest"], { cwd: work, encoding: "utf8" }));
  const throttle = await startThrottle(registry.port, { roundTripMs: 40, megabitsPerSecond: 20 });
  try {
    await publish(registry, [...release.platforms, release.file, path.join(work, packedVite.filename)], manifest, path.join(work, "registry"));
    const size = (file) => `${(fs.statSync(file).size / 1000).toFixed(0)} KB`;
    const ownPlatform = release.platforms.find((file) => path.basename(file).startsWith(`create-kavri-app-${process.platform}-${process.arch}`));
    const links = [
      ["loopback", registry.url],
      ["40 ms, 20 Mbit/s", `http://127.0.0.1:${throttle.port}/`],
    ];
    for (const [link, url] of links) {
      const env = {};
      for (const [key, value] of Object.entries(process.env)) if (!key.startsWith("npm_") && key !== "CREATE_KAVRI_APP_ADDON") env[key] = value;
      Object.assign(env, {
        npm_config_registry: url, npm_config_yes: "true", npm_config_update_notifier: "false",
        npm_config_audit: "false", npm_config_fund: "false",
      });
      const npmCreate = (initializer, args) => [
        process.execPath,
        (cwd) => [npmCli(), "create", initializer, "--cache", path.join(cwd, ".npm-cache"), "--", ...args],
        { env, before: freshDir },
      ];
      const [viteTime, run] = interleaved(
        npmCreate("vite@latest", ["my-app", "--template", "react-ts", "--no-interactive", "--no-immediate"]),
        npmCreate("kavri-app@latest", ["my-app", "--template", "react-ts", "--manager", "npm", "--yes"]),
      );
      rows.push([
        `npm create, ${link} (${size(release.file)} + ${size(ownPlatform)})`, ms(run), `npm create vite ${ms(viteTime)}`, `${(run / viteTime).toFixed(2)} x`,
      ]);
    }
  } finally {
    await throttle.stop();
    await registry.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
}
if (process.env.BENCH_SKIP_CREATE !== "1") await npmCreateRows();

console.log(`addon: ${addon}; ${RUNS} interleaved runs per side, medians`);
const widths = [0, 1, 2, 3].map((i) => Math.max(...rows.map((row) => row[i].length)));
for (const row of rows) console.log(row.map((cell, i) => cell.padEnd(widths[i])).join("  "));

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
