// Stand-ins for the framework's own npm packages, which a generated project
// depends on but which this machine cannot fetch. Each framework version gets
// only what that version publishes: the version 2 API package has the module
// "core" and no "kavri", version 1 the reverse, and the opener plugin exists
// for version 2 only. A page that imports the other version's module therefore
// fails to build, as it would against the real packages.
//
// The stand-in `invoke` hands every call to the hook that the browser check
// puts on the page (window.__KAVRI_CHECK__), naming the module it came through.
import fs from "node:fs";
import path from "node:path";
import { capture } from "./processes.mjs";

export const BRIDGE_MODULE = { 1: "kavri", 2: "core" };

const INVOKE_TYPES = `export type InvokeArgs = Record<string, unknown> | number[] | ArrayBuffer | Uint8Array;
export interface InvokeOptions {
  headers: Headers | Record<string, string>;
}
export declare function invoke<T>(cmd: string, args?: InvokeArgs, options?: InvokeOptions): Promise<T>;
`;

function invokeModule(specifier) {
  return `const BRIDGE = ${JSON.stringify(specifier)};

export async function invoke(cmd, args = {}, options) {
  const hook = globalThis.__KAVRI_CHECK__;
  if (!hook) throw new Error(\`\${BRIDGE} is a stand-in: no native side to call \${cmd}\`);
  return hook.invoke(BRIDGE, cmd, args, options);
}
`;
}

function apiPackage(version) {
  const module = BRIDGE_MODULE[version];
  return {
    "package.json": {
      name: "@kavri-apps/api",
      version: `${version}.0.0`,
      type: "module",
      main: "./index.js",
      types: "./index.d.ts",
      exports: {
        ".": { types: "./index.d.ts", default: "./index.js" },
        [`./${module}`]: { types: `./${module}.d.ts`, default: `./${module}.js` },
        "./package.json": "./package.json",
      },
    },
    [`${module}.js`]: invokeModule(`@kavri-apps/api/${module}`),
    [`${module}.d.ts`]: INVOKE_TYPES,
    "index.js": `export * as ${module} from "./${module}.js";\n`,
    "index.d.ts": `export * as ${module} from "./${module}.js";\n`,
  };
}

function cliPackage(version) {
  return {
    "package.json": { name: "@kavri-apps/cli", version: `${version}.0.0`, bin: { kavri: "./kavri.js" } },
    "kavri.js": `#!/usr/bin/env node\nconsole.log("kavri (stand-in) ${version}.0.0");\n`,
  };
}

function openerPackage(version) {
  return {
    "package.json": {
      name: "@kavri-apps/plugin-opener",
      version: `${version}.0.0`,
      type: "module",
      main: "./index.js",
      types: "./index.d.ts",
      exports: { ".": { types: "./index.d.ts", default: "./index.js" }, "./package.json": "./package.json" },
    },
    "index.js": "export async function openUrl(url, openWith) {}\nexport async function openPath(path, openWith) {}\n" +
      "export async function revealItemInDir(path) {}\n",
    "index.d.ts": "export declare function openUrl(url: string | URL, openWith?: string): Promise<void>;\n" +
      "export declare function openPath(path: string, openWith?: string): Promise<void>;\n" +
      "export declare function revealItemInDir(path: string): Promise<void>;\n",
  };
}

const PACKAGES = [
  { name: "@kavri-apps/api", versions: [1, 2], files: apiPackage },
  { name: "@kavri-apps/cli", versions: [1, 2], files: cliPackage },
  { name: "@kavri-apps/plugin-opener", versions: [2], files: openerPackage },
];

function tarballName(name, version) {
  return `${name.slice(1).replace("/", "-")}-${version}.0.0.tgz`;
}

// Writes and packs every stand-in into dir; returns the directory of tarballs.
export async function packStandIns(dir) {
  const out = path.join(dir, "packed");
  fs.mkdirSync(out, { recursive: true });
  for (const pkg of PACKAGES) {
    for (const version of pkg.versions) {
      const src = path.join(dir, "src", `${pkg.name.split("/")[1]}-${version}`);
      fs.mkdirSync(src, { recursive: true });
      for (const [file, content] of Object.entries(pkg.files(version))) {
        const text = typeof content === "string" ? content : `${JSON.stringify(content, null, 2)}\n`;
        fs.writeFileSync(path.join(src, file), text, { mode: file.endsWith("kavri.js") ? 0o755 : 0o644 });
      }
      await capture("npm", ["pack", "--silent", "--pack-destination", out], { cwd: src });
    }
  }
  return out;
}

// The tarballs that stand in for a project's @kavri-apps dependencies, by the
// major version its package.json asks for; an error names one without a stand-in.
export function standInsFor(pkg, packed) {
  const deps = { ...pkg.dependencies, ...pkg.devDependencies };
  const files = [];
  for (const [name, range] of Object.entries(deps)) {
    if (!name.startsWith("@kavri-apps/")) continue;
    const major = /\d+/.exec(range)?.[0];
    const file = path.join(packed, tarballName(name, major));
    if (!fs.existsSync(file)) return { error: `no stand-in for ${name}@${range}` };
    files.push(file);
  }
  return { files };
}
