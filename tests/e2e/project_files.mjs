import { TEMPLATES_OF, VERSIONS } from "../catalog.mjs";

// The files a generated project holds, template by template, as the file
// tables of the template set give them (names after the writer's rules,
// plus the shared assets that each manifest copies in).
const icons = [
  "32x32.png", "128x128.png", "128x128@2x.png", "icon.png", "icon.icns", "icon.ico", "StoreLogo.png",
  "Square30x30Logo.png", "Square44x44Logo.png", "Square71x71Logo.png", "Square89x89Logo.png",
  "Square107x107Logo.png", "Square142x142Logo.png", "Square150x150Logo.png", "Square284x284Logo.png",
  "Square310x310Logo.png",
].map((name) => `src-kavri/icons/${name}`);

export function shellFiles(version) {
  const files = [
    "src-kavri/kavri.conf.json", "src-kavri/Cargo.toml", "src-kavri/.gitignore", "src-kavri/build.rs",
    "src-kavri/src/main.rs", ...icons,
  ];
  if (version === 2) files.push("src-kavri/src/lib.rs", "src-kavri/capabilities/default.json");
  return files;
}

const viteReact = (framework, ts) => [
  ".vscode/extensions.json", "README.md", ".gitignore", "index.html", "package.json", "src/App.css",
  ...(ts
    ? ["src/App.tsx", "src/main.tsx", "src/vite-env.d.ts", "tsconfig.json", "tsconfig.node.json", "vite.config.ts"]
    : ["src/App.jsx", "src/main.jsx", "vite.config.js"]),
  `src/assets/${framework}.svg`, "public/vite.svg", "public/kavri.svg",
];

const solid = (ts) => [
  ...(ts ? [".vscode/extensions.json"] : []), "README.md", ".gitignore", "index.html", "package.json", "src/App.css",
  ...(ts
    ? ["src/App.tsx", "src/index.tsx", "src/vite-env.d.ts", "tsconfig.json", "tsconfig.node.json", "vite.config.ts"]
    : ["src/App.jsx", "src/index.jsx", "vite.config.js"]),
  "public/vite.svg", "public/kavri.svg", "src/assets/logo.svg",
];

const svelte = (ts) => [
  ".vscode/extensions.json", ".vscode/settings.json", "README.md", ".gitignore", "package.json", "src/app.html",
  ts ? "src/routes/+layout.ts" : "src/routes/+layout.js", "src/routes/+page.svelte", "svelte.config.js",
  ts ? "tsconfig.json" : "jsconfig.json", "vite.config.js",
  "static/vite.svg", "static/kavri.svg", "static/favicon.png", "static/svelte.svg",
];

const vue = (ts) => [
  ".vscode/extensions.json", "README.md", ".gitignore", "index.html", "package.json", "src/App.vue",
  ...(ts ? ["src/main.ts", "src/vite-env.d.ts", "tsconfig.json", "tsconfig.node.json", "vite.config.ts"] : ["src/main.js", "vite.config.js"]),
  "public/vite.svg", "public/kavri.svg", "src/assets/vue.svg",
];

const trunk = (framework, logo, vscodeSettings) => [
  ".kavrignore", ".vscode/extensions.json", ...(vscodeSettings ? [".vscode/settings.json"] : []), "Cargo.toml",
  "README.md", "Trunk.toml", ".gitignore", "index.html", `public/${logo}`, "src/app.rs", "src/main.rs",
  "styles.css", "public/kavri.svg",
];

// Template name to a function of (manager, pascal-case project name).
export const templateFiles = {
  vanilla: (manager) => [
    ...(manager === "cargo" ? [] : ["package.json"]), ".vscode/extensions.json", "README.md", ".gitignore",
    "src/assets/javascript.svg", "src/index.html", "src/main.js", "src/styles.css", "src/assets/kavri.svg",
  ],
  "vanilla-ts": () => [
    ".vscode/extensions.json", "README.md", ".gitignore", "index.html", "package.json", "src/assets/typescript.svg",
    "src/main.ts", "src/styles.css", "tsconfig.json", "vite.config.ts", "src/assets/kavri.svg", "src/assets/vite.svg",
  ],
  vue: () => vue(false),
  "vue-ts": () => vue(true),
  svelte: () => svelte(false),
  "svelte-ts": () => svelte(true),
  react: () => viteReact("react", false),
  "react-ts": () => viteReact("react", true),
  solid: () => solid(false),
  "solid-ts": () => solid(true),
  preact: () => viteReact("preact", false),
  "preact-ts": () => viteReact("preact", true),
  angular: () => [
    ".vscode/extensions.json", "README.md", ".gitignore", "angular.json", "package.json",
    "src/app/app.component.css", "src/app/app.component.html", "src/app/app.component.ts", "src/app/app.config.ts",
    "src/app/app.routes.ts", "src/assets/angular.svg", "src/index.html", "src/main.ts", "src/styles.css",
    "tsconfig.app.json", "tsconfig.json", "src/assets/kavri.svg",
  ],
  yew: () => trunk("yew", "yew.png", true),
  leptos: () => trunk("leptos", "leptos.svg", true),
  sycamore: () => trunk("sycamore", "sycamore.svg", false),
  dioxus: () => [
    ".kavrignore", ".vscode/extensions.json", "Cargo.toml", "Dioxus.toml", "README.md", ".gitignore",
    "assets/dioxus.png", "assets/styles.css", "src/app.rs", "src/main.rs", "assets/kavri.svg",
  ],
  blazor: (_manager, pascal) => [
    ".gitignore", "src/App.razor", "src/Pages/Home.razor", "src/Program.cs", "src/Properties/launchSettings.json",
    "src/_Imports.razor", "src/wwwroot/css/app.css", "src/wwwroot/img/blazor.svg", "src/wwwroot/index.html",
    `src/${pascal}.csproj`, "src/wwwroot/img/kavri.svg",
  ],
};


export function expectedFiles(template, manager, version, pascal = "MyApp") {
  return [...new Set([...shellFiles(version), ...templateFiles[template](manager, pascal)])].sort();
}

// Every (template, manager, version) that a run accepts.
export function combinations() {
  const all = [];
  for (const [manager, templates] of Object.entries(TEMPLATES_OF))
    for (const template of templates) for (const version of VERSIONS) all.push({ template, manager, version });
  return all;
}
