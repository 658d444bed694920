// The package as its users get it: packed, published to a local registry,
// and created by each package manager's own create command, in a folder with
// its own home, caches and configuration, with a PATH that holds only that
// manager, node (where the case runs on Node.js) and sh. Each manager
// downloads, installs and starts the package its own way and passes its user
// agent, from which the launcher picks the commands of the closing report
// and the program name of the help text.
import { describe, after, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { run, whenStopped } from "./processes.mjs";
import { TOOLS, cacheRoot, installTools } from "./toolbox.mjs";
import { startRegistry, publish, PACKAGE } from "./registry.mjs";
import { packedTarball, unpack } from "./package.mjs";
import { listFiles } from "../files.mjs";
import { createRequire } from "node:module";

const { buildCommand } = createRequire(import.meta.url)("../../bin/addon-failure.js");

const GREEN = "\x1b[32m";
const RESET = "\x1b[0m";
const strip = (text) => text.replace(/\x1b\[[0-9;]*m/g, "");

const PROJECT = "my-app";
const TEMPLATE = "react-ts";
// Long options only: `bun create` takes short ones such as -t for itself.
const CREATE_ARGS = [PROJECT, "--template", TEMPLATE, "--yes"];

// What each manager's users run after the project is written.
const COMMANDS = {
  npm: { install: "npm install", run: "npm run" },
  pnpm: { install: "pnpm install", run: "pnpm" },
  yarn: { install: "yarn", run: "yarn" },
  bun: { install: "bun install", run: "bun run" },
  deno: { install: "deno install", run: "deno task" },
};

// A few files that a react-ts project cannot be without; the whole tree is
// compared with what the unpacked package writes by itself.
const KEY_FILES = [
  "package.json", "index.html", "vite.config.ts", "tsconfig.json", "src/main.tsx", "src/App.tsx", "src/App.css",
  "src-kavri/Cargo.toml", "src-kavri/kavri.conf.json", "src-kavri/src/main.rs", "src-kavri/src/lib.rs",
];

const npmrc = (registry) => `registry=${registry.url}\nupdate-notifier=false\nfund=false\naudit=false\n`;

// One entry per way of creating a project. `programs` maps a name on the
// run's PATH to a tool found by installTools; `configure` writes the
// manager's settings into the run's folders and returns its variables.
const CASES = [
  {
    title: "npm create kavri-app@latest --",
    manager: "npm",
    programs: { npm: "npm" },
    node: true,
    command: (args) => ["npm", "create", `kavri-app@latest`, "--", ...args],
    helpName: "npm create kavri-app --",
    configure: ({ home }, registry) => {
      fs.writeFileSync(path.join(home, ".npmrc"), npmrc(registry));
      fs.writeFileSync(path.join(home, "global.npmrc"), "");
      return { NPM_CONFIG_GLOBALCONFIG: path.join(home, "global.npmrc") };
    },
  },
  {
    title: "pnpm create kavri-app",
    manager: "pnpm",
    programs: { pnpm: "pnpm" },
    node: true,
    command: (args) => ["pnpm", "create", "kavri-app", ...args],
    helpName: "pnpm create kavri-app",
    configure: ({ home, work }, registry) => {
      fs.writeFileSync(path.join(home, ".npmrc"), npmrc(registry));
      fs.writeFileSync(path.join(work, ".npmrc"), npmrc(registry));
      return {};
    },
  },
  {
    title: "yarn create kavri-app (yarn 1)",
    manager: "yarn",
    programs: { yarn: "yarn1" },
    node: true,
    command: (args) => ["yarn", "create", "kavri-app", ...args],
    helpName: "yarn create kavri-app",
    // Yarn 1 installs `create` packages globally, which for root means
    // /usr/local unless these folders say otherwise.
    configure: ({ home }, registry) => ({
      YARN_REGISTRY: registry.url,
      YARN_GLOBAL_FOLDER: path.join(home, ".yarn-global"),
      YARN_CACHE_FOLDER: path.join(home, ".yarn-cache"),
      YARN_PREFIX: path.join(home, ".yarn-prefix"),
      YARN_DISABLE_SELF_UPDATE_CHECK: "true",
    }),
  },
  {
    title: "yarn create kavri-app (yarn 4)",
    manager: "yarn",
    programs: { yarn: "yarn4" },
    node: true,
    command: (args) => ["yarn", "create", "kavri-app", ...args],
    helpName: "yarn create kavri-app",
    // `yarn dlx` outside a project reads only the home folder's settings.
    // Yarn 4 holds back versions published within its age gate, as the
    // tarball here was a minute ago.
    configure: ({ home }, registry) => {
      fs.writeFileSync(
        path.join(home, ".yarnrc.yml"),
        `npmRegistryServer: "${registry.url}"\nunsafeHttpWhitelist:\n  - "127.0.0.1"\nnpmMinimalAgeGate: 0\nenableTelemetry: false\n`,
      );
      return {};
    },
  },
  {
    title: "bun create kavri-app, on Node.js",
    manager: "bun",
    programs: { bun: "bun" },
    node: true,
    command: (args) => ["bun", "create", "kavri-app", ...args],
    helpName: "bun create kavri-app",
    configure: ({ home }, registry) => {
      fs.writeFileSync(path.join(home, ".npmrc"), npmrc(registry));
      return { BUN_CONFIG_REGISTRY: registry.url };
    },
  },
  {
    // Without node on PATH, bun runs the launcher's `#!/usr/bin/env node`
    // with its own runtime, which must load the addon too.
    title: "bun create kavri-app, on Bun's runtime",
    manager: "bun",
    programs: { bun: "bun" },
    node: false,
    command: (args) => ["bun", "create", "kavri-app", ...args],
    helpName: "bun create kavri-app",
    configure: ({ home }, registry) => {
      fs.writeFileSync(path.join(home, ".npmrc"), npmrc(registry));
      return { BUN_CONFIG_REGISTRY: registry.url };
    },
  },
  {
    // `--yes` of `deno init` grants the permissions that it would otherwise
    // ask for on a terminal. Deno holds back versions younger than a day;
    // `deno init` takes no flag for that, but reads deno.json.
    title: "deno init --npm kavri-app",
    manager: "deno",
    programs: { deno: "deno" },
    node: false,
    command: (args) => ["deno", "init", "--npm", "--yes", "kavri-app", ...args],
    helpName: "deno init --npm kavri-app",
    configure: ({ work, home }, registry) => {
      fs.writeFileSync(path.join(work, "deno.json"), '{ "minimumDependencyAge": 0 }\n');
      return { NPM_CONFIG_REGISTRY: registry.url, DENO_DIR: path.join(home, ".deno"), DENO_NO_UPDATE_CHECK: "1" };
    },
  },
  {
    // `deno run npm:` sets the same user agent as `deno init --npm`, so the
    // launcher cannot tell the two apart and names the init form in help.
    title: "deno run -A npm:create-kavri-app",
    manager: "deno",
    programs: { deno: "deno" },
    node: false,
    command: (args) => ["deno", "run", "-A", "--minimum-dependency-age=0", `npm:${PACKAGE}`, ...args],
    helpName: "deno init --npm kavri-app",
    configure: ({ home }, registry) => ({
      NPM_CONFIG_REGISTRY: registry.url,
      DENO_DIR: path.join(home, ".deno"),
      DENO_NO_UPDATE_CHECK: "1",
    }),
  },
  // Installed for good rather than run once: the package manager's own
  // global install, then the command it put on PATH, started directly (so
  // no user agent, and the plain program name in help).
  {
    title: "npm install -g --ignore-scripts, then create-kavri-app",
    manager: "npm",
    programs: { npm: "npm" },
    node: true,
    command: (args) => globalInstall(["npm", "install", "-g", "--ignore-scripts", PACKAGE], args, "npm"),
    helpName: PACKAGE,
    configure: ({ home, bin }, registry) => {
      fs.writeFileSync(path.join(home, ".npmrc"), npmrc(registry));
      return { NPM_CONFIG_PREFIX: path.join(home, "global"), PATH: `${path.join(home, "global", "bin")}:${bin}` };
    },
  },
  {
    title: "pnpm add -g, then create-kavri-app",
    manager: "pnpm",
    programs: { pnpm: "pnpm" },
    node: true,
    command: (args) => globalInstall(["pnpm", "add", "-g", PACKAGE], args, "pnpm"),
    helpName: PACKAGE,
    configure: ({ home, bin }, registry) => {
      fs.writeFileSync(path.join(home, ".npmrc"), npmrc(registry));
      return { PNPM_HOME: path.join(home, "pnpm"), PATH: `${path.join(home, "pnpm", "bin")}:${bin}` };
    },
  },
  {
    title: "yarn global add (yarn 1), then create-kavri-app",
    manager: "yarn",
    programs: { yarn: "yarn1" },
    node: true,
    command: (args) => globalInstall(["yarn", "global", "add", PACKAGE], args, "yarn"),
    helpName: PACKAGE,
    configure: ({ home, bin }, registry) => ({
      YARN_REGISTRY: registry.url,
      YARN_GLOBAL_FOLDER: path.join(home, ".yarn-global"),
      YARN_CACHE_FOLDER: path.join(home, ".yarn-cache"),
      YARN_PREFIX: path.join(home, ".yarn-prefix"),
      YARN_DISABLE_SELF_UPDATE_CHECK: "true",
      PATH: `${path.join(home, ".yarn-prefix", "bin")}:${bin}`,
    }),
  },
  {
    title: "bun add -g, then create-kavri-app",
    manager: "bun",
    programs: { bun: "bun" },
    node: true,
    command: (args) => globalInstall(["bun", "add", "-g", PACKAGE], args, "bun"),
    helpName: PACKAGE,
    configure: ({ home, bin }, registry) => {
      fs.writeFileSync(path.join(home, ".npmrc"), npmrc(registry));
      return { BUN_CONFIG_REGISTRY: registry.url, BUN_INSTALL: path.join(home, ".bun"), PATH: `${path.join(home, ".bun", "bin")}:${bin}` };
    },
  },
  {
    // Deno reads the installed launcher as CommonJS because its package says so.
    title: "deno run -A on the launcher that npm install -g put in place",
    manager: "npm",
    programs: { npm: "npm", deno: "deno" },
    node: true,
    command: (args) =>
      globalInstall(["npm", "install", "-g", "--ignore-scripts", PACKAGE], args, "npm", `deno run -A "$NPM_CONFIG_PREFIX/lib/node_modules/${PACKAGE}/bin/${PACKAGE}.js"`),
    helpName: PACKAGE,
    configure: ({ home, bin }, registry) => {
      fs.writeFileSync(path.join(home, ".npmrc"), npmrc(registry));
      return { NPM_CONFIG_PREFIX: path.join(home, "global"), DENO_DIR: path.join(home, ".deno"), DENO_NO_UPDATE_CHECK: "1" };
    },
  },
  {
    // The one file that needs no registry: no platform package to fetch, and
    // the registry named is a port where nothing listens.
    title: "npm install -g of the self-contained tarball, with no registry",
    manager: "npm",
    programs: { npm: "npm" },
    node: true,
    command: (args) => globalInstall(["npm", "install", "-g", offlineTarball], args, "npm"),
    helpName: PACKAGE,
    configure: ({ home, bin }) => {
      fs.writeFileSync(path.join(home, ".npmrc"), npmrc({ url: "http://127.0.0.1:9/" }));
      return { NPM_CONFIG_PREFIX: path.join(home, "global"), PATH: `${path.join(home, "global", "bin")}:${bin}` };
    },
  },
];

// Where npm puts the package: the npm steps that put it there, the command
// that starts it (with `--version` added), and its root. The folder names
// hold spaces, which the printed command must quote.
const BUILT_FROM_SOURCE = [
  {
    title: "a global install",
    install: [["install", "-g", PACKAGE]],
    start: (box) => [path.join(box.home, "global", "bin", PACKAGE)],
    root: (box) => path.join(box.home, "global", "lib", "node_modules", PACKAGE),
  },
  {
    title: "a local install",
    install: [["init", "-y"], ["install", PACKAGE]],
    start: (box) => [path.join(box.work, "node_modules", ".bin", PACKAGE)],
    root: (box) => path.join(box.work, "node_modules", PACKAGE),
  },
  {
    title: "the npx cache",
    install: [],
    start: () => ["npm", "exec", "--yes", "--", PACKAGE],
    root: (box) => {
      const npx = path.join(box.home, ".npm", "_npx");
      return path.join(npx, fs.readdirSync(npx)[0], "node_modules", PACKAGE);
    },
  },
];

// Installs with `install`, then runs the installed command (by default the
// one on PATH) with `args` and the manager that installed it.
function globalInstall(install, args, manager, runner = PACKAGE) {
  const script = `${install.map((word) => `'${word}'`).join(" ")} >&2 && exec ${runner} "$@"`;
  return ["sh", "-c", script, "sh", ...args, ...(args.includes("--help") ? [] : ["--manager", manager])];
}

// What a run may keep from this machine's environment: locale, time zone,
// how to reach the network (certificates, proxies), so that a manager that
// looks past the local registry fails on the name it asked for rather than
// on a certificate, and the test command's compiler cache, which the builds
// from source go through as every other build of it does.
const PASSED_ON = /^(LANG|LANGUAGE|LC_[A-Z]+|TZ|NODE_EXTRA_CA_CERTS|SSL_CERT_FILE|SSL_CERT_DIR|(HTTPS?|NO|ALL)_PROXY|CCACHE_(DIR|NOHASHDIR|COMPILERCHECK)|CMAKE_(C|CXX)_COMPILER_LAUNCHER)$/i;

let tempRoot;
let tools;
let registry;
let manifest;
let launcher;
let offlineTarball;
const timings = [];

function makeSandbox(kase, label) {
  const slug = `${kase.title.replace(/[^a-z0-9]+/gi, "-").replace(/^-|-$/g, "").toLowerCase()}-${label}`;
  const root = fs.mkdtempSync(path.join(tempRoot, `${slug}-`));
  const dirs = Object.fromEntries(["home", "bin", "work", "tmp"].map((name) => [name, path.join(root, name)]));
  for (const dir of Object.values(dirs)) fs.mkdirSync(dir);
  fs.symlinkSync("/bin/sh", path.join(dirs.bin, "sh"));
  if (kase.node) fs.symlinkSync(process.execPath, path.join(dirs.bin, "node"));
  for (const [name, tool] of Object.entries(kase.programs)) fs.symlinkSync(tools[tool], path.join(dirs.bin, name));
  const env = {};
  for (const [key, value] of Object.entries(process.env)) if (PASSED_ON.test(key)) env[key] = value;
  Object.assign(env, {
    HOME: dirs.home,
    PATH: dirs.bin,
    TMPDIR: dirs.tmp,
    XDG_CONFIG_HOME: path.join(dirs.home, ".config"),
    XDG_CACHE_HOME: path.join(dirs.home, ".cache"),
    XDG_DATA_HOME: path.join(dirs.home, ".local", "share"),
    XDG_STATE_HOME: path.join(dirs.home, ".local", "state"),
    ...kase.configure(dirs, registry),
  });
  return { ...dirs, env };
}

async function runCase(kase, args, label) {
  const box = makeSandbox(kase, label);
  const [program, ...rest] = kase.command(args);
  const result = await run(path.join(box.bin, program), rest, { cwd: box.work, env: box.env, timeout: 300_000 });
  timings.push(`${kase.title} ${label}: ${result.seconds.toFixed(1)} s`);
  const shown = `${kase.command(args).join(" ")} in ${box.work}\n--- stdout\n${result.stdout}\n--- stderr\n${result.stderr}`;
  if (result.error) assert.fail(`${result.error.message}\n${shown}`);
  assert.equal(result.status, 0, `exit status ${result.status ?? result.signal} of ${shown}`);
  return { ...result, box, shown };
}


// What the unpacked package writes when started directly with the manager
// named on the command line: the tree that each manager's run must match.
const references = new Map();
function referenceProject(manager) {
  if (!references.has(manager)) {
    references.set(
      manager,
      (async () => {
        const cwd = fs.mkdtempSync(path.join(tempRoot, `reference-${manager}-`));
        const env = { HOME: cwd, PATH: path.dirname(process.execPath) };
        const result = await run(process.execPath, [launcher, ...CREATE_ARGS, "--manager", manager], { cwd, env, timeout: 120_000 });
        if (result.error || result.status !== 0) {
          throw new Error(`the unpacked package failed to write the reference project: ${result.error?.message ?? result.status}\n${result.stdout}${result.stderr}`);
        }
        return path.join(cwd, PROJECT);
      })(),
    );
  }
  return references.get(manager);
}

function expectedCommandLines(manager) {
  const { install, run: runCommand } = COMMANDS[manager];
  return [
    `  cd ${PROJECT}`,
    `  ${install}`,
    `  ${runCommand} kavri android init`,
    "",
    "For Desktop development, run:",
    `  ${runCommand} kavri dev`,
    "",
    "For Android development, run:",
    `  ${runCommand} kavri android dev`,
    "",
  ];
}

// The closing report, from "Template created!" on. With no Rust toolchain
// and no pkg-config on PATH the same two rows are missing for every case,
// which also shows that node (or deno, or bun) was found where needed.
function checkReport(stdout, manager, shown) {
  const lines = stdout.split("\n");
  const created = lines.indexOf("Template created!");
  assert.ok(created > 0 && lines[created - 1] === "", `no "Template created!" line after an empty one in ${shown}`);
  const prerequisites = "Make sure you have installed the prerequisites for your OS: ";
  const then = lines.findIndex((line, index) => index > created && line.startsWith(prerequisites) && line.endsWith(", then run:"));
  assert.ok(then > created, `no prerequisites line after "Template created!" in ${shown}`);
  const missing = lines
    .slice(created, then)
    .filter((line) => line.startsWith("│ "))
    .map((line) => strip(line).split("│")[1].trim());
  assert.deepEqual(missing, ["Rust", "webkit2gtk & rsvg2"], `missing-dependency rows in ${shown}`);
  const expected = expectedCommandLines(manager);
  assert.deepEqual(lines.slice(then + 1, then + 1 + expected.length), expected, `command lines of the report in ${shown}`);
}

async function checkProject(projectDir, manager, shown) {
  assert.ok(fs.existsSync(projectDir), `${projectDir} was not written by ${shown}`);
  const files = listFiles(projectDir);
  for (const file of KEY_FILES) assert.ok(files.includes(file), `${file} is missing from ${projectDir}`);
  const packageJson = JSON.parse(fs.readFileSync(path.join(projectDir, "package.json"), "utf8"));
  assert.equal(packageJson.name, PROJECT);
  const conf = JSON.parse(fs.readFileSync(path.join(projectDir, "src-kavri", "kavri.conf.json"), "utf8"));
  assert.equal(conf.build?.beforeDevCommand, `${COMMANDS[manager].run} dev`, "beforeDevCommand of kavri.conf.json");

  const reference = await referenceProject(manager);
  assert.deepEqual(files, listFiles(reference), `files of ${projectDir} against the unpacked package's own run`);
  const differing = files.filter((file) => !fs.readFileSync(path.join(projectDir, file)).equals(fs.readFileSync(path.join(reference, file))));
  assert.deepEqual(differing, [], `files whose content differs from the unpacked package's own run`);
}

// Tools, tarball and registry are made once, by the first test that needs
// them; every test awaits the same promise, so that a tool that cannot be
// installed or a registry that does not work fails each test with its reason.
let preparation;
function prepared() {
  preparation ??= (async () => {
    tempRoot = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), "kavri-clients-")));
    whenStopped(() => fs.rmSync(tempRoot, { recursive: true, force: true }));
    const started = Date.now();
    const since = () => `${((Date.now() - started) / 1000).toFixed(1)} s`;
    const [found, tarball] = await Promise.all([
      installTools().then((result) => (timings.push(`clients ready in ${cacheRoot}: ${since()}`), result)),
      packedTarball(tempRoot).then((result) => (timings.push(`tarball ${process.env.KAVRI_PACKAGE_TGZ ? "given" : "packed"}: ${since()}`), result)),
    ]);
    tools = found;
    manifest = await unpack(tarball.file, path.join(tempRoot, "unpacked"));
    // The self-contained tarball writes the reference projects: the main one
    // holds no addon of its own.
    await unpack(tarball.offline, path.join(tempRoot, "offline"));
    launcher = path.join(tempRoot, "offline", "package", manifest.bin[PACKAGE]);
    const startedRegistry = Date.now();
    registry = await startRegistry(tools.verdaccio, path.join(tempRoot, "registry"));
    offlineTarball = tarball.offline;
    await publish(registry, [...tarball.platforms, tarball.file], manifest, path.join(tempRoot, "registry"));
    timings.push(`registry up and ${path.basename(tarball.file)} published: ${((Date.now() - startedRegistry) / 1000).toFixed(1)} s`);
  })();
  return preparation;
}

