// The dependency probes and the closing report, against a PATH that holds
// nothing but small fake tools.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { runCli, cleanEnv, fakeTools, tempDir, launcher, YELLOW, BLUE, BOLD, RESET } from "./helpers.mjs";

// Every tool there is, each logging its name and arguments, then behaving
// as a healthy installation does. `changes` maps a name to another body, or
// to null to leave that tool out of PATH.
const HEALTHY = {
  rustc: "exit 0",
  cargo: 'if [ "$1" = kavri ]; then echo "kavri-cli 2.1.0"; fi',
  "pkg-config": "exit 0",
  node: "exit 0",
  trunk: "exit 0",
  dx: "exit 0",
  rustup: "echo wasm32-unknown-unknown",
  kavri: 'echo "kavri-cli 2.1.0"',
  deno: "exit 0",
  bun: "exit 0",
  dotnet: "exit 0",
};

// The probes run side by side, so the order in which they log is not theirs
// to keep: a log is compared as a set of lines.
const inAnyOrder = (text) => text.split("\n").filter(Boolean).sort().map((line) => `${line}\n`).join("");

function machine(changes = {}) {
  const tools = {};
  for (const [name, body] of Object.entries({ ...HEALTHY, ...changes })) {
    if (body !== null) tools[name] = `echo "${name} $*" >>"$KAVRI_PROBE_LOG"\n${body}`;
  }
  const dir = fakeTools(tools);
  const log = path.join(dir, "probes.log");
  fs.writeFileSync(log, "");
  return { env: cleanEnv({ PATH: dir, KAVRI_PROBE_LOG: log }), log, probes: () => inAnyOrder(fs.readFileSync(log, "utf8")) };
}

function scaffold(args, tools = machine(), cwd = tempDir()) {
  return { ...runCli([...args, "--yes"], { cwd, env: tools.env }), probes: tools.probes() };
}

const blue = (text) => `${BLUE}${BOLD}${text}${RESET}`;
const Y = YELLOW;
const B = BLUE + BOLD;
const R = RESET;

const HEADER = `\n\nYour system is ${Y}missing dependencies${R} (or they do not exist in ${Y}$PATH${R}):\n`;

// The tables as the user sees them, written out: each column one space wider
// than its widest cell on both sides, names padded after their colours.
const TABLE = {
  nodeAndLinux:
    HEADER +
    `╭────────────────────┬───────────────────────────────────────────────────────╮\n` +
    `│ ${Y}Node.js${R}            │ Visit ${B}https://nodejs.org/en/download${R}                  │\n` +
    `├────────────────────┼───────────────────────────────────────────────────────┤\n` +
    `│ ${Y}webkit2gtk & rsvg2${R} │ Visit ${B}https://v2.kavri.app/start/prerequisites/#linux${R} │\n` +
    `╰────────────────────┴───────────────────────────────────────────────────────╯\n\n`,
  nodeAndWebkit:
    HEADER +
    `╭────────────┬───────────────────────────────────────────────────────╮\n` +
    `│ ${Y}Node.js${R}    │ Visit ${B}https://nodejs.org/en/download${R}                  │\n` +
    `├────────────┼───────────────────────────────────────────────────────┤\n` +
    `│ ${Y}webkit2gtk${R} │ Visit ${B}https://v2.kavri.app/start/prerequisites/#linux${R} │\n` +
    `╰────────────┴───────────────────────────────────────────────────────╯\n\n`,
  rustc:
    HEADER +
    `╭───────┬───────────────────────────────────────────────────────────────╮\n` +
    `│ ${Y}rustc${R} │ Visit ${B}https://www.rust-lang.org/tools/install${R} to install Rust │\n` +
    `╰───────┴───────────────────────────────────────────────────────────────╯\n\n`,
  cargo:
    HEADER +
    `╭───────┬───────────────────────────────────────────────────────────────╮\n` +
    `│ ${Y}Cargo${R} │ Visit ${B}https://www.rust-lang.org/tools/install${R} to install Rust │\n` +
    `╰───────┴───────────────────────────────────────────────────────────────╯\n\n`,
  rust:
    HEADER +
    `╭──────┬───────────────────────────────────────────────╮\n` +
    `│ ${Y}Rust${R} │ Visit ${B}https://www.rust-lang.org/tools/install${R} │\n` +
    `╰──────┴───────────────────────────────────────────────╯\n\n`,
  webkit:
    HEADER +
    `╭────────────┬───────────────────────────────────────────────────────╮\n` +
    `│ ${Y}webkit2gtk${R} │ Visit ${B}https://v2.kavri.app/start/prerequisites/#linux${R} │\n` +
    `╰────────────┴───────────────────────────────────────────────────────╯\n\n`,
  cliV1:
    HEADER +
    `╭───────────┬─────────────────────────────────────────────────────────╮\n` +
    `│ ${Y}Kavri CLI${R} │ Run \`${B}cargo install kavri-cli --version ^1.0.0 --locked${R}\` │\n` +
    `╰───────────┴─────────────────────────────────────────────────────────╯\n\n`,
  // Seven bars, then thirty-six: no filler in either column.
  trunk:
    HEADER +
    `╭───────┬────────────────────────────────────╮\n` +
    `│ ${Y}Trunk${R} │ Run \`${B}cargo install trunk --locked${R}\` │\n` +
    `╰───────┴────────────────────────────────────╯\n\n`,
  rustStack:
    HEADER +
    `╭───────────────┬───────────────────────────────────────────────────────────────╮\n` +
    `│ ${Y}Cargo${R}         │ Visit ${B}https://www.rust-lang.org/tools/install${R} to install Rust │\n` +
    `├───────────────┼───────────────────────────────────────────────────────────────┤\n` +
    `│ ${Y}Kavri CLI${R}     │ Run \`${B}cargo install kavri-cli --version ^2.0.0 --locked${R}\`       │\n` +
    `├───────────────┼───────────────────────────────────────────────────────────────┤\n` +
    `│ ${Y}Trunk${R}         │ Run \`${B}cargo install trunk --locked${R}\`                            │\n` +
    `├───────────────┼───────────────────────────────────────────────────────────────┤\n` +
    `│ ${Y}wasm32 target${R} │ Run \`${B}rustup target add wasm32-unknown-unknown${R}\`                │\n` +
    `╰───────────────┴───────────────────────────────────────────────────────────────╯\n\n`,
};

