// The Rust and .NET frontends: every generated Rust file parses as edition
// 2024, every configuration file parses, and the Blazor project is named
// after the project.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { parse as parseToml } from "smol-toml";
import { XMLValidator } from "fast-xml-parser";
import { runCli, cleanEnv, tempDir, listFiles, repoRoot } from "./helpers.mjs";

const env = cleanEnv({ PATH: tempDir("kavri-empty-path-") });
const cases = [
  ...["yew", "leptos", "sycamore", "dioxus"].map((template) => ({ template, manager: "cargo" })),
  { template: "blazor", manager: "dotnet" },
];

function generate({ template, manager }, version) {
  const cwd = tempDir();
  const result = runCli(["my-app", "-m", manager, "-t", template, "-y", "--kavri-version", String(version)], { cwd, env });
  assert.equal(result.status, 0, result.stderr);
  return path.join(cwd, "my-app");
}

const read = (dir, file) => fs.readFileSync(path.join(dir, file), "utf8");
const kavriConfig = (dir) => JSON.parse(read(dir, "src-kavri/kavri.conf.json"));

for (const combination of cases) {
  for (const version of [1, 2]) {
    test(`${combination.template} v${version}: Rust, TOML, JSON and XML files parse`, () => {
      const dir = generate(combination, version);
      const files = listFiles(dir);
      const rust = files.filter((file) => file.endsWith(".rs")).map((file) => path.join(dir, file));
      const rustfmt = spawnSync("rustfmt", ["--edition", "2024", "--check", ...rust], { encoding: "utf8" });
      // Exit status 1 means "would reformat"; only a parse failure counts here.
      assert.ok(rustfmt.status === 0 || rustfmt.status === 1, `rustfmt could not run or parse:\n${rustfmt.stderr}`);
      assert.equal(rustfmt.stderr.includes("error"), false, rustfmt.stderr);
      for (const file of files) {
        if (file.endsWith(".toml")) assert.doesNotThrow(() => parseToml(read(dir, file)), file);
        if (file.endsWith(".json")) assert.doesNotThrow(() => JSON.parse(read(dir, file)), file);
        if (file.endsWith(".csproj")) assert.equal(XMLValidator.validate(read(dir, file)), true, file);
      }
    });
  }
}

test("the Rust frontends are workspaces of the native shell with their own build commands", () => {
  const builds = { yew: "trunk build", leptos: "trunk build", sycamore: "trunk build --release", dioxus: "dx bundle --release" };
  for (const [template, build] of Object.entries(builds)) {
    const dir = generate({ template, manager: "cargo" }, 2);
    const cargo = parseToml(read(dir, "Cargo.toml"));
    assert.equal(cargo.package.name, "my-app-ui");
    assert.equal(cargo.package.edition, "2024");
    assert.deepEqual(cargo.workspace.members, ["src-kavri"]);
    const config = kavriConfig(dir);
    assert.equal(config.build.beforeBuildCommand, build, template);
    assert.equal(config.app.withGlobalKavri, true);
    assert.equal(read(dir, ".kavrignore").includes(template === "dioxus" ? "/assets" : "/public"), true);
  }
  const dioxus = generate({ template: "dioxus", manager: "cargo" }, 2);
  const shared = fs.readFileSync(path.join(repoRoot, "templates/_assets_/styles.css"), "utf8");
  assert.ok(read(dioxus, "assets/styles.css").endsWith(shared), "the shared sheet is appended");
  assert.ok(read(dioxus, "assets/styles.css").length > shared.length, "behind the template's own rules");
  assert.ok(fs.existsSync(path.join(dioxus, "assets/kavri.svg")));
});

