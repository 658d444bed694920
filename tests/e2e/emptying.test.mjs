// Emptying a target never reaches past it: not into a mount, nor into what
// the working directory hangs from, nor into Git's store, nor into entries
// nobody agreed to lose; and it never stops half-way for want of
// descriptors or locks.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { cleanEnv, tempDir, listFiles, listingOrder, launcher, strace, straceWorks, runCli, fakeTools, BOLD, RED, YELLOW, RESET } from "./helpers.mjs";
import { expectedFiles } from "./project_files.mjs";
import { runLauncherPty, plainEnv, keys } from "./pty.mjs";

const noTools = () => cleanEnv({ PATH: tempDir("kavri-empty-path-") });
const errorLine = (message) => `${BOLD}${RED}error${RESET}: ${message}\n`;
const RUN = '"$NODE" "$LAUNCHER"';
const namespaces = spawnSync("unshare", ["-m", "--propagation", "private", "true"]).status === 0;

function withFiles(dir, names) {
  for (const name of names) {
    fs.mkdirSync(path.dirname(path.join(dir, name)), { recursive: true });
    fs.writeFileSync(path.join(dir, name), "mine\n");
  }
}

// Runs `script` (sh) in a private mount namespace, so its mounts and the
// /proc it unmounts are its own. RUN is the launcher; every case ends in a
// refusal before any probe, so the tools on PATH do not matter.
function inNamespace(script, { cwd, env = {} }) {
  const result = spawnSync("unshare", ["-m", "--propagation", "private", "sh", "-ec", script], {
    cwd, encoding: "utf8", env: { ...cleanEnv(), ...env, NODE: process.execPath, LAUNCHER: launcher, STRACE: strace },
  });
  return { status: result.status, stderr: result.stderr };
}

test("emptying stops at every mount inside the target and at every alias of the directories above", { skip: !namespaces && "cannot make a private mount namespace here (needs root and unshare -m)" }, () => {
  const proj = ["-y", "-f", "-m", "npm", "-t", "vanilla", "proj"];
  const cases = [
    {
      name: "a bind mount with /proc unmounted",
      script: `mount --bind "$OUTSIDE" proj/d/mnt; umount -l /proc; ${RUN} ${proj.join(" ")}`,
      stderr: (partly) => errorLine(`refusing to empty \`d/mnt\`: another file system is mounted there${partly}`),
    },
    {
      // The walk removes one entry each 50 ms; once it has begun, the mount
      // lands on the directory it lists last, well before it gets there.
      name: "a bind mount made while the walk runs",
      script: `(while [ $(ls proj | wc -l) -ge 12 ]; do sleep 0.01; done; mount --bind "$OUTSIDE" "proj/$LAST") & "$STRACE" -f -qq -o /dev/null -e trace=unlinkat -e inject=unlinkat:delay_exit=50000 ${RUN} ${proj.join(" ")}; wait`,
      stderr: /refusing to empty `d\d\/?.*`: another file system is mounted there/,
      strace: true,
    },
    {
      name: "neither the mount table nor mount IDs readable",
      script: `umount -l /proc; "$STRACE" -f -qq -o /dev/null -e trace=statx,name_to_handle_at -e inject=statx,name_to_handle_at:error=ENOSYS ${RUN} ${proj.join(" ")}`,
      stderr: errorLine("refusing to empty a tree that holds directories: this system shows neither its mount table nor the mount IDs of directories, so a file system mounted inside could not be seen"),
      strace: true,
      untouched: true,
    },
    {
      name: "the target an alias of a directory above the working one",
      script: `mkdir alias; mount --bind "$PWD" alias; cd proj/d/d0; ${RUN} -y -f -m npm -t vanilla ../../../alias`,
      stderr: /^.*refusing to empty `.*\/alias`: it holds the current directory\n$/,
      untouched: true,
    },
  ];
  for (const c of cases) {
    if (c.strace && !straceWorks) continue;
    const cwd = tempDir();
    const outside = tempDir("kavri-outside-");
    withFiles(outside, ["precious.txt", "deep/precious.txt"]);
    withFiles(cwd, ["proj/old.txt", "proj/d/mnt/.keep", ...Array.from({ length: 10 }, (_, i) => `proj/d${i}/f.txt`)]);
    fs.mkdirSync(path.join(cwd, "proj/d/d0"));
    const before = listFiles(path.join(cwd, "proj"));
    const entriesBefore = fs.readdirSync(path.join(cwd, "proj"), { recursive: true }).sort();
    const last = listingOrder(path.join(cwd, "proj")).filter((name) => /^d\d$/.test(name)).at(-1);
    const result = inNamespace(c.script, { cwd, env: { OUTSIDE: outside, LAST: last } });
    assert.equal(result.status, 1, `${c.name}: ${result.stderr}`);
    // Whether the walk had removed anything before it stopped.
    const removed = fs.readdirSync(path.join(cwd, "proj"), { recursive: true }).length < entriesBefore.length;
    const partly = removed ? `; \`${path.join(fs.realpathSync(cwd), "proj")}\` is partly emptied` : "";
    if (typeof c.stderr === "function") assert.equal(result.stderr, c.stderr(partly), c.name);
    else if (typeof c.stderr === "string") assert.equal(result.stderr, c.stderr, c.name);
    else assert.match(result.stderr, c.stderr, c.name);
    assert.deepEqual(listFiles(outside), ["deep/precious.txt", "precious.txt"], c.name);
    // A mount met on the way stops the walk there; what it removed before
    // stays removed, as with any error while emptying.
    const left = listFiles(path.join(cwd, "proj"));
    if (c.untouched) assert.deepEqual(left, before, `${c.name}: nothing removed`);
    else assert.ok(left.includes("d/mnt/.keep") || left.some((name) => name.startsWith(last)), `${c.name}: the mount point stays`);
  }
});