const MISSING = "\nTemplate created!";
const PREREQUISITES = "Make sure you have installed the prerequisites for your OS: ";

const GET_STARTED = "\nTemplate created! To get started run:\n";
const v2Commands = (run) =>
  `  ${run} kavri android init\n\nFor Desktop development, run:\n  ${run} kavri dev\n\n` +
  `For Android development, run:\n  ${run} kavri android dev\n\n`;

const SHARED_V2 = "rustc -V\ncargo -V\npkg-config webkit2gtk-4.1\npkg-config librsvg-2.0\n";

test("the whole report for each kind of stack, byte for byte", () => {
  const version1Cli = { cargo: 'if [ "$1" = kavri ]; then echo "kavri-cli 1.6.3"; fi' };
  const cases = [
    [["my-app", "-m", "npm", "-t", "vanilla"], {}, `${GET_STARTED}  cd my-app\n  npm install\n${v2Commands("npm run")}`],
    [["my-app", "-m", "cargo", "-t", "vanilla", "--kavri-version", "1"], version1Cli,
      `${GET_STARTED}  cd my-app\n  cargo kavri dev\n\n`],
    [["my app", "-m", "pnpm", "-t", "vanilla"], {}, `${GET_STARTED}  cd "my app"\n  pnpm install\n${v2Commands("pnpm")}`],
    [["my-app", "-m", "yarn", "-t", "react-ts"], {}, `${GET_STARTED}  cd my-app\n  yarn\n${v2Commands("yarn")}`],
    [["my-app", "-m", "dotnet", "-t", "blazor"], {}, `${GET_STARTED}  cd my-app\n${v2Commands("cargo")}`],
  ];
  for (const [args, changes, expected] of cases) {
    const { status, stdout, stderr } = scaffold(args, machine(changes));
    assert.deepEqual({ status, stdout, stderr }, { status: 0, stdout: expected, stderr: "" }, args.join(" "));
  }
});

test("a project written into the current directory has no cd line", () => {
  const result = scaffold([".", "-m", "npm", "-t", "vanilla"]);
  assert.equal(result.status, 0);
  assert.equal(result.stdout, `${GET_STARTED}  npm install\n${v2Commands("npm run")}`);
});

test("something missing: the table, then the prerequisites line", () => {
  const result = scaffold(["my-app", "-m", "npm", "-t", "vanilla"], machine({ node: null, "pkg-config": "exit 1" }));
  assert.deepEqual(
    { status: result.status, stderr: result.stderr },
    { status: 0, stderr: "" },
  );
  assert.equal(
    result.stdout,
    MISSING +
      TABLE.nodeAndLinux +
      `${PREREQUISITES}${blue("https://v2.kavri.app/start/prerequisites/")}, then run:\n` +
      `  cd my-app\n  npm install\n${v2Commands("npm run")}`,
  );
});

test("each column is as wide as its widest cell, rows in list order", () => {
  const cases = [
    [["-m", "cargo", "-t", "yew"], { trunk: null }, TABLE.trunk],
    [["-m", "npm", "-t", "vanilla"], { node: null, "pkg-config": '[ "$1" = librsvg-2.0 ]' }, TABLE.nodeAndWebkit],
    [["-m", "cargo", "-t", "yew"], { cargo: "exit 1", trunk: null, rustup: "exit 0" }, TABLE.rustStack],
  ];
  for (const [args, changes, table] of cases) {
    const { stdout } = scaffold(["my-app", ...args], machine(changes));
    assert.ok(stdout.startsWith(MISSING + table + PREREQUISITES), stdout);
  }
});

