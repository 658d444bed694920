// The command line and the JavaScript boundary of the addon.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { runCli, cleanEnv, tempDir, launcher, repoRoot, GREEN, YELLOW, RED, BOLD, RESET, addonFile } from "./helpers.mjs";
import { MANAGERS, TEMPLATES } from "../catalog.mjs";

const list = (names) => names.map((name) => `${GREEN}${name}${RESET}`).join(", ");
const errorLine = (message) => `${BOLD}${RED}error${RESET}: ${message}\n`;

function helpText(bin) {
  const g = (text) => `${GREEN}${text}${RESET}`;
  return [
    "",
    `${g(bin)} 4.8.0`,
    "Rapidly scaffold out a new kavri app project.",
    "",
    `${YELLOW}USAGE:${RESET}`,
    `  ${bin} [OPTIONS] [PROJECTNAME]`,
    "",
    `${YELLOW}ARGS:${RESET}`,
    `  ${g("<PROJECTNAME>")}                 Specify project name which is used for the directory, package.json and Cargo.toml`,
    "",
    `${YELLOW}OPTIONS:${RESET}`,
    `  ${g("-m")}, ${g("--manager <MANAGER>")}       Specify preferred package manager [${list(MANAGERS)}]`,
    `  ${g("-t")}, ${g("--template <TEMPLATE>")}     Specify the UI template to use [${list(TEMPLATES)}]`,
    `                    ${g("--identifier <identifier>")} Specify a unique identifier for your application`,
    `  ${g("-y")}, ${g("--yes")}                     Skip prompts and use defaults where applicable`,
    `  ${g("-f")}, ${g("--force")}                   Force create the directory even if it is not empty.`,
    `                    ${g("--kavri-version [1 | 2]")}   Bootstrap a project using the provided Kavri version. Defaults to the latest stable release.`,
    `  ${g("-h")}, ${g("--help")}                    Prints help information`,
    `  ${g("-v")}, ${g("--version")}                 Prints version information`,
    "",
    "",
  ].join("\n");
}

test("help is printed byte for byte, to a pipe too, and wins over bad options", () => {
  for (const args of [["--help"], ["-h"], ["--manager", "nope", "--help"], ["--kavri-version", "9", "-h"]]) {
    const result = runCli(args);
    assert.deepEqual(result, { status: 0, signal: null, stdout: helpText("create-kavri-app"), stderr: "" }, args.join(" "));
  }
});

test("help names the program the way a package manager's create started it", () => {
  const cases = [
    [{ npm_config_user_agent: "pnpm/9.1.0 npm/? node/v20.20.2 linux x64" }, "pnpm create kavri-app"],
    [{ npm_config_user_agent: "npm/11.1.0 node/v20.20.2 linux x64", npm_command: "init" }, "npm create kavri-app --"],
    [{ npm_config_user_agent: "npm/11.1.0 node/v20.20.2 linux x64", npm_command: "exec" }, "create-kavri-app"],
    [{ npm_config_user_agent: "yarn/4.5.0 npm/? node/v20.20.2 linux x64" }, "yarn create kavri-app"],
    [{ npm_config_user_agent: "bun/1.1.30 npm/? node/v22.6.0 linux x64" }, "bun create kavri-app"],
    [{ npm_config_user_agent: "deno/2.1.4 npm/? deno/2.1.4 linux x86_64" }, "deno init --npm kavri-app"],
    // Managers without a create command of their own.
    [{ npm_config_user_agent: "cargo/1.80.0 linux x64" }, "create-kavri-app"],
    [{ npm_config_user_agent: "dotnet/8.0.100 linux x64" }, "create-kavri-app"],
  ];
  for (const [env, bin] of cases) {
    const result = runCli(["--help"], { env: cleanEnv(env) });
    assert.equal(result.stdout, helpText(bin));
  }
});

test("version: the one the package is published as", () => {
  const { version } = JSON.parse(fs.readFileSync(path.join(repoRoot, "package.json"), "utf8"));
  for (const flag of ["-v", "--version"]) {
    assert.deepEqual(runCli([flag]), { status: 0, signal: null, stdout: `${version}\n`, stderr: "" });
  }
});

