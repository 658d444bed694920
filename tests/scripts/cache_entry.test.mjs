// The development caches as a fresh machine, a killed run and two runs at
// once meet them, through the zig fetcher of the release script with a
// stand-in python3 that plays pip: its chatter never reaches the printed
// path, a download killed halfway is fetched again, two runs fetch once, and
// a download that is not the one recorded is refused; and the cache's own
// asynchronous fill, as the prebuilt files use it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const { cacheEntry } = createRequire(import.meta.url)(path.join(root, "scripts", "cache-entry.js"));
const WHEEL = "fake wheel\n";
const RELEASE = {
  requirement: "ziglang==0.0.1",
  platform: "manylinux_2_12_x86_64",
  wheel: "ziglang-0.0.1-py3-none-any.whl",
  sha256: crypto.createHash("sha256").update(WHEEL).digest("hex"),
  executable: "ziglang/zig",
};

// pip prints its progress on standard output, as the real one does. With
// STANDIN_HANG it writes half the wheel and then waits to be killed; with
// STANDIN_SLOW it takes a second; STANDIN_WHEEL is a wheel of other bytes.
const PYTHON3 = `#!/bin/sh
echo "$*" >>"$STANDIN_LOG"
case "$1 $2 $3" in
  "-m pip --version") exit 0 ;;
  "-m pip download")
    for last; do :; done
    while [ "$1" != --dest ]; do shift; done
    mkdir -p "$2"
    echo "Looking in links: nowhere"
    echo "Collecting $last"
    if [ -n "$STANDIN_HANG" ]; then printf 'fake' >"$2/${RELEASE.wheel}"; exec sleep 600; fi
    [ -n "$STANDIN_SLOW" ] && sleep 1
    if [ -n "$STANDIN_WHEEL" ]; then printf '%s' "$STANDIN_WHEEL"; else printf '${WHEEL.replace("\n", "\\n")}'; fi >"$2/${RELEASE.wheel}"
    echo "Saved $2/${RELEASE.wheel}" ;;
  "-m zipfile -e") mkdir -p "$5/ziglang" && echo zig >"$5/ziglang/zig" ;;
  *) exit 9 ;;
esac
`;

// npm pack as the real one answers it, for a package "tool" that it packs on the spot.
const NPM = `#!/bin/sh
echo "$*" >>"$STANDIN_LOG"
cd "$5" && mkdir package && echo "module.exports = 1;" >package/index.js && tar -czf tool-1.0.0.tgz package && rm -r package
echo '[{"filename": "tool-1.0.0.tgz", "integrity": "sha512-standin"}]'
`;

function sandbox() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kavri-cache-"));
  fs.mkdirSync(path.join(dir, "bin"));
  fs.writeFileSync(path.join(dir, "bin", "python3"), PYTHON3, { mode: 0o755 });
  fs.writeFileSync(path.join(dir, "bin", "npm"), NPM, { mode: 0o755 });
  const cache = path.join(dir, "cache");
  return {
    dir,
    entries: () => (fs.existsSync(path.join(cache, "create-kavri-app-dev")) ? fs.readdirSync(path.join(cache, "create-kavri-app-dev")).sort() : []),
    downloads: () => fs.readFileSync(path.join(dir, "log"), "utf8").split("\n").filter((line) => line.startsWith("-m pip download")).length,
    // HOME is the sandbox: the stand-in's shell and the fetcher read nothing of the user's.
    env: (extra = {}) => ({
      ...process.env, HOME: dir, PATH: `${path.join(dir, "bin")}:${process.env.PATH}`, XDG_CACHE_HOME: cache, STANDIN_LOG: path.join(dir, "log"), ...extra,
    }),
    zig: path.join(cache, "create-kavri-app-dev", "ziglang-0.0.1", "ziglang", "zig"),
  };
}

// Starts a fetcher of the release script, `fetchZig(RELEASE)` unless said
// otherwise, in a process group of its own, printing its result or its error.
function fetch(env, call = `fetchZig(${JSON.stringify(RELEASE)})`) {
  const script = `try { process.stdout.write(require("./scripts/prebuild.js").${call}); }
catch (error) { process.stderr.write(error.message); process.exit(3); }`;
  const child = spawn(process.execPath, ["-e", script], { cwd: root, env, detached: true, stdio: ["ignore", "pipe", "pipe"] });
  let stdout = "";
  let stderr = "";
  child.stdout.on("data", (data) => (stdout += data));
  child.stderr.on("data", (data) => (stderr += data));
  const ended = new Promise((resolve) => child.on("close", (status, signal) => resolve({ status, signal, stdout, stderr })));
  return { child, ended };
}

