// The user's files, the exit status and the terminal when the input or the
// machine is unlucky or hostile: nothing is lost, nothing lands outside the
// target, nothing reaches the terminal that was not meant for it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { runCli, spawnCli, cleanEnv, tempDir, listFiles, launcher, BOLD, RED, RESET } from "./helpers.mjs";
import { expectedFiles } from "./project_files.mjs";
import { runInDisposableRoot } from "./disposable_root.mjs";
import { isRunning } from "../files.mjs";

const noTools = () => cleanEnv({ PATH: tempDir("kavri-empty-path-") });
const errorLine = (message) => `${BOLD}${RED}error${RESET}: ${message}\n`;
const CANCELLED = `${BOLD}${RED}✘${RESET} Directory is not empty, Operation Cancelled\n`;

function withFile(dir, name, text = "mine\n") {
  fs.mkdirSync(path.dirname(path.join(dir, name)), { recursive: true });
  fs.writeFileSync(path.join(dir, name), text);
}

test("the directory the writes land in is the one judged: missing/.. is the current, non-empty one", () => {
  const cwd = tempDir();
  withFile(cwd, "README.md");
  const result = runCli(["-y", "-m", "npm", "missing/.."], { cwd, env: noTools() });
  assert.deepEqual([result.status, result.stdout, result.stderr], [1, "", CANCELLED]);
  assert.deepEqual(listFiles(cwd), ["README.md"]);
  assert.equal(fs.readFileSync(path.join(cwd, "README.md"), "utf8"), "mine\n");
});

