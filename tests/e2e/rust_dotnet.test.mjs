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