// The dependencies that `npm run check:rust` compiles against the registry,
// as [version, ...features]; a changed pin or a dropped feature is caught here
// without fetching a crate.
const RUST_DEPENDENCIES = {
  yew: {
    yew: ["0.21", "csr"], "wasm-bindgen": ["0.2"], "wasm-bindgen-futures": ["0.4"], "web-sys": ["0.3"], "js-sys": ["0.3"],
    serde: ["1", "derive"], "serde-wasm-bindgen": ["0.6"], console_error_panic_hook: ["0.1.7"],
  },
  leptos: {
    leptos: ["0.8", "csr"], "wasm-bindgen": ["0.2"], "wasm-bindgen-futures": ["0.4"], "js-sys": ["0.3"],
    serde: ["1", "derive"], "serde-wasm-bindgen": ["0.6"], console_error_panic_hook: ["0.1.7"],
  },
  sycamore: {
    sycamore: ["0.9", "suspense"], "wasm-bindgen": ["0.2"], "wasm-bindgen-futures": ["0.4"], "serde-wasm-bindgen": ["0.6"],
    serde: ["1", "derive"], console_error_panic_hook: ["0.1.7"],
  },
  dioxus: {
    dioxus: ["0.7", "web"], "dioxus-logger": ["0.7"], "wasm-bindgen": ["0.2"], "wasm-bindgen-futures": ["0.4"],
    "web-sys": ["0.3"], "js-sys": ["0.3"], serde: ["1", "derive"], "serde-wasm-bindgen": ["0.6"],
  },
};

const dependencyPin = (requirement) =>
  typeof requirement === "string" ? [requirement] : [requirement.version, ...(requirement.features ?? [])];

