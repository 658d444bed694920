// The interactive run on a real pseudo-terminal: the launcher answered by
// keys at each of its questions, Ctrl-C at each kind of prompt, and a
// standard error that is not a terminal.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { BOLD, RED, RESET, runCli, tempDir } from "./helpers.mjs";
import { BRACKET_PASTES, HIDE_CURSOR, SHOW_CURSOR, UNBRACKET_PASTES, frames, keys, runLauncherPty } from "./pty.mjs";

const PACKAGE_NAME_RULE =
  'Package name should only include lowercase alphanumeric character and hyphens "-" and doesn\'t start with numbers';

// The lines that stayed after the answers, in order.
// The answered lines, each with the indented rows it was folded into.
function answered(screen) {
  return frames(screen)
    .filter((frame) => frame.startsWith("✔ "))
    .map((frame) => {
      const rows = frame.split("\n");
      const end = rows.findIndex((row, index) => index > 0 && !row.startsWith("  "));
      return rows.slice(0, end < 0 ? rows.length : end).join("\n");
    });
}

// A frame with each folded line joined again: its rows after the first are
// indented. A refusal folded so is awaited by its start.
const unfolded = (frame) => frame.replace(/\n  /g, " ");

function nonEmptyDir(name) {
  const cwd = tempDir();
  fs.mkdirSync(path.join(cwd, name));
  fs.writeFileSync(path.join(cwd, name, "keep.txt"), "mine\n");
  return cwd;
}

test("the project name is typed and edited, multi-byte characters included", () => {
  const cwd = tempDir();
  const result = runLauncherPty(
    ["--manager", "pnpm", "--template", "vanilla"],
    [
      { expect: "Project name" },
      "dëmö",
      keys.backspace,
      "o-appx",
      keys.left,
      keys.backspace,
      keys.ctrlA,
      keys.delete,
      "d",
      keys.end,
      keys.backspace,
      "p",
      keys.enter,
      { expect: "Identifier" },
      keys.enter,
    ],
    { cwd, stdout: "pipe" },
  );
  assert.equal(result.error, null);
  assert.equal(result.status, 0, result.screen);
  const lines = answered(result.screen);
  assert.equal(lines[0], "✔ Project name · dëmo-app");
  assert.match(lines[1], /^✔ Identifier · com\.[^.]+\.dëmo-app$/);
  assert.equal(lines.length, 2);
  assert.ok(fs.existsSync(path.join(cwd, "dëmo-app", "package.json")));
  assert.match(result.stdout, /Template created!/);
});

test("keys typed ahead in one burst answer the next question", () => {
  const cwd = tempDir();
  const result = runLauncherPty(
    ["--manager", "pnpm", "--template", "vanilla"],
    [{ expect: "Project name" }, `abc${keys.enter}com.example.def${keys.enter}`],
    { cwd, stdout: "pipe" },
  );
  assert.equal(result.error, null);
  assert.equal(result.status, 0, result.screen);
  assert.deepEqual(answered(result.screen), ["✔ Project name · abc", "✔ Identifier · com.example.def"]);
  assert.ok(fs.existsSync(path.join(cwd, "abc", "package.json")));
});

test("a package name that breaks the rule is rejected with its message and asked again", () => {
  const cwd = tempDir();
  const result = runLauncherPty(
    ["My+App", "--manager", "npm", "--template", "vanilla"],
    [
      { expect: "Package name" },
      keys.enter,
      { expect: PACKAGE_NAME_RULE.slice(0, 40) },
      "9lives",
      { expect: "9lives" },
      // Refused again with the same message: nothing on screen changes.
      keys.enter,
      keys.ctrlA,
      keys.delete,
      keys.enter,
      { expect: "Identifier" },
      "com.example.app",
      keys.enter,
    ],
    { cwd, stdout: "pipe" },
  );
  assert.equal(result.error, null);
  assert.equal(result.status, 0, result.screen);
  // A refusal wider than the terminal is folded at blanks, its rows indented.
  const shown = frames(result.screen).map(unfolded);
  assert.ok(shown.includes(`? Package name (my+app) › \n✘ ${PACKAGE_NAME_RULE}`));
  assert.ok(shown.includes(`? Package name (my+app) › 9lives\n✘ ${PACKAGE_NAME_RULE}`));
  assert.deepEqual(answered(result.screen), ["✔ Package name · lives", "✔ Identifier · com.example.app"]);
  const project = path.join(cwd, "My+App");
  assert.match(fs.readFileSync(path.join(project, "package.json"), "utf8"), /"name": "lives"/);
  assert.match(fs.readFileSync(path.join(project, "src-kavri", "kavri.conf.json"), "utf8"), /"identifier": "com\.example\.app"/);
});

