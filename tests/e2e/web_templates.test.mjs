// The web templates: each package.json holds exactly the scripts and
// dependencies of its template and framework version, and the version
// decides where `invoke` comes from and whether the dev host lines exist.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { runCli, cleanEnv, tempDir } from "./helpers.mjs";

const env = cleanEnv({ PATH: tempDir("kavri-empty-path-") });
const vite = "^8.0.16";
const typescript = "~6.0.3";
const angular = "^22.0.1";
const viteScripts = { dev: "vite", build: "vite build", preview: "vite preview" };
const svelteScripts = (config) => ({
  dev: "vite dev",
  build: "vite build",
  preview: "vite preview",
  prepare: "svelte-kit sync || echo ''",
  check: `svelte-kit sync && svelte-check --tsconfig ./${config}`,
  "check:watch": `svelte-kit sync && svelte-check --tsconfig ./${config} --watch`,
});
const svelteDev = {
  "@sveltejs/adapter-static": "^3.0.10", "@sveltejs/kit": "^2.65.1", "@sveltejs/vite-plugin-svelte": "^7.1.2",
  svelte: "^5.56.3", "svelte-check": "^4.6.0", typescript, vite,
};
const react = { react: "^19.1.0", "react-dom": "^19.1.0" };
const reactDev = { "@vitejs/plugin-react": "^6.0.2", vite };
const solidScripts = { start: "vite", dev: "vite", build: "vite build", serve: "vite preview" };
const solidDev = { vite, "vite-plugin-solid": "^2.11.12" };
const preactDev = { "@preact/preset-vite": "^2.10.5", vite };
const angularPackages = (names) => Object.fromEntries(names.map((name) => [`@angular/${name}`, angular]));

// Template: [scripts, dependencies, devDependencies, extra top-level members]; the
// framework's own packages are added per version below.
const packages = {
  vanilla: [{}, null, {}],
  "vanilla-ts": [{ ...viteScripts, build: "tsc && vite build" }, {}, { vite, typescript }],
  vue: [viteScripts, { vue: "^3.5.13" }, { "@vitejs/plugin-vue": "^6.0.7", vite }],
  "vue-ts": [
    { ...viteScripts, build: "vue-tsc --noEmit && vite build" }, { vue: "^3.5.13" },
    { "@vitejs/plugin-vue": "^6.0.7", vite, typescript, "vue-tsc": "^3.3.5" },
  ],
  svelte: [svelteScripts("jsconfig.json"), {}, svelteDev, { description: "", license: "MIT" }],
  "svelte-ts": [svelteScripts("tsconfig.json"), {}, svelteDev, { description: "", license: "MIT" }],
  react: [viteScripts, react, reactDev],
  "react-ts": [
    { ...viteScripts, build: "tsc && vite build" }, react,
    { ...reactDev, "@types/react": "^19.1.8", "@types/react-dom": "^19.1.6", typescript },
  ],
  solid: [solidScripts, { "solid-js": "^1.9.3" }, solidDev, { description: "", license: "MIT" }],
  "solid-ts": [solidScripts, { "solid-js": "^1.9.3" }, { ...solidDev, typescript }, { description: "", license: "MIT" }],
  preact: [viteScripts, { preact: "^10.25.1" }, preactDev],
  "preact-ts": [{ ...viteScripts, build: "tsc && vite build" }, { preact: "^10.25.1" }, { ...preactDev, typescript }],
  angular: [
    { ng: "ng", start: "ng serve", build: "ng build", watch: "ng build --watch --configuration development" },
    { ...angularPackages(["common", "compiler", "core", "forms", "platform-browser", "router"]), rxjs: "~7.8.2", tslib: "^2.8.1" },
    { ...angularPackages(["build", "cli", "compiler-cli"]), typescript },
  ],
};

function generate(template, version) {
  const cwd = tempDir();
  const result = runCli(["my-app", "-m", "pnpm", "-t", template, "-y", "--kavri-version", String(version)], { cwd, env });
  assert.equal(result.status, 0, result.stderr);
  return path.join(cwd, "my-app");
}

function expectedPackage(template, version) {
  const [scripts, dependencies, devDependencies, extra = {}] = packages[template];
  const major = `^${version}`;
  const expected = {
    name: "my-app", private: true, version: "0.1.0", type: "module", ...extra,
    scripts: { ...scripts, kavri: "kavri" },
    devDependencies: { ...devDependencies, "@kavri-apps/cli": major },
  };
  if (dependencies) {
    expected.dependencies = { ...dependencies, "@kavri-apps/api": major };
    if (version === 2) expected.dependencies["@kavri-apps/plugin-opener"] = "^2";
  }
  return expected;
}

// Member order is the template's own; compare contents key by key.
const sorted = (value) =>
  value && typeof value === "object" && !Array.isArray(value)
    ? Object.fromEntries(Object.keys(value).sort().map((key) => [key, sorted(value[key])]))
    : value;

for (const template of Object.keys(packages)) {
  test(`${template}: package.json, invoke module and dev host per version`, () => {
    for (const version of [1, 2]) {
      const dir = generate(template, version);
      const actual = JSON.parse(fs.readFileSync(path.join(dir, "package.json"), "utf8"));
      assert.deepEqual(sorted(actual), sorted(expectedPackage(template, version)), `v${version}`);

      const sources = fs.readdirSync(dir, { recursive: true }).filter((file) => /\.(js|jsx|ts|tsx|vue|svelte)$/.test(file) && !file.includes("vite.config"));
      const text = sources.map((file) => fs.readFileSync(path.join(dir, file), "utf8")).join("\n");
      if (template === "vanilla") {
        assert.match(text, version === 2 ? /__KAVRI__\.core/ : /__KAVRI__\.kavri/);
      } else {
        assert.match(text, new RegExp(`@kavri-apps/api/${version === 2 ? "core" : "kavri"}["']`));
      }
      const config = fs.readdirSync(dir).find((file) => file.startsWith("vite.config"));
      if (config) {
        const source = fs.readFileSync(path.join(dir, config), "utf8");
        assert.match(source, /port: 1420/);
        assert.match(source, /strictPort: true/);
        assert.match(source, /clearScreen: false/);
        assert.match(source, /\*\*\/src-kavri\/\*\*/);
        assert.equal(source.includes("KAVRI_DEV_HOST"), version === 2, `${config} v${version}`);
        if (version === 2) assert.match(source, config.endsWith(".js") ? /host \|\| "127\.0\.0\.1"/ : /host \|\| false/);
      }
    }
  });
}