test("the fetcher prints only the path, whatever pip prints", async () => {
  const box = sandbox();
  const first = await fetch(box.env()).ended;
  assert.deepEqual([first.status, first.stdout], [0, box.zig], first.stderr);
  assert.match(first.stderr, /Collecting ziglang==0.0.1/);
  const cached = await fetch(box.env()).ended;
  assert.deepEqual([cached.status, cached.stdout, box.downloads()], [0, box.zig, 1]);
});

test("a fetch killed halfway is fetched again by the next run, which leaves nothing else behind", async () => {
  const box = sandbox();
  const killed = fetch(box.env({ STANDIN_HANG: "1" }));
  while (!fs.existsSync(path.join(box.dir, "log")) || box.downloads() === 0) await new Promise((r) => setTimeout(r, 20));
  process.kill(-killed.child.pid, "SIGKILL");
  assert.equal((await killed.ended).signal, "SIGKILL");
  assert.equal(fs.existsSync(box.zig), false);

  const again = await fetch(box.env()).ended;
  assert.deepEqual([again.status, again.stdout, box.downloads()], [0, box.zig, 2], again.stderr);
  assert.equal(fs.readFileSync(box.zig, "utf8"), "zig\n");
  assert.deepEqual(box.entries(), ["ziglang-0.0.1"]);
});

test("two runs at once fetch once, and both get the whole entry", async () => {
  const box = sandbox();
  const runs = await Promise.all([fetch(box.env({ STANDIN_SLOW: "1" })).ended, fetch(box.env({ STANDIN_SLOW: "1" })).ended]);
  for (const run of runs) assert.deepEqual([run.status, run.stdout], [0, box.zig], run.stderr);
  assert.equal(box.downloads(), 1);
  assert.deepEqual(box.entries(), ["ziglang-0.0.1"]);
});

// What a release fetches is checked before it is kept: a zig wheel against
// its recorded sha256, an npm package against its integrity.
test("a download that is not the one recorded is refused, and nothing of it is cached", async () => {
  const tampered = "tampered\n";
  const cases = [
    {
      name: "a zig wheel",
      call: `fetchZig(${JSON.stringify(RELEASE)})`,
      env: { STANDIN_WHEEL: tampered },
      error: `${RELEASE.wheel}: sha256 ${crypto.createHash("sha256").update(tampered).digest("hex")}, expected ${RELEASE.sha256}`,
    },
    {
      name: "an npm package",
      call: 'fetchNpmPackage({ name: "tool", integrity: "sha512-recorded" })',
      error: "tool: integrity sha512-standin, expected sha512-recorded",
    },
  ];
  for (const { name, call, env, error } of cases) {
    const box = sandbox();
    const { status, stderr } = await fetch(box.env(env), call).ended;
    assert.deepEqual([status, stderr.split("\n").at(-1), box.entries()], [3, error, []], name);
  }
  // The same package with its integrity as recorded is unpacked.
  const box = sandbox();
  const { status, stdout } = await fetch(box.env(), 'fetchNpmPackage({ name: "tool", integrity: "sha512-standin" })').ended;
  assert.deepEqual([status, box.entries(), fs.readdirSync(stdout)], [0, ["tool"], ["index.js"]]);
});

// The prebuilt files are cached by a fill that builds asynchronously: the
// entry must not appear before the fill has ended, and a fill that fails,
// either way, leaves neither its scratch folder nor its lock behind.
test("an entry appears only once its fill has ended, and a failed fill leaves nothing behind", async () => {
  const base = fs.mkdtempSync(path.join(os.tmpdir(), "kavri-cache-"));
  const folder = path.join(base, "built");
  let finish;
  const entry = cacheEntry(folder, (scratch) => new Promise((resolve) => {
    finish = () => resolve(fs.writeFileSync(path.join(scratch, "file"), "whole\n"));
  }));
  assert.ok(entry instanceof Promise);
  assert.equal(fs.existsSync(folder), false);
  finish();
  assert.equal(await entry, folder);
  assert.equal(fs.readFileSync(path.join(folder, "file"), "utf8"), "whole\n");
  const fails = (scratch) => {
    fs.writeFileSync(path.join(scratch, "half"), "");
    throw new Error("the fill failed");
  };
  for (const [name, fill] of [["async", async (scratch) => fails(scratch)], ["sync", fails]]) {
    await assert.rejects(async () => cacheEntry(path.join(base, name), fill), /the fill failed/, name);
    assert.deepEqual(fs.readdirSync(base), ["built"], name);
  }
  fs.rmSync(base, { recursive: true, force: true });
});
