// The tarball under test: the one that KAVRI_PACKAGE_TGZ names (so that CI
// packs once for every suite that needs it), or else what `npm pack` makes of
// this repository, prebuilt addon included.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { runOrThrow } from "./processes.mjs";
import { hostEnv, npmCli } from "./toolbox.mjs";

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");

export async function packedTarball(dir) {
  const given = process.env.KAVRI_PACKAGE_TGZ;
  if (given) {
    const file = path.resolve(given);
    if (!fs.existsSync(file)) throw new Error(`KAVRI_PACKAGE_TGZ names ${file}, which does not exist`);
    return { file, seconds: 0 };
  }
  const destination = path.join(dir, "pack");
  fs.mkdirSync(destination, { recursive: true });
  // Packing builds the prebuilt addon first (prepack), which takes minutes
  // on a small machine.
  const { seconds } = await runOrThrow(
    `npm pack of ${repoRoot}`,
    process.execPath,
    [npmCli(), "pack", "--pack-destination", destination],
    { cwd: repoRoot, env: hostEnv({ npm_config_update_notifier: "false" }), timeout: 45 * 60_000 },
  );
  const made = fs.readdirSync(destination).filter((name) => name.endsWith(".tgz"));
  if (made.length !== 1) throw new Error(`npm pack should make one tarball in ${destination}, found: ${made.join(", ") || "none"}`);
  return { file: path.join(destination, made[0]), seconds };
}

// Unpacks the tarball into `dir`/package and returns its package.json.
export async function unpack(tarball, dir) {
  fs.mkdirSync(dir, { recursive: true });
  await runOrThrow(`unpacking ${tarball}`, "tar", ["-xzf", tarball, "-C", dir], { env: hostEnv() });
  return JSON.parse(fs.readFileSync(path.join(dir, "package", "package.json"), "utf8"));
}