// Caught where it is typed instead of after the other questions; under
// --force blanks (the current directory) are refused too, since no
// overwrite question would follow.
test("a project name that cannot be used is rejected at its prompt and asked again", () => {
  const cwd = tempDir();
  fs.writeFileSync(path.join(cwd, "notes.txt"), "mine\n");
  const empty = "the project name is empty; use . for the current directory";
  const tooLong = "the project name has a part of 256 bytes, more than a directory name can hold (255); choose another one";
  const clear = [keys.ctrlA, "\x0b"];
  const result = runLauncherPty(
    ["--manager", "npm", "--template", "vanilla", "--force"],
    [
      { expect: "Project name" },
      "   ",
      keys.enter,
      { expect: empty },
      ...clear,
      "a".repeat(256),
      keys.enter,
      { expect: tooLong.slice(0, 40) },
      ...clear,
      "demo",
      keys.enter,
      { expect: "Identifier" },
      keys.enter,
    ],
    { cwd, stdout: "pipe" },
  );
  assert.equal(result.error, null);
  assert.equal(result.status, 0, result.screen);
  const shown = frames(result.screen).map(unfolded);
  assert.ok(shown.some((frame) => frame.endsWith(`\n✘ ${empty}`)), result.screen);
  assert.ok(shown.some((frame) => frame.endsWith(`\n✘ ${tooLong}`)), result.screen);
  assert.deepEqual(answered(result.screen).slice(0, 1), ["✔ Project name · demo"]);
  assert.deepEqual(fs.readdirSync(cwd).sort(), ["demo", "notes.txt"]);
});

test("language, package manager, template and flavor are chosen with the arrows", () => {
  const cwd = tempDir();
  const result = runLauncherPty(
    ["demo", "--identifier", "com.example.demo"],
    [
      { expect: "Choose which language to use for your frontend" },
      keys.down,
      keys.up,
      keys.enter,
      { expect: "Choose your package manager" },
      keys.down,
      keys.down,
      keys.enter,
      { expect: "Choose your UI template" },
      keys.down,
      keys.down,
      keys.down,
      keys.enter,
      { expect: "Choose your UI flavor" },
      keys.down,
      keys.enter,
    ],
    { cwd, stdout: "pipe" },
  );
  assert.equal(result.error, null);
  assert.equal(result.status, 0, result.screen);
  assert.deepEqual(answered(result.screen), [
    "✔ Choose which language to use for your frontend · TypeScript / JavaScript -\n  (pnpm, yarn, npm, deno, bun)",
    "✔ Choose your package manager · npm",
    "✔ Choose your UI template · React - (https://react.dev/)",
    "✔ Choose your UI flavor · JavaScript",
  ]);
  const shown = frames(result.screen);
  assert.ok(
    shown.includes(
      "? Choose which language to use for your frontend › \n" +
        "❯ TypeScript / JavaScript - (pnpm, yarn, npm, deno, bun)\n  Rust - (cargo)\n  .NET - (dotnet)",
    ),
  );
  assert.ok(shown.includes("? Choose your UI flavor › \n❯ TypeScript\n  JavaScript"));
  assert.ok(fs.existsSync(path.join(cwd, "demo", "src", "main.jsx")));
  assert.match(result.stdout, /npm install/);
});

test("the overwrite question takes y and overwrites, or n and cancels", () => {
  const question = "demo directory is not empty, do you want to overwrite?";
  const args = ["demo", "--identifier", "com.example.demo", "--manager", "npm", "--template", "vanilla"];

  const yes = nonEmptyDir("demo");
  const accepted = runLauncherPty(args, [{ expect: question }, "x", "y"], { cwd: yes, stdout: "pipe" });
  assert.equal(accepted.error, null);
  assert.equal(accepted.status, 0, accepted.screen);
  assert.deepEqual(answered(accepted.screen), [`✔ ${question} · yes`]);
  assert.ok(accepted.screen.startsWith(BRACKET_PASTES + HIDE_CURSOR));
  assert.ok(accepted.screen.includes(`✔ ${question} · yes\r\n${UNBRACKET_PASTES}${SHOW_CURSOR}`));
  assert.ok(!fs.existsSync(path.join(yes, "demo", "keep.txt")));
  assert.ok(fs.existsSync(path.join(yes, "demo", "package.json")));

  const no = nonEmptyDir("demo");
  const declined = runLauncherPty(args, [{ expect: question }, "n"], { cwd: no, stdout: "pipe" });
  assert.equal(declined.error, null);
  assert.equal(declined.status, 1);
  assert.deepEqual(answered(declined.screen), [`✔ ${question} · no`]);
  assert.ok(declined.screen.endsWith(`${BOLD}${RED}✘${RESET} Directory is not empty, Operation Cancelled\r\n`));
  assert.deepEqual(fs.readdirSync(path.join(no, "demo")), ["keep.txt"]);
});