test("pairs report once: rustc alone, or Rust for both", () => {
  const cases = [
    [{ rustc: null }, TABLE.rustc],
    [{ cargo: "exit 1" }, TABLE.cargo],
    [{ rustc: null, cargo: null }, TABLE.rust],
    [{ "pkg-config": '[ "$1" = librsvg-2.0 ]' }, TABLE.webkit],
  ];
  for (const [changes, table] of cases) {
    const { stdout } = scaffold(["my-app", "-m", "npm", "-t", "vanilla"], machine(changes));
    assert.ok(stdout.startsWith(MISSING + table + PREREQUISITES), JSON.stringify(changes));
  }
});

test("the framework CLI must report the project's major version", () => {
  const v2 = scaffold(["my-app", "-m", "cargo", "-t", "vanilla"]);
  assert.ok(v2.stdout.startsWith(GET_STARTED), v2.stdout);
  assert.equal(v2.probes, inAnyOrder(SHARED_V2 + "cargo kavri -V\n"));

  const v1 = scaffold(["my-app", "-m", "cargo", "-t", "vanilla", "--kavri-version", "1"]);
  assert.ok(v1.stdout.startsWith(MISSING + TABLE.cliV1 + PREREQUISITES), v1.stdout);
  assert.equal(v1.probes, inAnyOrder("rustc -V\ncargo -V\npkg-config webkit2gtk-4.0\npkg-config librsvg-2.0\ncargo kavri -V\n"));
});

test("kavri itself is asked only when cargo cannot be started", () => {
  const noCargo = scaffold(["my-app", "-m", "cargo", "-t", "vanilla"], machine({ cargo: null }));
  assert.ok(noCargo.stdout.startsWith(MISSING + TABLE.cargo + PREREQUISITES), noCargo.stdout);
  assert.equal(noCargo.probes, inAnyOrder("rustc -V\npkg-config webkit2gtk-4.1\npkg-config librsvg-2.0\nkavri -V\n"));

  const noSubcommand = scaffold(
    ["my-app", "-m", "cargo", "-t", "vanilla"],
    machine({ cargo: '[ "$1" != kavri ]' }),
  );
  assert.ok(noSubcommand.stdout.includes(`${YELLOW}Kavri CLI${RESET}`), noSubcommand.stdout);
  assert.equal(noSubcommand.probes, inAnyOrder(SHARED_V2 + "cargo kavri -V\n"));
});

test("a failing rustup that lists the target still counts it as installed", () => {
  const result = scaffold(["my-app", "-m", "cargo", "-t", "yew"], machine({ rustup: "echo wasm32-unknown-unknown; exit 1" }));
  assert.ok(result.stdout.startsWith(GET_STARTED), result.stdout);
});

test("each stack runs only its own probes, once each", () => {
  const cases = [
    [["npm", "react-ts"], "node -v\n"],
    [["cargo", "yew"], "cargo kavri -V\ntrunk -V\nrustup target list --installed\n"],
    [["cargo", "dioxus"], "cargo kavri -V\ndx -V\n"],
    [["dotnet", "blazor"], "cargo kavri -V\ndotnet --info\n"],
    [["deno", "vanilla"], "cargo kavri -V\ndeno -v\n"],
    [["bun", "vanilla-ts"], "bun -v\n"],
  ];
  for (const [[manager, template], probes] of cases) {
    const result = scaffold(["my-app", "-m", manager, "-t", template]);
    assert.equal(result.status, 0, result.stderr);
    assert.equal(result.probes, inAnyOrder(SHARED_V2 + probes), `${manager}/${template}`);
  }
});

// Starts the launcher through a wrapper that records its peak memory.
function scaffoldMeasured(args, tools) {
  const wrapper = path.join(tempDir(), "measure.cjs");
  const rssFile = path.join(path.dirname(wrapper), "maxrss");
  fs.writeFileSync(
    wrapper,
    // The launcher ends the process when the run ends: the peak is taken as it does.
    `process.on("exit", () => require("node:fs").writeFileSync(${JSON.stringify(rssFile)}, String(process.resourceUsage().maxRSS)));\n` +
      `require(${JSON.stringify(launcher)});\n`,
  );
  return new Promise((resolve) => {
    const child = spawn(process.execPath, [wrapper, ...args, "--yes"], { cwd: tempDir(), env: tools.env });
    let stdout = "";
    child.stdout.setEncoding("utf8").on("data", (chunk) => (stdout += chunk));
    const killer = setTimeout(() => child.kill("SIGKILL"), 60_000);
    child.on("close", (status, signal) => {
      clearTimeout(killer);
      const maxRssKiB = fs.existsSync(rssFile) ? Number(fs.readFileSync(rssFile, "utf8")) : NaN;
      resolve({ status, signal, stdout, maxRssKiB });
    });
  });
}

