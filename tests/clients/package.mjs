// The packages under test: the main tarball that KAVRI_PACKAGE_TGZ names,
// with the platform packages that `node scripts/pack.js` wrote beside it (so
// that CI packs once for every suite that needs it), or else a release packed
// from this repository, prebuilt addons included.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { runOrThrow } from "./processes.mjs";
import { hostEnv } from "./toolbox.mjs";

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");

// The tarballs of one release in `folder`: { file, platforms, offline }.
function release(folder, main) {
  const names = fs.readdirSync(folder);
  const version = /-(\d+\.\d+\.\d+)\.tgz$/.exec(main)?.[1];
  const platforms = names.filter((name) => name !== main && name.startsWith("create-kavri-app-") && name.endsWith(`-${version}.tgz`));
  const offline = names.find((name) => name === main.replace(/\.tgz$/, "-offline.tgz"));
  if (!platforms.length || !offline) throw new Error(`${folder} should hold the platform packages and the offline tarball beside ${main}`);
  return { file: path.join(folder, main), platforms: platforms.map((name) => path.join(folder, name)), offline: path.join(folder, offline) };
}

export async function packedTarball(dir) {
  const given = process.env.KAVRI_PACKAGE_TGZ;
  if (given) {
    const file = path.resolve(given);
    if (!fs.existsSync(file)) throw new Error(`KAVRI_PACKAGE_TGZ names ${file}, which does not exist`);
    return { ...release(path.dirname(file), path.basename(file)), seconds: 0 };
  }
  const destination = path.join(dir, "pack");
  fs.mkdirSync(destination, { recursive: true });
  // Building the prebuilt addons takes minutes on a small machine.
  const started = Date.now();
  const env = hostEnv({ npm_config_update_notifier: "false" });
  await runOrThrow("the prebuilt addons", process.execPath, [path.join(repoRoot, "scripts", "prebuild.js")], { cwd: repoRoot, env, timeout: 45 * 60_000 });
  await runOrThrow("packing the release", process.execPath, [path.join(repoRoot, "scripts", "pack.js"), destination], { cwd: repoRoot, env, timeout: 5 * 60_000 });
  const main = fs.readdirSync(destination).find((name) => /^create-kavri-app-\d+\.\d+\.\d+\.tgz$/.test(name));
  if (!main) throw new Error(`packing made no main tarball in ${destination}`);
  return { ...release(destination, main), seconds: (Date.now() - started) / 1000 };
}
// Unpacks the tarball into `dir`/package and returns its package.json.
export async function unpack(tarball, dir) {
  fs.mkdirSync(dir, { recursive: true });
  await runOrThrow(`unpacking ${tarball}`, "tar", ["-xzf", tarball, "-C", dir], { env: hostEnv() });
  return JSON.parse(fs.readFileSync(path.join(dir, "package", "package.json"), "utf8"));
}