test("a mount point whose name ends in a character the mount table escapes is named as it is", { skip: !namespaces && "cannot make a private mount namespace here (needs root and unshare -m)" }, () => {
  // The table writes a space, a tab and a backslash as \040, \011 and \134.
  for (const [name, shown] of [["end ", "end "], ["tab\t", "tab\\t"], ["back\\", "back\\"]]) {
    const cwd = tempDir();
    const outside = tempDir("kavri-outside-");
    withFiles(outside, ["precious.txt"]);
    withFiles(cwd, ["proj/old.txt", `proj/${name}/.keep`]);
    const result = inNamespace(`mount --bind "$OUTSIDE" "proj/$NAME"; ${RUN} -y -f -m npm -t vanilla proj`, { cwd, env: { OUTSIDE: outside, NAME: name } });
    const proj = path.join(fs.realpathSync(cwd), "proj");
    assert.deepEqual([result.status, result.stderr], [1, errorLine(`refusing to empty \`${proj}\`: another file system is mounted at \`${proj}/${shown}\``)], JSON.stringify(name));
    assert.deepEqual(listFiles(path.join(cwd, "proj")), [`${name}/.keep`, "old.txt"].sort(), JSON.stringify(name));
    assert.deepEqual(listFiles(outside), ["precious.txt"]);
  }
});

test("a target that is Git's store, or inside it, is refused before anything changes", () => {
  const cwd = tempDir();
  withFiles(cwd, [".git/HEAD", ".git/objects/ab/cd"]);
  for (const target of [".git", ".git/objects", ".git/new/proj"]) {
    const result = runCli(["-y", "-f", "-m", "npm", "-t", "vanilla", target], { cwd, env: noTools() });
    assert.equal(result.status, 1, target);
    assert.equal(result.stderr, errorLine(`refusing to write into \`${path.join(fs.realpathSync(cwd), target)}\`: it is a \`.git\` directory or lies inside one`));
    assert.deepEqual(listFiles(cwd), [".git/HEAD", ".git/objects/ab/cd"], target);
  }
});

