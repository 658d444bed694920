// Runs the launcher as the only program of a throwaway machine: a private
// mount namespace whose root is a fresh tmpfs, holding read-only binds of
// what node, the launcher and the addon need, a /proc of its own, /dev/null
// and an empty working directory /scratch with one file in it. A test that
// points --force at `/` runs here, so that even a product that lost every
// guard could empty nothing but that tmpfs.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { addonFile, launcher, tempDir } from "./helpers.mjs";

// The top-level folders the run reads from, bound read-only at their own
// paths; the usual links to /usr are made again as links.
function binds() {
  const needed = [process.execPath, addonFile, launcher, "/usr/bin/env", "/etc/passwd"].map((file) => fs.realpathSync(file));
  const tops = new Set(needed.map((file) => `/${file.split("/")[1]}`));
  const links = [];
  for (const name of ["bin", "lib", "lib32", "lib64", "libx32", "sbin"]) {
    const host = `/${name}`;
    if (!fs.existsSync(host)) continue;
    if (fs.lstatSync(host).isSymbolicLink()) links.push([name, fs.readlinkSync(host)]);
    else tops.add(host);
  }
  return { tops: [...tops].sort(), links };
}

function quote(text) {
  return `'${text.replaceAll("'", "'\\''")}'`;
}

// { status, stdout, stderr, left } of `create-kavri-app args` run in /scratch
// of the throwaway root, `left` being what /scratch then holds; or
// { unavailable } with the reason where no such namespace can be made.
export function runInDisposableRoot(args) {
  const host = tempDir("kavri-disposable-");
  const root = path.join(host, "root");
  fs.mkdirSync(root);
  const { tops, links } = binds();
  const node = fs.realpathSync(process.execPath);
  const command = [node, launcher, ...args].map(quote).join(" ");
  const script = [
    `mount -t tmpfs -o size=8m,mode=755 disposable ${quote(root)}`,
    `cd ${quote(root)}`,
    "mkdir -p proc dev scratch && touch dev/null && echo mine > scratch/keep.txt",
    ...tops.map((top) => `mkdir -p .${top} && mount --rbind -o ro ${top} .${top} && mount -o remount,bind,ro .${top}`),
    ...links.map(([name, target]) => `ln -s ${quote(target)} ${name}`),
    "mount --bind -o ro /dev/null dev/null && mount -t proc proc proc",
    `status=0; chroot . /usr/bin/env -i PATH=/usr/bin:/bin HOME=/scratch CREATE_KAVRI_APP_ADDON=${quote(addonFile)} ` +
      `sh -c ${quote(`cd /scratch && exec ${command}`)} >${quote(path.join(host, "stdout"))} 2>${quote(path.join(host, "stderr"))} || status=$?`,
    `ls -A scratch >${quote(path.join(host, "left"))}`,
    "exit $status",
  ].join("\n");
  const result = spawnSync("unshare", ["-m", "--propagation", "private", "sh", "-c", `set -e\n${script}`], { encoding: "utf8" });
  const read = (name) => (fs.existsSync(path.join(host, name)) ? fs.readFileSync(path.join(host, name), "utf8") : null);
  const outcome = { status: result.status, stdout: read("stdout"), stderr: read("stderr"), left: read("left") };
  fs.rmSync(host, { recursive: true, force: true });
  if (outcome.stdout === null || outcome.left === null) {
    return { unavailable: `cannot make a throwaway root here (needs root and unshare -m): ${result.stderr.trim()}` };
  }
  return outcome;
}
