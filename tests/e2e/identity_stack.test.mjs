// The steps before any file is written: project identity, the target
// directory check and the stack selection, on their non-interactive paths.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { runCli, tempDir, cleanEnv, listFiles, GREEN, RED, BOLD, RESET } from "./helpers.mjs";
import { JAVASCRIPT_MANAGERS } from "../catalog.mjs";

const green = (name) => `${GREEN}${name}${RESET}`;
const list = (names) => names.map(green).join(", ");
const errorLine = (message) => `${BOLD}${RED}error${RESET}: ${message}\n`;
const CANCELLED = `${BOLD}${RED}✘${RESET} Directory is not empty, Operation Cancelled\n`;

function refusal(template, manager, templates, managers) {
  return [
    `${BOLD}${RED}error${RESET}: the ${green(template)} template is not suppported for the ${green(manager)} package manager`,
    `       possible templates for ${green(manager)} are: [${list(templates)}]`,
    "       or maybe you meant to use another package manager",
    `       possible package managers for ${green(template)} are: [${list(managers)}]`,
    "",
  ].join("\n");
}

// A working directory holding a few files, to tell whether a run touched it.
function populated() {
  const cwd = tempDir();
  fs.mkdirSync(path.join(cwd, "my-app", ".git"), { recursive: true });
  fs.writeFileSync(path.join(cwd, "my-app", ".git", "HEAD"), "ref: refs/heads/main\n");
  fs.writeFileSync(path.join(cwd, "my-app", "keep.txt"), "keep me\n");
  return cwd;
}

function contents(dir) {
  return Object.fromEntries(listFiles(dir).map((file) => [file, fs.readFileSync(path.join(dir, file), "utf8")]));
}

test("a template that the package manager does not offer is refused, before the disk is touched", () => {
  const cases = [
    {
      name: "--yes with dotnet detected takes vanilla, which dotnet lacks",
      args: ["my-app", "--yes"],
      env: cleanEnv({ npm_config_user_agent: "dotnet/8.0 npm/? node/v20.0.0 linux arm64" }),
      stderr: refusal("vanilla", "dotnet", ["blazor"], ["cargo", ...JAVASCRIPT_MANAGERS]),
    },
    {
      name: "--manager cargo --template vue",
      args: ["my-app", "--manager", "cargo", "--template", "vue", "--yes"],
      env: cleanEnv(),
      stderr: refusal("vue", "cargo", ["vanilla", "yew", "leptos", "sycamore", "dioxus"], JAVASCRIPT_MANAGERS),
    },
    {
      name: "--manager npm --template blazor, without --yes: nothing is asked",
      args: ["my-app", "--manager", "npm", "--template", "blazor"],
      env: cleanEnv(),
      stderr: refusal(
        "blazor",
        "npm",
        ["vanilla", "vue", "svelte", "react", "solid", "angular", "preact"],
        ["dotnet"],
      ),
    },
  ];
  for (const { name, args, env, stderr } of cases) {
    const cwd = tempDir();
    const result = runCli([...args, "--identifier", "com.example.app"], { cwd, env });
    assert.deepEqual(result, { status: 1, signal: null, stdout: "", stderr }, name);
    assert.deepEqual(fs.readdirSync(cwd), [], name);
  }
});

test("a non-empty target under --yes without --force is cancelled and left as it was", () => {
  for (const args of [["my-app", "--yes"], ["my-app", "-y", "--template", "yew"]]) {
    const cwd = populated();
    const before = contents(cwd);
    const result = runCli(args, { cwd });
    assert.deepEqual(result, { status: 1, signal: null, stdout: "", stderr: CANCELLED }, args.join(" "));
    assert.deepEqual(contents(cwd), before);
  }
});

test("the current directory as target is checked too", () => {
  const cwd = populated();
  const result = runCli([".", "--yes"], { cwd: path.join(cwd, "my-app") });
  assert.deepEqual(result, { status: 1, signal: null, stdout: "", stderr: CANCELLED });
});

test("a target that is a regular file fails before any question", () => {
  const cwd = tempDir();
  fs.writeFileSync(path.join(cwd, "my-app"), "not a directory\n");
  for (const args of [["my-app", "--yes"], ["my-app", "--force", "--identifier", "com.example.app"]]) {
    const result = runCli(args, { cwd });
    assert.deepEqual(
      result,
      {
        status: 1, signal: null, stdout: "",
        stderr: errorLine(`could not open \`${path.join(fs.realpathSync(cwd), "my-app")}\`: Not a directory (os error 20); nothing was changed`),
      },
      args.join(" "),
    );
  }
  assert.equal(fs.readFileSync(path.join(cwd, "my-app"), "utf8"), "not a directory\n");
});

test("without --yes and without a terminal the first prompt fails", () => {
  for (const args of [[], ["My App"], ["my-app"], ["my-app", "--identifier", "com.example.app"]]) {
    const cwd = tempDir();
    const result = runCli(args, { cwd });
    assert.equal(result.status, 1, args.join(" "));
    assert.equal(result.stdout, "");
    assert.ok(result.stderr.startsWith(`${BOLD}${RED}error${RESET}: `), result.stderr);
    assert.ok(result.stderr.includes("not a terminal"), result.stderr);
    assert.deepEqual(fs.readdirSync(cwd), []);
  }
});

test("values that cannot be written into quoted strings end the run before the disk is touched", () => {
  const why = "cannot be written into the project files: it may not hold a double quote, a backslash or a control character";
  const cases = [
    {
      args: ["my-app", "--yes", "--identifier", 'com."x"'],
      message: `the identifier \`com."x"\` ${why}; pass another one with --identifier`,
    },
    {
      args: ["my-app", "--identifier", "com.x\\y"],
      message: `the identifier \`com.x\\y\` ${why}; pass another one with --identifier`,
    },
    {
      args: ['my"app', "--yes"],
      message: `the package name \`my"app\` ${why}; choose another project name, or leave out --yes and answer the package-name prompt`,
    },
  ];
  for (const { args, message } of cases) {
    const cwd = populated();
    const before = contents(cwd);
    const result = runCli([...args, "--force"], { cwd });
    assert.deepEqual(result, { status: 1, signal: null, stdout: "", stderr: errorLine(message) }, args.join(" "));
    assert.deepEqual(contents(cwd), before);
  }
});

// Only the preparation is checked here: whether the writer and the report
// then succeed is theirs to test.
test("--yes --force empties a non-empty target but keeps .git", () => {
  const cwd = populated();
  runCli(["my-app", "--yes", "--force", "--manager", "npm", "--template", "vanilla"], { cwd });
  const files = listFiles(path.join(cwd, "my-app"));
  assert.ok(files.includes(".git/HEAD"), files.join(" "));
  assert.ok(!files.includes("keep.txt"), files.join(" "));
});

test("a missing target is created with its missing parents", () => {
  const cwd = tempDir();
  runCli(["apps/demo", "--yes", "--manager", "npm", "--template", "vanilla"], { cwd });
  assert.ok(fs.statSync(path.join(cwd, "apps", "demo")).isDirectory());
});