test("a finished run ends its process, whatever a preloaded module holds open, and the host's exit listeners still run", () => {
  const preload = path.join(tempDir(), "holds-open.cjs");
  fs.writeFileSync(preload, 'setInterval(() => {}, 60_000);\nprocess.on("exit", (code) => process.stderr.write(`exit ${code}\\n`));\n');
  const cwd = tempDir();
  const env = cleanEnv({ NODE_OPTIONS: `--require ${preload}`, PATH: tempDir("kavri-empty-path-") });
  const result = runCli(["my-app", "-m", "npm", "-t", "vanilla", "-y"], { cwd, env, timeout: 20_000 });
  assert.deepEqual([result.status, result.signal, result.stderr], [0, null, "exit 0\n"]);
  assert.match(result.stdout, /Template created!/);
  assert.ok(fs.existsSync(path.join(cwd, "my-app", "package.json")));
});

test("command-line failures print the error line and end with status 1", () => {
  const managers = `${YELLOW}nope${RESET} is not a valid package manager. Valid package mangers are [${list(MANAGERS)}]`;
  const templates = `${YELLOW}Vue${RESET} is not a valid template. Valid templates are [${list(TEMPLATES)}]`;
  const cases = [
    [["-m"], "the '-m' option doesn't have an associated value"],
    [["my-app", "--manager"], "the '--manager' option doesn't have an associated value"],
    [["--manager", "nope"], `failed to parse 'nope': ${managers}`],
    // The value is taken as it stands, even when it looks like a flag.
    [["--manager", "--yes"], `failed to parse '--yes': ${managers.replaceAll("nope", "--yes")}`],
    [["-t", "Vue"], `failed to parse 'Vue': ${templates}`],
    [["--kavri-version", "3"], "failed to parse '3': unknown Kavri version"],
    [["--kavri-version", "v2"], "failed to parse 'v2': unknown Kavri version"],
    // Flags are taken out before --identifier looks for its value.
    [["--identifier", "--yes"], "the '--identifier' option doesn't have an associated value"],
    // The short form is looked for first, so a bad -m wins over a good --manager.
    [["--manager", "npm", "-m", "bad"], `failed to parse 'bad': ${managers.replaceAll("nope", "bad")}`],
  ];
  for (const [args, message] of cases) {
    assert.deepEqual(runCli(args), { status: 1, signal: null, stdout: "", stderr: errorLine(message) }, args.join(" "));
  }
});