const ANSWER_HINT = "hint: pass `--yes` with `--template` and `--manager` to run without prompts\n";
const OVERWRITE_HINT = "hint: pass `--force` to overwrite the directory without a question, or name another one\n";

// Run from a script or in CI: each kind of question says what answers it
// from the command line, and the run changes nothing.
test("without a terminal each kind of question ends with what to pass instead", () => {
  const cases = [
    [[], ANSWER_HINT],
    [["my-app", "--manager", "npm", "--template", "vue"], ANSWER_HINT],
    [["my-app", "--identifier", "a.b"], ANSWER_HINT],
    [["full", "--identifier", "a.b", "--manager", "npm", "--template", "vue"], OVERWRITE_HINT],
  ];
  for (const [args, hint] of cases) {
    const cwd = tempDir();
    fs.mkdirSync(path.join(cwd, "full"));
    fs.writeFileSync(path.join(cwd, "full", "keep"), "mine\n");
    const result = runCli(args, { cwd });
    assert.deepEqual(result, { status: 1, signal: null, stdout: "", stderr: `${BOLD}${RED}error${RESET}: not a terminal\n${hint}` }, args.join(" "));
    assert.deepEqual(fs.readdirSync(cwd), ["full"]);
    assert.equal(fs.readFileSync(path.join(cwd, "full", "keep"), "utf8"), "mine\n");
  }
});

const interrupts = [
  { name: "the project name", args: [], question: "Project name", keys: ["half"], cwd: tempDir },
  { name: "the language list", args: ["demo", "--identifier", "a.b"], question: "Choose which language", keys: [keys.down], cwd: tempDir },
  {
    name: "the overwrite question",
    args: ["demo", "--identifier", "a.b"],
    question: "directory is not empty",
    keys: ["x"],
    cwd: () => nonEmptyDir("demo"),
  },
];

for (const { name, args, question, keys: pressed, cwd: makeCwd } of interrupts) {
  test(`Ctrl-C at ${name} ends the run with status 0 and gives the terminal back`, () => {
    const cwd = makeCwd();
    const before = fs.readdirSync(cwd);
    const result = runLauncherPty(args, [{ expect: question }, ...pressed, keys.ctrlC], { cwd });
    assert.equal(result.error, null);
    assert.equal(result.status, 0, result.screen);
    assert.ok(result.screen.endsWith(SHOW_CURSOR), JSON.stringify(result.screen.slice(-60)));
    assert.equal(result.modeAfter, result.modeBefore);
    assert.ok(!result.screen.includes("error"));
    assert.deepEqual(fs.readdirSync(cwd), before);
  });
}

// The harness is the job-control shell here: it sees the stop, the mode then,
// and, after its fg, the prompt asked again.
test("Ctrl-Z at a prompt suspends the run with the terminal back; after fg the run goes on from that prompt", () => {
  const cwd = tempDir();
  const result = runLauncherPty(
    ["--manager", "npm", "--template", "vanilla", "--identifier", "com.example.app"],
    [{ expect: "Project name" }, "my-", keys.ctrlZ, { stopped: true }, { fg: true }, { expect: "Project name" }, "app", keys.enter],
    { cwd, stdout: "pipe", jobControl: true },
  );
  assert.equal(result.error, null);
  assert.deepEqual(result.stops.map((stop) => [stop.signal, stop.mode]), [["SIGTSTP", result.modeBefore]]);
  assert.equal(result.status, 0, result.screen);
  assert.deepEqual(answered(result.screen), ["✔ Project name · my-app"]);
  assert.ok(fs.existsSync(path.join(cwd, "my-app", "package.json")));
  assert.equal(result.modeAfter, result.modeBefore);
});

test("a SIGINT sent from outside during a prompt also ends with status 0 and the terminal back", () => {
  const result = runLauncherPty(["demo", "--identifier", "a.b"], [{ expect: "Choose which language" }, { signal: "SIGINT" }]);
  assert.equal(result.error, null);
  assert.equal(result.status, 0, result.screen);
  assert.ok(result.screen.endsWith(SHOW_CURSOR));
  assert.equal(result.modeAfter, result.modeBefore);
});

test("with standard error not a terminal the first prompt fails with not a terminal", () => {
  const result = runLauncherPty([], [], { stderr: "pipe", stdout: "pipe" });
  assert.equal(result.error, null);
  assert.equal(result.status, 1);
  assert.equal(result.stderr, `${BOLD}${RED}error${RESET}: not a terminal\n${ANSWER_HINT}`);
  assert.equal(result.screen, "");
  assert.equal(result.modeAfter, result.modeBefore);
});