test("a refusal that a value causes leaves the target exactly as it was", () => {
  const cwd = tempDir();
  withFile(cwd, "a\\b/notes.txt");
  const result = runCli(["-y", "-f", "-m", "dotnet", "-t", "blazor", "a\\b"], { cwd, env: noTools() });
  assert.equal(result.status, 1);
  assert.equal(result.stdout, "");
  assert.match(result.stderr, /gives the .NET project name `A\\b`, which is not a C# namespace/);
  assert.deepEqual(listFiles(cwd), ["a\\b/notes.txt"]);
});

test("--force never empties a directory that holds the current one; '.' is allowed", () => {
  const parent = tempDir();
  const cwd = path.join(parent, "work");
  withFile(cwd, "keep.txt");
  const up = runCli(["-y", "-f", "-m", "npm", ".."], { cwd, env: noTools() });
  assert.equal(up.status, 1);
  assert.equal(up.stderr, errorLine(`refusing to empty \`${fs.realpathSync(parent)}\`: it holds the current directory`));
  assert.deepEqual(listFiles(parent), ["work/keep.txt"]);

  const here = runCli(["-y", "-f", "-m", "npm", "-t", "vanilla", "."], { cwd, env: noTools() });
  assert.equal(here.status, 0, here.stderr);
  assert.equal(fs.existsSync(path.join(cwd, "keep.txt")), false);
  assert.equal(fs.existsSync(path.join(cwd, "package.json")), true);
});

// Run on a throwaway root, never on this machine's own.
test("--force never empties the root", (t) => {
  const root = runInDisposableRoot(["-y", "-f", "-m", "npm", "/"]);
  if (root.unavailable) return t.skip(root.unavailable);
  assert.deepEqual([root.status, root.stdout, root.stderr], [1, "", errorLine("refusing to empty `/`: it is the root directory")]);
  assert.equal(root.left, "keep.txt\n");
});

test("emptying never enters a file system mounted inside the target", (t) => {
  const cwd = tempDir();
  const outside = tempDir("kavri-outside-");
  withFile(outside, "precious.txt");
  withFile(cwd, "project/old.txt");
  fs.mkdirSync(path.join(cwd, "project", "mnt"));
  // The mount is made in a private namespace, so that it ends with the run.
  const script = 'mount --bind "$OUTSIDE" project/mnt && PATH=$TOOLS exec "$NODE" "$LAUNCHER" -y -f -m npm project';
  const result = spawnSync("unshare", ["-m", "--propagation", "private", "sh", "-c", script], {
    cwd, encoding: "utf8", env: cleanEnv({ OUTSIDE: outside, NODE: process.execPath, LAUNCHER: launcher, TOOLS: noTools().PATH }),
  });
  if (result.status !== 1 && /^(unshare|mount): /m.test(result.stderr)) return t.skip("cannot bind-mount here (needs root and unshare -m)");
  assert.equal(result.status, 1);
  assert.match(result.stderr, /refusing to empty .*: another file system is mounted at `.*\/project\/mnt`/);
  assert.deepEqual(listFiles(outside), ["precious.txt"]);
  assert.equal(fs.existsSync(path.join(cwd, "project", "old.txt")), true);
});

test("values echoed in messages show control characters escaped", () => {
  const cases = [
    [["-m", "\x1b[2J\x1b]0;title\x07"], /failed to parse '\\u\{1b\}\[2J\\u\{1b\}\]0;title\\u\{7\}'/],
    [["-y", "-m", "npm", "bad\x1bname"], /the project name `bad\\u\{1b\}name` holds a control character/],
    [["-y", "-m", "npm", "c1\u009bname"], /the project name `c1\\u\{9b\}name` holds a control character/],
    [["-y", "-m", "npm", "app\u202Egpj.js"], /the project name `app\\u\{202e\}gpj.js` holds a control character/],
    [["-y", "-m", "npm", "--identifier", "a\u009b31mb", "my-app"], /the identifier `a\\u\{9b\}31mb` holds a control character/],
    [["-y", "-m", "npm", "--identifier", "com.\u2067x\u200B", "my-app"], /the identifier `com.\\u\{2067\}x\\u\{200b\}` holds/],
    [["-t", "vue\u2029\u202D"], /failed to parse 'vue\\u\{2029\}\\u\{202d\}'/],
  ];
  for (const [args, message] of cases) {
    const cwd = tempDir();
    const result = runCli(args, { cwd, env: noTools() });
    assert.equal(result.status, 1, args.join(" "));
    assert.match(result.stderr, message);
    const shown = result.stderr.replace(/\x1b\[[0-9;]*m/g, "");
    assert.equal(/[\x00-\x09\x0b-\x1a\x1c-\x1f\x7f\u0080-\u009f\u061c\u200b-\u200f\u2028-\u202e\u2066-\u2069]/.test(shown), false);
    assert.deepEqual(listFiles(cwd), [], "nothing changes on disk");
  }
});

// Characters that show as nothing would make a folder that looks like
// another one: every one that Unicode lists as default-ignorable.
test("a name or identifier with a character that shows as nothing is refused and nothing is written", () => {
  const invisible = ["\uFEFF", "\u2060", "\u00AD", "\u180E", "\u034F", "\uFE0F", "\u{E0041}", "\u2062", "\u3164"];
  const escaped = (c) => `\\u{${c.codePointAt(0).toString(16)}}`;
  for (const c of invisible) {
    for (const [args, what, shown] of [
      [[`${c}app`], "project name", `${escaped(c)}app`],
      [["--identifier", `com.${c}x`, "app"], "identifier", `com.${escaped(c)}x`],
    ]) {
      const cwd = tempDir();
      const result = runCli(["-y", "-m", "npm", "-t", "vanilla", ...args], { cwd, env: noTools() });
      assert.equal(result.status, 1, JSON.stringify(args));
      assert.equal(result.stdout, "");
      assert.match(result.stderr, new RegExp(`the ${what} \`${shown.replace(/[\\{}]/g, "\\$&")}\` holds a control character`));
      assert.deepEqual(listFiles(cwd), [], "nothing changes on disk");
    }
  }
});

// A shell can stay in a directory that was removed; the run has no path to
// start from then, and says why.
test("a working directory that no longer exists is named as such", () => {
  const cwd = tempDir();
  const script = '/bin/mkdir g && cd g && /bin/rmdir ../g && exec "$NODE" "$LAUNCHER" -y -m npm -t vanilla app';
  const result = spawnSync("/bin/sh", ["-c", script], { cwd, encoding: "utf8", env: { ...noTools(), NODE: process.execPath, LAUNCHER: launcher } });
  assert.deepEqual(
    { status: result.status, stdout: result.stdout, stderr: result.stderr },
    { status: 1, stdout: "", stderr: errorLine("the current directory no longer exists (it was removed); change to one that does and run again") },
  );
  assert.deepEqual(listFiles(cwd), []);
});

// The cd line would fail in bash and dash ("File name too long").
test("a project path longer than PATH_MAX is refused before anything is written", () => {
  const cwd = tempDir();
  const name = Array.from({ length: 21 }, (_, i) => `${i}`.padEnd(200, "d")).join("/");
  const size = Buffer.byteLength(path.join(fs.realpathSync(cwd), name));
  const result = runCli(["-y", "-m", "npm", "-t", "vanilla", name], { cwd, env: noTools() });
  assert.deepEqual(result, {
    status: 1, signal: null, stdout: "",
    stderr: errorLine(`the project's path is ${size} bytes long, longer than a shell can change into (PATH_MAX, 4096 bytes with its ending NUL); nothing was changed, choose a shorter project name`),
  });
  assert.deepEqual(listFiles(cwd), []);
});

// A folder of the same name in one of CDPATH's folders would take the cd.
test("with CDPATH set the cd line starts with ./ and leads to the project", () => {
  const elsewhere = tempDir();
  fs.mkdirSync(path.join(elsewhere, "my-app"));
  for (const [cdpath, word] of [[elsewhere, "./my-app"], ["", "my-app"]]) {
    const cwd = tempDir();
    const result = runCli(["-y", "-m", "npm", "-t", "vanilla", "my-app"], { cwd, env: { ...noTools(), CDPATH: cdpath } });
    assert.equal(result.status, 0, result.stderr);
    const line = result.stdout.split("\n").find((text) => text.startsWith("  cd "));
    assert.equal(line, `  cd ${word}`, JSON.stringify(cdpath));
    for (const shell of ["/bin/sh", "bash"]) {
      const reached = spawnSync(shell, ["-c", `${line.trim()} >/dev/null && pwd -P`], { cwd, encoding: "utf8", env: { CDPATH: cdpath, PATH: "/usr/bin:/bin" } });
      if (reached.error) continue;
      assert.equal(reached.stdout.trim(), path.join(fs.realpathSync(cwd), "my-app"), shell);
    }
  }
});

test("the cd line is pasted back as the same single word", () => {
  const cases = [
    ["plain", "plain"],
    ["two words", '"two words"'],
    ["a$b", "'a$b'"],
    ["a`b", "'a`b'"],
    ["it's$", "'it'\\''s$'"],
    ["-dash", "./-dash"],
    ["~tilde", "'~tilde'"],
  ];
  for (const [name, word] of cases) {
    // After "--", so that a name starting with a dash is a name.
    const result = runCli(["-y", "-m", "npm", "-t", "vanilla", "--", name], { cwd: tempDir(), env: noTools() });
    assert.equal(result.status, 0, `${name}: ${result.stderr}`);
    assert.match(result.stdout, new RegExp(`\\n  cd ${word.replace(/[$"'\\\\]/g, "\\$&")}\\n`), name);
  }
});

// Each cd line typed into an interactive bash, where "!" expands history,
// goes to the project and does nothing else there.
test("every cd line, run in bash, leads to the project and runs nothing else", async () => {
  const names = [
    "a;id", "x|id", "a>b", "#a", "{a,b}", "a&", "a(b)", "a<b", "a*", "-x", "-", "--", "it's", "!x", "My App",
    "a$HOME", "a`id`b", "~x", "a b'c", "a\\b", "x;touch INJECTED;y", "=ls", "Ünïcode", "+1", "-1",
  ];
  const run = (name) => {
    const cwd = tempDir();
    const child = spawnCli(["-y", "-m", "npm", "-t", "vanilla", "--", name], { cwd, env: noTools() });
    let stdout = "";
    child.stdout.on("data", (chunk) => (stdout += chunk));
    child.stderr.resume();
    return new Promise((resolve) => child.on("close", (status) => resolve({ name, cwd, status, stdout })));
  };
  for (const { name, cwd, status, stdout } of await Promise.all(names.map(run))) {
    assert.equal(status, 0, name);
    const line = stdout.split("\n").find((text) => text.startsWith("  cd "));
    const bash = spawnSync("bash", ["--norc", "--noprofile", "-i"], {
      cwd,
      input: `${line.trim()} && pwd\n`,
      env: { PATH: process.env.PATH, HOME: cwd, HISTFILE: "/dev/null", PS1: "", OLDPWD: "/" },
      encoding: "utf8",
    });
    assert.equal(bash.stdout, `${fs.realpathSync(path.join(cwd, name))}\n`, `${name}: ${line}\n${bash.stderr}`);
    assert.deepEqual(fs.readdirSync(cwd), [name.split("/")[0]], `${name}: ${line} left something beside the project`);
  }
});

// bash and dash, taking ".." by the names typed or (cd -P) by the
// directories reached, from a working directory reached through a link.
test("a cd line for a name with .. leads where the run wrote, however the shell takes ..", () => {
  const root = fs.realpathSync(tempDir());
  const work = path.join(root, "inner", "work");
  fs.mkdirSync(path.join(work, "a"), { recursive: true });
  fs.mkdirSync(path.join(work, "deep", "sub"), { recursive: true });
  fs.symlinkSync("deep/sub", path.join(work, "link"));
  const alias = path.join(root, "alias");
  fs.symlinkSync("inner/work", alias);
  const cases = [
    ["a/../b", path.join(work, "b")],
    ["link/../x", path.join(work, "deep", "x")],
    ["missing/../y", path.join(work, "y")],
    ["../up", path.join(root, "inner", "up")],
  ];
  for (const [name, written] of cases) {
    const result = runCli(["-y", "-m", "npm", "-t", "vanilla", name], { cwd: work, env: noTools() });
    assert.equal(result.status, 0, `${name}: ${result.stderr}`);
    assert.ok(fs.existsSync(path.join(written, "package.json")), `${name} is written in ${written}`);
    const line = result.stdout.split("\n").find((text) => text.startsWith("  cd ")).trim();
    for (const shell of ["bash", "dash"]) {
      for (const command of [line, line.replace(/^cd /, "cd -P ")]) {
        const run = spawnSync(shell, [...(shell === "bash" ? ["--norc", "--noprofile"] : []), "-c", `${command} && pwd -P`], {
          cwd: alias,
          env: { PATH: process.env.PATH, PWD: alias, HOME: tempDir("kavri-home-") },
          encoding: "utf8",
        });
        assert.equal(run.stdout, `${written}\n`, `${shell}: ${command}: ${run.stderr}`);
      }
    }
  }
});

test("help names the manager only for the known ones", () => {
  for (const [agent, bin] of [
    ["pnpm/9.1.0 npm/? node/v20 linux x64", "pnpm create kavri-app"],
    ["Mozilla/5.0 (X11)", "create-kavri-app"],
    // cargo has no create command of its own.
    ["cargo/1.80", "create-kavri-app"],
    ["PNPM/9", "create-kavri-app"],
  ]) {
    const result = runCli(["--help"], { env: cleanEnv({ npm_config_user_agent: agent }) });
    assert.equal(result.status, 0);
    assert.match(result.stdout, new RegExp(`USAGE:.*\\n  ${bin} \\[OPTIONS\\]`), agent);
  }
});

test("a report that cannot be written is a failure", () => {
  const full = spawnSync("/bin/sh", ["-c", 'exec "$0" "$@" >/dev/full', process.execPath, launcher, "-y", "-m", "npm", "-t", "vanilla", "my-app"], {
    cwd: tempDir(), env: noTools(), encoding: "utf8",
  });
  assert.equal(full.status, 1);
  assert.equal(full.stderr, errorLine("could not write the completion report: No space left on device (os error 28)"));
  // A reader that has gone: the write fails as Node has it, with SIGPIPE ignored.
  const gone = spawnSync("/bin/bash", ["--norc", "--noprofile", "-c", '"$0" "$@" | (exec 0<&-; true); exit "${PIPESTATUS[0]}"', process.execPath, launcher, "-y", "-m", "npm", "-t", "vanilla", "my-app"], {
    cwd: tempDir(), env: noTools(), encoding: "utf8",
  });
  assert.equal(gone.status, 1);
  assert.equal(gone.stderr, errorLine("could not write the completion report: Broken pipe (os error 32)"));
});

// Every signal whose default action ends a process, SIGPIPE and SIGXFSZ
// (which Node ignores) among them, sent while several probes run.
const TERMINATING = [
  "SIGTERM", "SIGHUP", "SIGQUIT", "SIGALRM", "SIGUSR1", "SIGUSR2", "SIGXCPU", "SIGXFSZ", "SIGVTALRM", "SIGPROF", "SIGPIPE",
  "SIGABRT", "SIGIO", "SIGPWR",
];

// One run, ended by `signal` once each of its probes has started a child of
// its own: how the run ended, whether its output ended its last line, and
// those children still running.
async function signalDuringProbes(signal) {
  const names = ["rustc", "cargo", "node"];
  const marks = tempDir("kavri-marks-");
  const pidFile = (name) => path.join(marks, name);
  const tools = tempDir("kavri-tools-");
  for (const name of names) {
    const body = `/bin/sleep 1000 & echo $! >"${pidFile(name)}.tmp"; /bin/mv "${pidFile(name)}.tmp" "${pidFile(name)}"; wait`;
    fs.writeFileSync(path.join(tools, name), `#!/bin/sh\n${body}\n`, { mode: 0o755 });
  }
  const child = spawnCli(["my-app", "-m", "npm", "-t", "vanilla", "-y"], { env: cleanEnv({ PATH: tools }) });
  let stdout = "";
  child.stdout.on("data", (chunk) => (stdout += chunk));
  child.stderr.resume();
  const ended = new Promise((resolve) => child.on("close", (...end) => resolve(end)));
  for (let i = 0; i < 1000 && !names.every((name) => fs.existsSync(pidFile(name))); i++)
    await new Promise((resolve) => setTimeout(resolve, 20));
  const sleepers = names.map((name) => Number(fs.readFileSync(pidFile(name), "utf8")));
  child.kill(signal);
  const [, endedBy] = await ended;
  // Killed children are reaped by init, which may take a while on a busy machine.
  const running = () => sleepers.filter(isRunning);
  for (let i = 0; i < 1000 && running().length > 0; i++) await new Promise((resolve) => setTimeout(resolve, 20));
  return { endedBy, lineEnded: stdout.endsWith("\n"), running: running() };
}

test("every terminating signal during the probes ends the line, ends the run by that signal and kills every probe", async () => {
  const ends = await Promise.all(TERMINATING.map(signalDuringProbes));
  assert.deepEqual(ends, TERMINATING.map((signal) => ({ endedBy: signal, lineEnded: true, running: [] })));
});

// A racer that keeps swapping freshly made subdirectories of the target for
// links to a directory outside it, while the run writes.
const RACER = `
import os, sys, time
target, outside, deadline = sys.argv[1], sys.argv[2], time.time() + float(sys.argv[3])
n = 0
print("ready", flush=True)
while time.time() < deadline:
    for name in ("src", "src-kavri", "public"):
        path = os.path.join(target, name)
        try:
            if os.path.isdir(path) and not os.path.islink(path):
                os.rename(path, path + ".moved%d" % n)
                os.symlink(outside, path)
                n += 1
        except OSError:
            pass
`;

test("a link swapped into the tree while the run writes never sends a write outside the target", async () => {
  let swapped = 0;
  for (let round = 0; round < 15; round++) {
    const cwd = tempDir();
    const outside = tempDir("kavri-outside-");
    const target = path.join(cwd, "my-app");
    fs.mkdirSync(target);
    const racer = spawn("python3", ["-c", RACER, target, outside, "3"], { stdio: ["ignore", "pipe", "ignore"] });
    await new Promise((resolve) => racer.stdout.once("data", resolve));
    const run = spawnCli(["my-app", "-m", "npm", "-t", "react-ts", "-y"], { cwd, env: noTools() });
    run.stdout.resume();
    run.stderr.resume();
    await new Promise((resolve) => run.on("close", resolve));
    racer.kill("SIGKILL");
    await new Promise((resolve) => racer.on("close", resolve));
    assert.deepEqual(listFiles(outside), [], `round ${round}: something was written outside the target`);
    if (fs.readdirSync(target).some((name) => name.includes(".moved"))) swapped++;
  }
  assert.ok(swapped > 0, "the racer never got in; the test proves nothing");
});

test("two runs into the same target at once never leave a mix of two templates", async () => {
  const shapes = { vue: expectedFiles("vue", "npm", 2), svelte: expectedFiles("svelte", "npm", 2) };
  for (let round = 0; round < 8; round++) {
    const cwd = tempDir();
    const runs = Object.keys(shapes).map((template) => {
      const child = spawnCli(["my-app", "-m", "npm", "-t", template, "-y", "-f"], { cwd, env: noTools() });
      let stderr = "";
      child.stdout.resume();
      child.stderr.on("data", (chunk) => (stderr += chunk));
      return new Promise((resolve) => child.on("close", (status) => resolve({ template, status, stderr })));
    });
    const ends = await Promise.all(runs);
    // The one that comes second stops: while the first writes, at its lock;
    // after, at what the first left, or wrote since it was noted, which
    // nobody agreed to lose; or, when it made the folder that the other
    // opened and began to write into, at those entries.
    for (const end of ends.filter((e) => e.status !== 0))
      assert.match(end.stderr, /another run is writing into `.*my-app`; try again once it has finished|`.*my-app` (is no longer empty|changed after you answered); nothing was removed|`my-app` was written into by another process as soon as it was made/);
    const files = listFiles(path.join(cwd, "my-app"));
    assert.ok(
      Object.values(shapes).some((shape) => JSON.stringify(shape) === JSON.stringify(files)),
      `round ${round}: ${JSON.stringify(ends.map((e) => [e.template, e.status]))} left ${files.length} files`,
    );
  }
});