test("anything added, swapped or changed at any depth after the overwrite question was answered stops the emptying, and nothing goes", () => {
  const swapSub = [{ rename: ["proj/sub", "sub.old"] }, { mkdir: "proj/sub" }, { mkdir: "proj/sub/deep" },
    { file: ["proj/sub/keep.txt", "mine\n"] }, { file: ["proj/sub/deep/a.txt", "mine\n"] }];
  // Each change, and the files it adds to the tree that was answered for.
  const cases = [
    ["a file added at depth 1", [{ file: ["proj/late.txt", "late\n"] }], ["proj/late.txt"]],
    ["a file saved into a subdirectory, at depth 2", [{ file: ["proj/sub/saved.txt", "new\n"] }], ["proj/sub/saved.txt"]],
    ["a directory at depth 1 swapped for a new one of the same name", swapSub, ["sub.old/deep/a.txt", "sub.old/keep.txt"]],
    ["a file changed at depth 3", [{ file: ["proj/sub/deep/a.txt", "edited\n"] }], []],
    ["with --force instead of an answer, a file saved at depth 2", [{ file: ["proj/sub/saved.txt", "new\n"] }], ["proj/sub/saved.txt"], ["-f"]],
  ];
  const tree = ["proj/old.txt", "proj/sub/keep.txt", "proj/sub/deep/a.txt"];
  for (const [name, change, added, options = []] of cases) {
    const cwd = tempDir();
    withFiles(cwd, tree);
    const answer = options.includes("-f") ? [] : [{ expect: "do you want to overwrite?" }, "y"];
    const steps = [...answer, { expect: "Choose your UI template" }, ...change, keys.enter, { expect: "Choose your UI flavor" }, keys.enter];
    const result = runLauncherPty(["proj", "-m", "npm", "--identifier", "com.me.proj", ...options], steps, {
      cwd, env: plainEnv({ PATH: tempDir("kavri-empty-path-") }),
    });
    assert.equal(result.status, 1, `${name}: ${result.screen}`);
    assert.match(result.screen, /error\x1b\[0m: `.*\/proj` changed after you answered; nothing was removed\r\n$/, name);
    assert.deepEqual(listFiles(cwd), [...tree, ...added].sort(), name);
  }
});

// Runs the launcher under a descriptor limit of `limit`.
function runLimited(limit, args, { cwd, env }) {
  const result = spawnSync("/bin/sh", ["-c", `ulimit -n ${limit} && exec "$0" "$@"`, process.execPath, launcher, ...args], {
    cwd, env, encoding: "utf8",
  });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

test("a small descriptor limit is refused before anything changes, or the run goes through whole", () => {
  const args = ["-y", "-f", "-m", "npm", "-t", "react-ts", "proj"];
  // 899 entries: 30 directories of 29 files, and 29 files.
  const tree = Array.from({ length: 29 }, (_, i) => [`f${i}`, ...Array.from({ length: 30 }, (_, d) => `d${d}/f${i}`)]).flat();
  const ends = new Set();
  for (const limit of [22, 24, 26, 28, 64]) {
    const cwd = tempDir();
    withFiles(path.join(cwd, "proj"), tree);
    const result = runLimited(limit, args, { cwd, env: noTools() });
    const left = listFiles(path.join(cwd, "proj"));
    if (result.status === 0) {
      assert.deepEqual(left, expectedFiles("react-ts", "npm", 2), `${limit}: the whole project`);
      ends.add("written");
    } else {
      // Refused by the budget, or by the first opens of the target when not
      // even those are free; either way before anything changed.
      assert.match(result.stderr, /^.*error.*: (only \d+ file descriptors are free and the run needs \d+; nothing was changed, raise the limit \(ulimit -n\) and run again|could not (open|list|read) `[^`]+\/proj`: (Too many open files|No file descriptors available) \(os error 24\); nothing was changed)\n$/, `${limit}`);
      assert.equal(left.length, 899, `${limit}: nothing removed`);
      ends.add("refused");
    }
  }
  assert.deepEqual([...ends].sort(), ["refused", "written"], "both ends were reached");
});

test("probes under a small descriptor limit find the tools they find without one", () => {
  const tools = fakeTools({ rustc: "exit 0", cargo: "exit 0", "pkg-config": "exit 0", node: "exit 0" });
  const args = ["-y", "-m", "npm", "-t", "react-ts", "proj"];
  const free = runLimited(1024, args, { cwd: tempDir(), env: cleanEnv({ PATH: tools }) });
  assert.equal(free.status, 0, free.stderr);
  // A runtime that keeps more descriptors open for itself leaves too few at
  // the smallest limits: the run is then refused whole, before it starts.
  let through = 0;
  for (const limit of [31, 34, 38, 44, 52]) {
    const limited = runLimited(limit, args, { cwd: tempDir(), env: cleanEnv({ PATH: tools }) });
    if (limited.status !== 0 && /only \d+ file descriptors are free/.test(limited.stderr)) continue;
    assert.deepEqual([limited.status, limited.stdout], [0, free.stdout], `${limit}: ${limited.stderr}`);
    through += 1;
  }
  assert.ok(through > 0, "some small limit lets the run through");
});

test("a file system without locks gets a one-line warning and the project", { skip: !straceWorks && "strace cannot trace here (needs ptrace)" }, () => {
  for (const error of ["ENOLCK", "EOPNOTSUPP"]) {
    const cwd = tempDir();
    const result = spawnSync(strace, ["-f", "-qq", "-o", "/dev/null", "-e", "trace=flock", "-e", `inject=flock:error=${error}`,
      process.execPath, launcher, "-y", "-m", "npm", "-t", "vanilla", "proj"], { cwd, env: noTools(), encoding: "utf8" });
    assert.equal(result.status, 0, `${error}: ${result.stderr}`);
    assert.equal(result.stderr, `${BOLD}${YELLOW}warning${RESET}: the file system of \`${path.join(fs.realpathSync(cwd), "proj")}\` has no locks; a second run started now could write into it too\n`);
    assert.deepEqual(listFiles(path.join(cwd, "proj")), expectedFiles("vanilla", "npm", 2), error);
  }
});

test("a `.git` of any kind survives --force, beside the project and deeper down", () => {
  const kinds = [
    ["a worktree's file", (git) => fs.writeFileSync(git, "gitdir: /elsewhere/.git/worktrees/proj\n")],
    ["a store", (git) => withFiles(git, ["HEAD"])],
    ["a link", (git) => fs.symlinkSync("/elsewhere", git)],
  ];
  for (const [kind, make] of kinds) {
    for (const where of ["", "sub/"]) {
      const cwd = tempDir();
      withFiles(cwd, ["proj/old.txt", "proj/sub/old.txt"]);
      make(path.join(cwd, "proj", where, ".git"));
      const kept = listFiles(path.join(cwd, "proj")).filter((name) => name.includes(".git"));
      const result = runCli(["-y", "-f", "-m", "npm", "-t", "vanilla", "proj"], { cwd, env: noTools() });
      const name = `${kind} in proj/${where}`;
      if (where === "") {
        assert.equal(result.status, 0, `${name}: ${result.stderr}`);
        assert.deepEqual(listFiles(path.join(cwd, "proj")), [...kept, ...expectedFiles("vanilla", "npm", 2)].sort(), name);
      } else {
        // A subdirectory that keeps its `.git` cannot go, and the run says
        // so; what the walk reached before it stays removed.
        const partly = `could not remove \`sub\`: Directory not empty (os error 39); \`${path.join(fs.realpathSync(cwd), "proj")}\` is partly emptied`;
        assert.deepEqual([result.status, result.stderr], [1, errorLine(partly)], name);
        assert.deepEqual(listFiles(path.join(cwd, "proj")).filter((file) => file !== "old.txt"), kept, name);
      }
    }
  }
});