// Packing on a small machine builds the addon first, which the first tests
// wait for.
const TEST_TIMEOUT = 60 * 60_000;

describe(`${PACKAGE} published to a local registry`, { concurrency: true }, () => {
  after(async () => {
    await registry?.stop();
    const versions = Object.values(TOOLS).map((tool) => `${tool.package}@${tool.version}`);
    if (timings.length) console.log(`clients: ${versions.join(", ")}\ntimings:\n  ${timings.join("\n  ")}`);
    if (tempRoot && !process.env.KAVRI_CLIENTS_KEEP) fs.rmSync(tempRoot, { recursive: true, force: true });
    else if (tempRoot) console.log(`kept ${tempRoot}`);
  });

  for (const kase of CASES) {
    test(`${kase.title}: writes the project and names ${kase.manager}'s commands`, { timeout: TEST_TIMEOUT }, async () => {
      await prepared();
      const { box, stdout, shown } = await runCase(kase, CREATE_ARGS, "create");
      await checkProject(path.join(box.work, PROJECT), kase.manager, shown);
      checkReport(stdout, kase.manager, shown);
    });

    test(`${kase.title} --help: shows the program as "${kase.helpName}"`, { timeout: TEST_TIMEOUT }, async () => {
      await prepared();
      const { stdout, shown } = await runCase(kase, ["--help"], "help");
      const lines = stdout.split("\n");
      const header = lines.findIndex((line) => /^\x1b\[32m.*\x1b\[0m \d+\.\d+\.\d+$/.test(line));
      assert.ok(header > 0, `no help header in ${shown}`);
      assert.equal(lines[header], `${GREEN}${kase.helpName}${RESET} ${manifest.version}`);
      assert.equal(lines[header - 1], "");
      assert.equal(lines[header + 1], "Rapidly scaffold out a new kavri app project.");
      assert.equal(lines[header + 4], `  ${kase.helpName} [OPTIONS] [PROJECTNAME]`);
    });
  }

  // Without its platform package (left out, as npm does when told to omit
  // optional packages, and taken away by hand from a global install, where
  // npm keeps them anyway) the launcher names the build command, and that
  // command, as printed, builds the addon wherever npm put the package: it
  // fetches the sources from the registry with npm and builds them with this
  // machine's CMake and compiler.
  for (const place of BUILT_FROM_SOURCE) {
    test(`the build command works as printed in ${place.title}`, { timeout: TEST_TIMEOUT }, async () => {
      await prepared();
      const box = makeSandbox(CASES[0], `build-${place.title}`);
      const env = {
        ...box.env, NPM_CONFIG_OMIT: "optional", NPM_CONFIG_PREFIX: path.join(box.home, "global"),
        PATH: `${box.bin}:/usr/bin:/bin`, CMAKE_BUILD_PARALLEL_LEVEL: "4",
        // Each sandbox is new each run: the compiler cache finds the objects
        // of the last build by paths relative to the sandboxes' root.
        CCACHE_BASEDIR: tempRoot,
      };
      const inBox = (command, args) => run(command, args, { cwd: box.work, env, timeout: 900_000 });
      const shown = (result) => `in ${box.work}\n--- stdout\n${result.stdout}\n--- stderr\n${result.stderr}`;
      for (const step of place.install) {
        const result = await inBox(path.join(box.bin, "npm"), step);
        assert.equal(result.status, 0, `npm ${step.join(" ")} ${shown(result)}`);
      }
      const [program, ...args] = place.start(box);
      const start = () => inBox(program === "npm" ? path.join(box.bin, "npm") : program, [...args, "--version"]);
      // npx installs only when started, and then leaves the optional packages out.
      const installed = place.install.length ? place.root(box) : undefined;
      for (const dir of installed ? [path.dirname(installed), path.join(installed, "node_modules")] : []) {
        for (const name of fs.existsSync(dir) ? fs.readdirSync(dir) : []) {
          if (name.startsWith(`${PACKAGE}-`)) fs.rmSync(path.join(dir, name), { recursive: true });
        }
      }
      const failed = await start();
      assert.equal(failed.status, 1, shown(failed));
      const printed = /, run:\n {2}(.*)\n$/.exec(failed.stderr)?.[1];
      assert.equal(printed, buildCommand(place.root(box)), shown(failed));
      const build = await inBox("/bin/sh", ["-c", printed]);
      assert.equal(build.status, 0, shown(build));
      assert.match(build.stdout, new RegExp(`\nFetching the sources, create-kavri-app-source@${manifest.version}, with npm\.\n`));
      const works = await start();
      assert.deepEqual({ status: works.status, stdout: works.stdout }, { status: 0, stdout: `${manifest.version}\n` }, shown(works));
    });
  }

  // Without its platform package the main package has no addon; the launcher
  // says so and names the command that builds one.
  test("the main tarball alone names the command that builds the addon", { timeout: TEST_TIMEOUT }, async () => {
    await prepared();
    const root = path.join(tempRoot, "unpacked", "package");
    const result = await run(process.execPath, [path.join(root, manifest.bin[PACKAGE]), "--version"], {
      env: { PATH: path.dirname(process.execPath), HOME: tempRoot }, timeout: 60_000,
    });
    assert.equal(result.status, 1);
    assert.match(result.stderr, /^create-kavri-app: no native addon loads on this machine /);
    assert.ok(result.stderr.endsWith(`, run:\n  node ${root}/scripts/install.js\n`), result.stderr);
  });
});
