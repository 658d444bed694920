// The development caches as a fresh machine, a killed run and two runs at
// once meet them, through the zig fetcher of the release script with a
// stand-in python3 that plays pip: its chatter never reaches the printed
// path, a download killed halfway is fetched again, and two runs fetch once.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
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
// STANDIN_SLOW it takes a second.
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
    printf '${WHEEL.replace("\n", "\\n")}' >"$2/${RELEASE.wheel}"
    echo "Saved $2/${RELEASE.wheel}" ;;
  "-m zipfile -e") mkdir -p "$5/ziglang" && echo zig >"$5/ziglang/zig" ;;
  *) exit 9 ;;
esac
`;

function sandbox() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kavri-cache-"));
  fs.mkdirSync(path.join(dir, "bin"));
  fs.writeFileSync(path.join(dir, "bin", "python3"), PYTHON3, { mode: 0o755 });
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

// Starts `fetchZig(RELEASE)` in a process group of its own, printing its result.
function fetch(env) {
  const script = `process.stdout.write(require("./scripts/prebuild.js").fetchZig(${JSON.stringify(RELEASE)}))`;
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