// Roots of the paths that the sources name: `use` declarations and paths into
// a lowercase item (`serde_wasm_bindgen::to_value`); `document::Stylesheet`
// and `Level::INFO` name types that a `use` brought in, not crates.
function pathRoots(source) {
  const roots = new Set();
  for (const [, root] of source.matchAll(/^\s*(?:pub\s+)?use\s+([a-z_][a-z0-9_]*)::/gm)) roots.add(root);
  for (const [, root] of source.matchAll(/(?<![\w:"])([a-z_][a-z0-9_]*)::[a-z_]/g)) roots.add(root);
  return roots;
}

for (const [template, expected] of Object.entries(RUST_DEPENDENCIES)) {
  test(`${template}: the pinned dependencies, every crate the sources name, every file the page names`, () => {
    const dir = generate({ template, manager: "cargo" }, 2);
    const cargo = parseToml(read(dir, "Cargo.toml"));
    const pins = Object.fromEntries(Object.entries(cargo.dependencies).map(([name, requirement]) => [name, dependencyPin(requirement)]));
    assert.deepEqual(pins, expected);

    const sources = listFiles(dir).filter((file) => file.startsWith("src/") && file.endsWith(".rs"));
    const code = sources.map((file) => read(dir, file)).join("\n");
    const modules = [...code.matchAll(/^\s*mod\s+([a-z_][a-z0-9_]*);/gm)].map((m) => m[1]);
    const known = new Set([...Object.keys(expected).map((name) => name.replaceAll("-", "_")), ...modules, "std", "core", "alloc", "crate", "self", "super"]);
    for (const root of pathRoots(code)) assert.ok(known.has(root), `${root}:: names no dependency of ${template}`);

    // Trunk copies public/ next to the page; dioxus's asset! resolves from the crate root.
    const named = [
      ...[...code.matchAll(/asset!\("\/([^"]+)"\)/g)].map((m) => m[1]),
      ...[...code.matchAll(/\bsrc[=:]\s*"(public\/[^"]+)"/g)].map((m) => m[1]),
      ...(template === "dioxus" ? [] : [...read(dir, "index.html").matchAll(/data-trunk rel="(?:css|copy-dir)" href="([^"]+)"/g)].map((m) => m[1])),
    ];
    assert.ok(named.length >= 2, `${template}: the logos are named`);
    for (const file of named) assert.ok(fs.existsSync(path.join(dir, file)), `${template} names ${file}, which is not in the project`);
  });
}

test("blazor: the project file carries the pascal-case name, the commands name it, byte-order marks survive", () => {
  const dir = generate({ template: "blazor", manager: "dotnet" }, 2);
  assert.ok(fs.existsSync(path.join(dir, "src/MyApp.csproj")));
  const config = kavriConfig(dir);
  assert.equal(config.build.beforeDevCommand, "dotnet watch run --project src/MyApp.csproj");
  assert.equal(config.build.beforeBuildCommand, "dotnet publish -c release src/MyApp.csproj -o dist");
  assert.equal(config.build.frontendDist, "../dist/wwwroot");
  for (const file of ["src/App.razor", "src/_Imports.razor", "src/Pages/Home.razor"]) {
    assert.deepEqual([...fs.readFileSync(path.join(dir, file)).subarray(0, 3)], [0xef, 0xbb, 0xbf], file);
  }
  const settings = JSON.parse(read(dir, "src/Properties/launchSettings.json").replace(/^\uFEFF/, ""));
  assert.match(JSON.stringify(settings), /localhost:1420/);
});

// Tab completion leaves a trailing slash, and a path names the project
// after its last part, as a name typed there would.
test("blazor: a project name with a trailing slash or a path names the project after its last part", () => {
  const cases = [
    ["Demo/", "Demo"],
    ["./Demo", "./Demo"],
    ["apps/Demo", "apps/Demo"],
    ["../Demo", null], // shown in full, outside the working directory
    ["Demo//", "Demo"],
  ];
  for (const [name, shown] of cases) {
    const cwd = path.join(tempDir(), "work");
    fs.mkdirSync(cwd);
    const result = runCli([name, "-m", "dotnet", "-t", "blazor", "-y"], { cwd, env });
    assert.equal(result.stderr, "", name);
    assert.equal(result.status, 0, name);
    const dir = path.resolve(cwd, name);
    assert.ok(fs.existsSync(path.join(dir, "src", "Demo.csproj")), name);
    assert.match(fs.readFileSync(path.join(dir, "src", "Program.cs"), "utf8"), /^using Demo;$/m, name);
    assert.ok(result.stdout.includes(`\n  cd ${shown ?? dir}\n`), name);
  }
});

// The project name becomes the .NET project's name and namespace: what cannot
// be one is refused before anything is written; what is accepted gives
// commands that a shell runs as the four words they are, and a Program.cs
// that uses that namespace.
test("blazor: a project name that cannot name a .NET project is refused before any change on disk", () => {
  const refused = [
    ["x;touch INJECTED;y", "X;touch INJECTED;y"],
    ["My App", "My App"],
    ["a'b", "A'b"],
    ["1app", "1app"],
    ["a.class", "A.class"],
    ["a$(id)", "A$(id)"],
    [".", "."],
    ["a\\b", "A\\b"],
    ["apps/..", ".."],
  ];
  for (const [name, dotnet] of refused) {
    const cwd = tempDir();
    const result = runCli([name, "-m", "dotnet", "-t", "blazor", "-y", "-f"], { cwd, env });
    assert.equal(result.status, 1, name);
    assert.equal(result.stdout, "");
    assert.equal(
      result.stderr,
      `\x1b[1m\x1b[31merror\x1b[0m: the project name \`${name}\` gives the .NET project name \`${dotnet}\`, which is not a C# namespace: ` +
        'it may hold only letters, digits, "_" and ".", and each part between dots starts with a letter or "_" and is not a C# keyword; choose another project name\n',
    );
    assert.deepEqual(listFiles(cwd), [], name);
  }

  const tools = tempDir("kavri-dotnet-");
  fs.writeFileSync(path.join(tools, "dotnet"), '#!/bin/sh\nprintf "%s|" "$#" "$@"\n', { mode: 0o755 });
  for (const [name, dotnet] of [["my-app", "MyApp"], ["_tool", "_tool"], ["a.b_c", "A.bC"], ["Ünïcode", "Ünïcode"]]) {
    const cwd = tempDir();
    const result = runCli([name, "-m", "dotnet", "-t", "blazor", "-y"], { cwd, env });
    assert.equal(result.status, 0, result.stderr);
    const dir = path.join(cwd, name);
    assert.ok(fs.existsSync(path.join(dir, `src/${dotnet}.csproj`)), name);
    assert.match(read(dir, "src/Program.cs"), new RegExp(`^using ${dotnet.replace(".", "\\.")};$`, "m"));
    const command = kavriConfig(dir).build.beforeDevCommand;
    const ran = spawnSync("/bin/sh", ["-c", command], { cwd: dir, encoding: "utf8", env: { PATH: `${tools}:/usr/bin:/bin` } });
    assert.equal(ran.stdout, `4|watch|run|--project|src/${dotnet}.csproj|`, name);
  }
});