// Fuzzed command lines that used to write a project into a directory the
// user never named, or to empty the working directory. Each is refused
// before anything on disk changes: the working directory keeps the one file
// it held.
test("a mistyped option, a second name or an empty name is refused and nothing is written", () => {
  const noTools = cleanEnv({ PATH: tempDir("kavri-empty-path-") });
  const unexpected = (arg, hint = "") => `unexpected argument '${arg}'${hint}`;
  const spaces = "; a project name with spaces needs quotes";
  const cases = [
    [["--template=vue", "app"], unexpected("--template=vue", "; use '--template vue'")],
    [["--manager=npm", "app", "-y"], unexpected("--manager=npm", "; use '--manager npm'")],
    [["--frce", "-y"], unexpected("--frce", "; did you mean '--force'?")],
    [["-Y", "-f"], unexpected("-Y", "; did you mean '-y'?")],
    [["-y", "-f", "-y"], unexpected("-y")],
    [["-m", "npm", "-m", "bun", "-y"], unexpected("-m")],
    [["-yf"], unexpected("-yf")],
    [["my", "app", "-y"], unexpected("app", spaces)],
    [["--", "a", "b", "-y"], unexpected("b", "; only one project name is taken")],
    [["app", "-y", "--", "-f"], unexpected("-f", "; only one project name is taken")],
    [["--template=", "app", "-y"], unexpected("--template=", "; the value after '=' is empty")],
    // Dashes pasted from a web page.
    [["\u2014force", "-y", "-m", "npm", "-t", "vanilla"], unexpected("\u2014force", "; did you mean '--force'?")],
    [["app", "-y", "-m", "npm", "\u2013y"], unexpected("\u2013y", "; did you mean '-y'?")],
    [["\u2013-yes", "app"], unexpected("\u2013-yes", "; did you mean '--yes'?")],
    [["\u2212y", "app"], unexpected("\u2212y", "; did you mean '-y'?")],
    [["\uFF0Dy", "app"], unexpected("\uFF0Dy", "; did you mean '-y'?")],
    [["\u2014app", "-y"], unexpected("\u2014app")],
    [["", "-m", "npm", "-t", "vanilla", "-y", "-f"], "the project name is empty; use . for the current directory"],
    [["-f", "-y", "--", ""], "the project name is empty; use . for the current directory"],
    [["a".repeat(256), "-m", "npm", "-y"], "the project name has a part of 256 bytes, more than a directory name can hold (255); choose another one"],
  ];
  for (const [args, message] of cases) {
    const cwd = tempDir();
    fs.writeFileSync(path.join(cwd, "notes.txt"), "mine\n");
    const result = runCli(args, { cwd, env: noTools });
    assert.deepEqual(result, { status: 1, signal: null, stdout: "", stderr: errorLine(message) }, JSON.stringify(args));
    assert.deepEqual(fs.readdirSync(cwd, { recursive: true }), ["notes.txt"], JSON.stringify(args));
  }
});

// Node replaces invalid UTF-8 in an argument before the addon sees it, so
// `$'x\xff'` would otherwise empty the directory `x\uFFFD`.
test("a name that was not valid UTF-8 is refused, and the directory it became is kept", () => {
  const cwd = tempDir();
  fs.mkdirSync(path.join(cwd, "x\uFFFD"));
  fs.writeFileSync(path.join(cwd, "x\uFFFD", "notes.txt"), "mine\n");
  const script = 'exec "$0" "$1" "$(printf "x\\377")" -m npm -t vanilla -y -f';
  const result = spawnSync("/bin/sh", ["-c", script, process.execPath, launcher], { cwd, env: cleanEnv({ PATH: tempDir() }), encoding: "utf8" });
  assert.deepEqual([result.status, result.stdout, result.stderr], [1, "", errorLine("the project name is not valid UTF-8")]);
  assert.deepEqual(fs.readdirSync(cwd, { recursive: true }).sort(), ["x\uFFFD", "x\uFFFD/notes.txt"]);
});

// The bytes of the command line tell invalid UTF-8 from U+FFFD typed as
// itself: the identifier is held to the name's rule, and either may hold
// the character.
test("invalid UTF-8 in the identifier is refused, and U+FFFD typed as itself is taken", () => {
  const run = (name, identifier) => {
    const cwd = tempDir();
    const script = 'exec "$0" "$1" "$(printf "$2")" --identifier "$(printf "$3")" -m npm -t vanilla -y';
    const result = spawnSync("/bin/sh", ["-c", script, process.execPath, launcher, name, identifier], { cwd, env: cleanEnv({ PATH: tempDir() }), encoding: "utf8" });
    return { cwd, status: result.status, stdout: result.stdout, stderr: result.stderr };
  };
  const refused = run("app", "com.\\377.x");
  assert.deepEqual([refused.status, refused.stdout, refused.stderr], [1, "", errorLine("the identifier is not valid UTF-8; pass another one with --identifier")]);
  assert.deepEqual(fs.readdirSync(refused.cwd), []);

  const taken = run("a\\357\\277\\275b", "com.\\357\\277\\275.x");
  assert.equal(taken.stderr, "");
  assert.equal(taken.status, 0);
  assert.deepEqual(fs.readdirSync(taken.cwd), ["a\uFFFDb"]);
  assert.match(fs.readFileSync(path.join(taken.cwd, "a\uFFFDb", "src-kavri", "kavri.conf.json"), "utf8"), /"identifier": "com\.\uFFFD\.x"/);
  const cwd = tempDir();
  assert.equal(runCli(["x\uFFFD", "-y", "-m", "npm", "-t", "vanilla"], { cwd, env: cleanEnv({ PATH: tempDir() }) }).status, 0);
  assert.deepEqual(fs.readdirSync(cwd), ["x\uFFFD"]);
});

