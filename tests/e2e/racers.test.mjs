// A local racer against the writer: whatever it swaps or plants in the
// directories the run has just made, nothing is written outside the target.
// strace widens the window after every mkdir to a tenth of a second, so the
// racer gets in on every round instead of now and then.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { cleanEnv, tempDir, listFiles, launcher, strace, straceWorks } from "./helpers.mjs";
import { runLauncherPty, plainEnv, keys } from "./pty.mjs";

const noTools = () => cleanEnv({ PATH: tempDir("kavri-empty-path-") });

// Acts on `paths` (relative to the working directory) as soon as each is a
// real directory, once: "link" renames it away and puts a link to the
// empty outside directory in its place; "dir" renames it away and renames
// a directory holding a file of its own into its place; "hardlink" plants a
// hard link to the victim file outside under the name given after a colon
// ("src:main.js").
const RACER = `
import os, sys, time
action, outside, victim, deadline = sys.argv[1], sys.argv[2], sys.argv[3], time.time() + 20
pending = sys.argv[4:]
planted = os.path.join(outside, "planted")
if action == "dir":
    os.mkdir(planted)
    open(os.path.join(planted, "theirs.txt"), "w").close()
print("ready", flush=True)
while pending and time.time() < deadline:
    for item in list(pending):
        dir, _, name = item.partition(":")
        try:
            if not os.path.isdir(dir) or os.path.islink(dir):
                continue
            if action == "link":
                os.rename(dir, dir + ".moved")
                os.symlink(outside, dir)
            elif action == "dir":
                os.rename(dir, dir + ".moved")
                os.rename(planted, dir)
            else:
                os.link(victim, os.path.join(dir, name))
            pending.remove(item)
            print("acted", item, flush=True)
        except OSError:
            pass
`;

async function raceOnce(args, action, paths) {
  const cwd = tempDir();
  const outside = tempDir("kavri-outside-");
  const victim = path.join(tempDir("kavri-victim-"), "victim.txt");
  fs.writeFileSync(victim, "victim\n");
  const racer = spawn("python3", ["-c", RACER, action, outside, victim, ...paths], { cwd, stdio: ["ignore", "pipe", "ignore"] });
  const racerEnded = new Promise((resolve) => racer.on("close", resolve));
  let said = "";
  racer.stdout.on("data", (chunk) => (said += chunk));
  await new Promise((resolve) => racer.stdout.once("data", resolve));
  const run = spawn(strace, ["-f", "-qq", "-o", "/dev/null", "-e", "trace=mkdir,mkdirat", "-e", "inject=mkdir,mkdirat:delay_exit=100000",
    process.execPath, launcher, ...args], { cwd, env: noTools() });
  run.stdout.resume();
  run.stderr.resume();
  await new Promise((resolve) => run.on("close", resolve));
  racer.kill("SIGKILL");
  await racerEnded;
  const planted = action === "dir" && fs.existsSync(path.join(cwd, paths[0])) ? listFiles(path.join(cwd, paths[0])) : [];
  return { outside: listFiles(outside), victim: fs.readFileSync(victim, "utf8"), acted: said.includes("acted"), planted };
}

test("what a racer swaps or plants in the directories a run makes never sends a write outside", { skip: !straceWorks && "strace cannot trace here (needs ptrace)" }, async () => {
  const react = ["-m", "npm", "-t", "react-ts", "-y"];
  const cases = [
    ["the target swapped for a link", ["proj", ...react], "link", ["proj"]],
    ["a parent the run makes swapped for a link", ["a/b/proj", ...react], "link", ["a/b"]],
    ["a first parent swapped for a link", ["a/b/proj", ...react], "link", ["a"]],
    ["a directory renamed in where one was made", ["proj", ...react], "dir", ["proj/src"]],
    ["a hard link planted where a file goes", ["proj", "-m", "npm", "-t", "vanilla", "-y"], "hardlink", ["proj/src:main.js"]],
    ["a hard link planted where an asset goes", ["proj", "-m", "npm", "-t", "vanilla", "-y"], "hardlink", ["proj/src/assets:kavri.svg"]],
  ];
  for (const [name, args, action, paths] of cases) {
    for (let round = 0; round < 2; round++) {
      const end = await raceOnce(args, action, paths);
      assert.ok(end.acted, `${name}: the racer never got in; the case proves nothing`);
      assert.deepEqual([end.outside, end.victim], [[], "victim\n"], `${name}, round ${round}`);
      // A directory renamed in gets nothing of the project.
      if (action === "dir") assert.deepEqual(end.planted, ["theirs.txt"], `${name}, round ${round}`);
    }
  }
});

test("a link put in place of the missing target while a prompt waits is refused", () => {
  const cwd = tempDir();
  const outside = tempDir("kavri-outside-");
  const steps = [{ expect: "Choose your UI template" }, { symlink: [outside, "proj"] }, keys.enter, { expect: "Choose your UI flavor" }, keys.enter];
  const result = runLauncherPty(["proj", "-m", "npm", "--identifier", "com.me.proj"], steps, {
    cwd, env: plainEnv({ PATH: tempDir("kavri-empty-path-") }),
  });
  assert.deepEqual(listFiles(outside), []);
  assert.match(result.screen, /error\x1b\[0m: `proj` is a symbolic link, which the run does not follow\r\n$/);
  assert.equal(result.status, 1);
});
