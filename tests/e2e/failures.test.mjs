// A run that fails while it writes the project takes back what it made and
// says so, naming the file; one that fails while it empties the target
// names the entry and says what is left.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { cleanEnv, tempDir, listFiles, listingOrder, launcher, strace, straceWorks, BOLD, RED, RESET, EIO_TEXT } from "./helpers.mjs";

const noTools = () => cleanEnv({ PATH: tempDir("kavri-fail-path-") });
const errorLine = (message) => `${BOLD}${RED}error${RESET}: ${message}\n`;
const undone = "the project was not created, and what this run wrote was removed";
const namespaces = spawnSync("unshare", ["-m", "--propagation", "private", "true"]).status === 0;
const skipStrace = !straceWorks && "strace cannot trace here (needs ptrace)";

// Runs the launcher under strace, which fails the calls that `fault`
// names: its options are given the project's path.
function runFaulted(fault, args, cwd) {
  const proj = path.join(fs.realpathSync(cwd), "proj");
  const result = spawnSync(strace, ["-f", "-qq", "-o", "/dev/null", ...fault(proj), process.execPath, launcher, ...args], {
    cwd, env: noTools(), encoding: "utf8",
  });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

// Every entry below `dir`, directories too, sorted.
const entries = (dir) => fs.readdirSync(dir, { recursive: true }).sort();

const at = (file, call, inject) => (proj) => ["-P", path.join(proj, file), "-e", `trace=${call}`, "-e", `inject=${call}:${inject}`];

test("a failed write takes back what the run made and names the file", { skip: skipStrace }, () => {
  const args = ["-y", "-m", "npm", "-t", "react-ts", "proj"];
  const cases = [
    { name: "writing a template file", fault: at("src/App.tsx", "write", "error=ENOSPC"), file: "src/App.tsx" },
    { name: "appending the shared styles", fault: at("src/App.css", "write", "error=ENOSPC:when=2"), file: "src/App.css" },
    // The directory just made is listed on its own descriptor, so the
    // first call from `src` creates its first file.
    { name: "creating a file", fault: at("src", "openat", "error=ENOSPC:when=1"), file: "src/App.css" },
    { name: "making a directory", fault: at("src", "mkdirat", "error=ENOSPC"), file: "src/assets/react.svg" },
    { name: "making the first directory", fault: at("", "mkdirat", "error=ENOSPC"), file: "src-kavri/kavri.conf.json" },
    { name: "a delayed error at close", fault: at("index.html", "close", "error=EIO"), file: "index.html", error: `${EIO_TEXT} (os error 5)` },
    { name: "a parent the run made", fault: at("src", "mkdirat", "error=ENOSPC"), file: "src/assets/react.svg", target: "a/b/proj" },
  ];
  for (const c of cases) {
    const cwd = tempDir();
    const target = c.target ?? "proj";
    const fault = (proj) => c.fault(path.join(path.dirname(proj), target));
    const result = runFaulted(fault, args.slice(0, -1).concat(target), cwd);
    const error = c.error ?? "No space left on device (os error 28)";
    assert.deepEqual(result, { status: 1, stdout: "", stderr: errorLine(`could not write \`${c.file}\`: ${error}; ${undone}`) }, c.name);
    assert.deepEqual(entries(cwd), [], `${c.name}: nothing of the run is left`);
  }
});

test("a failed write after the old content was removed says so, and keeps .git", { skip: skipStrace }, () => {
  const cwd = tempDir();
  fs.mkdirSync(path.join(cwd, "proj", ".git"), { recursive: true });
  fs.writeFileSync(path.join(cwd, "proj", ".git", "HEAD"), "ref\n");
  fs.writeFileSync(path.join(cwd, "proj", "old.txt"), "old\n");
  const result = runFaulted(at("src/App.tsx", "write", "error=ENOSPC"), ["-y", "-f", "-m", "npm", "-t", "react-ts", "proj"], cwd);
  assert.deepEqual(result, {
    status: 1, stdout: "",
    stderr: errorLine(`could not write \`src/App.tsx\`: No space left on device (os error 28); ${undone}; the old content had already been removed before writing began`),
  });
  assert.deepEqual(listFiles(path.join(cwd, "proj")), [".git/HEAD"]);
});

test("an I/O error while listing the directory just made is that error", { skip: skipStrace }, () => {
  const cwd = tempDir();
  const result = runFaulted(at("", "getdents64", "error=EIO"), ["-y", "-m", "npm", "-t", "react-ts", "proj"], cwd);
  assert.deepEqual(result, { status: 1, stdout: "", stderr: errorLine(`could not list \`proj\`: ${EIO_TEXT} (os error 5)`) });
  assert.deepEqual(entries(cwd), []);
});

// Root passes over permissions unless it lays down the capabilities for that.
const setpriv = spawnSync("sh", ["-c", "command -v setpriv"], { encoding: "utf8" }).stdout.trim();
const layDown = [setpriv, "--bounding-set", "-dac_override,-dac_read_search"];
const laysDown = setpriv !== "" && spawnSync(layDown[0], [...layDown.slice(1), "true"]).status === 0;
const asUser = process.getuid() !== 0 ? [] : laysDown ? layDown : null;

// Runs the launcher into `target` below `cwd`, under `wrap` (a command and
// its options, or nothing).
function runWrapped(wrap, target, cwd) {
  const command = [...wrap, process.execPath, launcher, "-y", "-m", "npm", "-t", "vanilla", target];
  const result = spawnSync(command[0], command.slice(1), { cwd, env: noTools(), encoding: "utf8" });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

test("a failure while the target is made ready names it and says what is left", () => {
  const [notDir, denied, eio] = ["Not a directory (os error 20)", "Permission denied (os error 13)", `${EIO_TEXT} (os error 5)`];
  const [unchanged, madeRemoved] = ["nothing was changed", "the directories this run made were removed"];
  // A wrap of null: the machine cannot run the case.
  const traced = (fault) => (proj) => (straceWorks ? [strace, "-f", "-qq", "-o", "/dev/null", ...fault(proj)] : null);
  const lockFails = traced(at("", "flock", "error=EIO"));
  const cases = [
    { name: "a file on the way", target: "afile/proj", step: "could not create", cause: notDir, left: unchanged },
    { name: "a file as the target", target: "afile", step: "could not open", cause: notDir, left: unchanged },
    { name: "a parent without write permission", wrap: () => asUser, target: "locked/proj", step: "could not create", cause: denied, left: unchanged },
    { name: "below such a parent", wrap: () => asUser, target: "locked/a/proj", step: "could not create", cause: denied, left: unchanged },
    { name: "a parent the run made", wrap: traced(at("..", "mkdirat", "error=EACCES")), target: "a/b/proj", step: "could not create", cause: denied, left: madeRemoved },
    { name: "the lock", wrap: lockFails, target: "proj", step: "could not lock", cause: eio, left: madeRemoved },
    { name: "the lock below parents the run made", wrap: lockFails, target: "a/proj", step: "could not lock", cause: eio, left: madeRemoved },
    // The target just made is listed as it is made, in two reads, and again once locked.
    { name: "listing the target made below a parent the run made", wrap: traced(at("", "getdents64", "error=EIO")), target: "a/proj", shown: "proj", step: "could not list", cause: eio, left: madeRemoved },
    { name: "listing the target made, once locked", wrap: traced(at("", "getdents64", "error=EIO:when=3")), target: "a/proj", step: "could not list", cause: eio, left: madeRemoved },
    // An empty directory is listed in two reads, the second finding the end.
    { name: "listing the target when asked", existing: true, wrap: traced(at("", "getdents64", "error=EIO")), target: "proj", step: "could not list", cause: eio, left: unchanged },
    { name: "listing the target once locked", existing: true, wrap: traced(at("", "getdents64", "error=EIO:when=3")), target: "proj", step: "could not list", cause: eio, left: unchanged },
  ];
  for (const c of cases) {
    const cwd = fs.realpathSync(tempDir());
    fs.writeFileSync(path.join(cwd, "afile"), "x\n");
    fs.mkdirSync(path.join(cwd, "locked"), { mode: 0o555 });
    if (c.existing) fs.mkdirSync(path.join(cwd, c.target));
    const before = entries(cwd);
    const wrap = c.wrap ? c.wrap(path.join(cwd, c.target)) : [];
    if (wrap === null) continue;
    const result = runWrapped(wrap, c.target, cwd);
    const shown = c.shown ?? path.join(cwd, c.target);
    assert.deepEqual(result, { status: 1, stdout: "", stderr: errorLine(`${c.step} \`${shown}\`: ${c.cause}; ${c.left}`) }, c.name);
    assert.deepEqual(entries(cwd), before, `${c.name}: nothing of the run is left`);
    fs.chmodSync(path.join(cwd, "locked"), 0o755);
  }
});

// Making a directory needs write and search permission on its parent, not
// read: mkdir works there, and so does the run.
test("a parent without read permission takes a new project", { skip: asUser === null && "needs a user that permissions bind" }, () => {
  for (const target of ["wronly/proj", "wronly/a/proj"]) {
    const cwd = fs.realpathSync(tempDir());
    fs.mkdirSync(path.join(cwd, "wronly"));
    fs.chmodSync(path.join(cwd, "wronly"), 0o333);
    const result = runWrapped(asUser, target, cwd);
    fs.chmodSync(path.join(cwd, "wronly"), 0o755);
    assert.equal(result.stderr, "", target);
    assert.equal(result.status, 0, target);
    assert.ok(fs.existsSync(path.join(cwd, target, "src-kavri", "kavri.conf.json")), target);
  }
});

test("a removal that fails while emptying names the entry and says what is left", { skip: skipStrace }, () => {
  const names = ["a.txt", "b.txt", "c.txt"];
  for (const when of [1, 2]) {
    const cwd = tempDir();
    const proj = path.join(fs.realpathSync(cwd), "proj");
    fs.mkdirSync(proj);
    for (const name of names) fs.writeFileSync(path.join(proj, name), "mine\n");
    const order = listingOrder(proj);
    const result = runFaulted(() => ["-e", "trace=unlinkat", "-e", `inject=unlinkat:error=EPERM:when=${when}`],
      ["-y", "-f", "-m", "npm", "-t", "react-ts", "proj"], cwd);
    const left = when === 1 ? "" : `; \`${proj}\` is partly emptied`;
    assert.deepEqual(result, {
      status: 1, stdout: "", stderr: errorLine(`could not remove \`${order[when - 1]}\`: Operation not permitted (os error 1)${left}`),
    }, `${when}`);
    assert.deepEqual(listFiles(proj), order.slice(when - 1).sort(), `${when}`);
  }
});

test("a full disk leaves nothing of the run", { skip: !namespaces && "cannot make a private mount namespace here (needs root and unshare -m)" }, () => {
  const cwd = tempDir();
  const script = 'mount -t tmpfs -o size=64k kavri-full "$PWD"; cd "$PWD"; PATH="$TOOLS" "$NODE" "$LAUNCHER" -y -m npm -t react-ts proj || echo "status $?"; ls -A';
  const result = spawnSync("unshare", ["-m", "--propagation", "private", "sh", "-c", script], {
    cwd, encoding: "utf8", env: cleanEnv({ NODE: process.execPath, LAUNCHER: launcher, TOOLS: tempDir("kavri-fail-path-") }),
  });
  assert.equal(result.stdout, "status 1\n");
  assert.match(result.stderr, new RegExp(`^${BOLD.replace("[", "\\[")}${RED.replace("[", "\\[")}error${RESET.replace("[", "\\[")}: could not write \`[^\`]+\`: No space left on device \\(os error 28\\); ${undone}\\n$`));
});