test("after -- the next argument is the project name, even one that starts with a dash", () => {
  for (const [args, written] of [
    [["-m", "npm", "-t", "vanilla", "-y", "--", "-dash"], "-dash"],
    [["-m", "npm", "-t", "vanilla", "-y", "--", "--yes"], "--yes"],
    [["-m", "npm", "-t", "vanilla", "-y", "--"], "kavri-app"],
  ]) {
    const cwd = tempDir();
    const result = runCli(args, { cwd, env: cleanEnv({ PATH: tempDir() }) });
    assert.equal(result.status, 0, result.stderr);
    assert.deepEqual(fs.readdirSync(cwd), [written]);
    assert.ok(fs.existsSync(path.join(cwd, written, "package.json")), written);
  }
});

// Runs a script in a fresh node process that loads the addon directly.
function withAddon(script) {
  const addon = addonFile;
  const source = `const addon = require(${JSON.stringify(addon)});\n${script}`;
  const result = spawnSync(process.execPath, ["-e", source], { encoding: "utf8", env: cleanEnv() });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

test("the addon exports only run", () => {
  const result = withAddon("console.log(JSON.stringify(Object.keys(addon)), typeof addon.run, addon.run.name);");
  assert.equal(result.stdout, '["run"] function run\n');
});

test("arguments that cannot be converted throw, and nothing is printed", () => {
  const script = `
    const tries = [
      () => addon.run(),
      () => addon.run(["--yes", 3]),
      () => addon.run([1e300]),
      () => addon.run([3.5, -0]),
      () => addon.run([NaN]),
      () => addon.run([-Infinity]),
      () => addon.run([2 ** 64]),
      () => addon.run(["--help"], 7),
      () => addon.run(["--help"], undefined, {}),
      () => addon.run("--help"),
    ];
    for (const attempt of tries) {
      try { attempt(); console.log("no throw"); }
      catch (error) { console.log(error instanceof Error, error.code, error.message); }
    }`;
  const result = withAddon(script);
  assert.equal(result.stderr, "");
  assert.equal(
    result.stdout,
    [
      "true ArrayExpected Failed to get Array length",
      "true StringExpected Failed to convert the number 3 into a string",
      "true StringExpected Failed to convert the number 1e+300 into a string",
      "true StringExpected Failed to convert the number 3.5 into a string",
      "true StringExpected Failed to convert the number NaN into a string",
      "true StringExpected Failed to convert the number -Infinity into a string",
      "true StringExpected Failed to convert the number 18446744073709552000 into a string",
      "true StringExpected Failed to convert the number 7 into a string",
      "true StringExpected Failed to convert an object into a string",
      "true ArrayExpected Failed to get Array length",
      "",
    ].join("\n"),
  );
});

test("an exception thrown by an element's getter propagates unchanged", () => {
  const script = `
    const args = ["--help"];
    Object.defineProperty(args, 0, { get() { throw new RangeError("from the getter"); } });
    try { addon.run(args); } catch (error) { console.log(error.constructor.name, error.message, error.code); }`;
  assert.equal(withAddon(script).stdout, "RangeError from the getter undefined\n");
});

test("null and undefined mean absent; an unknown detected manager is ignored", () => {
  for (const call of ['addon.run(["--help"], null, undefined)', 'addon.run(["--help"], undefined, "NPM")', 'addon.run(["--help"], null, "")']) {
    const result = withAddon(call);
    assert.deepEqual(result, { status: 0, stdout: helpText("create-kavri-app"), stderr: "" }, call);
  }
  const named = withAddon('addon.run(["--help"], "my-bin")');
  assert.equal(named.stdout, helpText("my-bin"));
});