// The peak of a Node.js that does nothing: the part of a run's peak that the
// runtime itself (and an emulator running it) takes.
function idlePeakKiB() {
  return Number(execFileSync(process.execPath, ["-p", "process.resourceUsage().maxRSS"], { encoding: "utf8" }));
}

function isRunning(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    return !/^\S+ \(.*\) [ZX]/s.test(stat);
  } catch {
    return false;
  }
}

test("a hanging tool and a flooding tool cannot stall the run or swamp its memory", async () => {
  const pidFile = path.join(tempDir(), "sleeper.pid");
  const tools = machine({
    // Hangs, with a grandchild that must go when the time limit kills it.
    rustc: `/bin/sleep 1000 & echo $! >"${pidFile}"; wait`,
    // 100 MB on each stream, then a healthy exit.
    cargo: "/usr/bin/head -c 100000000 /dev/zero; /usr/bin/head -c 100000000 /dev/zero >&2",
  });
  const result = await scaffoldMeasured(["my-app", "-m", "npm", "-t", "vanilla"], tools);
  assert.deepEqual({ status: result.status, signal: result.signal }, { status: 0, signal: null });
  assert.equal(
    result.stdout,
    MISSING +
      "\n\ncould not check: rustc (no answer within 15 s)\n\n" +
      `${PREREQUISITES}${blue("https://v2.kavri.app/start/prerequisites/")}, then run:\n` +
      `  cd my-app\n  npm install\n${v2Commands("npm run")}`,
  );
  const idle = idlePeakKiB();
  assert.ok(result.maxRssKiB < idle + 64 * 1024, `peak memory ${result.maxRssKiB} KiB, idle ${idle} KiB`);
  assert.equal(isRunning(Number(fs.readFileSync(pidFile, "utf8"))), false);
});

const strace = spawnSync("sh", ["-c", "command -v strace"], { encoding: "utf8" }).stdout.trim();
const straceWorks = strace !== "" && spawnSync(strace, ["-qq", "-e", "trace=none", "true"]).status === 0;

// A run in which the system refuses every process that the run starts, as a
// process limit would, while the threads that Node.js and the run start
// before it are let through. strace counts the calls of the run's own
// thread, so a first, traced run tells how many of them start threads.
function scaffoldWithoutProcesses(args, tools) {
  const log = path.join(tempDir(), "clones");
  const traced = ["-qq", "-o", log, "-e", "trace=clone,clone3,vfork,fork"];
  spawnSync(strace, [...traced, process.execPath, launcher, ...args, "--yes"], { cwd: tempDir(), env: tools.env });
  const calls = fs.readFileSync(log, "utf8").split("\n").filter((line) => /^\w+\(/.test(line));
  const threads = calls.slice(0, calls.findIndex((line) => !line.includes("CLONE_THREAD")));
  const injections = ["clone", "clone3", "vfork", "fork"].flatMap((name) => {
    const before = threads.filter((line) => line.startsWith(`${name}(`)).length;
    return ["-e", `inject=${name}:error=EAGAIN:when=${before + 1}+`];
  });
  const cwd = tempDir();
  fs.writeFileSync(tools.log, "");
  const result = spawnSync(strace, ["-qq", "-o", "/dev/null", ...injections, process.execPath, launcher, ...args, "--yes"], {
    cwd, env: tools.env, encoding: "utf8",
  });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr, probes: tools.probes() };
}

test("probes that the system cannot start are named as not checked, not as missing", { skip: !straceWorks && "needs strace" }, () => {
  const cases = [
    [["my-app", "-m", "npm", "-t", "vanilla"], {}, "Rust, Node.js, webkit2gtk & rsvg2"],
    [["my-app", "-m", "cargo", "-t", "yew"], {}, "Rust, Kavri CLI, Trunk, wasm32 target, webkit2gtk & rsvg2"],
  ];
  for (const [args, changes, names] of cases) {
    const result = scaffoldWithoutProcesses(args, machine(changes));
    assert.deepEqual(
      result,
      {
        status: 0,
        stdout:
          MISSING +
          `\n\ncould not check: ${names} (Resource temporarily unavailable (os error 11))\n\n` +
          `${PREREQUISITES}${blue("https://v2.kavri.app/start/prerequisites/")}, then run:\n` +
          `  cd my-app\n${args[2] === "npm" ? `  npm install\n${v2Commands("npm run")}` : v2Commands("cargo")}`,
        stderr: "",
        probes: "",
      },
      args.join(" "),
    );
  }
});
