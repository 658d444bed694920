// The catalog as the tests and check scripts expect it, written once: the
// package managers and templates in catalog order, and which managers offer
// which templates. The product is checked against these lists, never the
// other way round.
export const MANAGERS = ["cargo", "pnpm", "yarn", "npm", "deno", "bun", "dotnet"];
export const JAVASCRIPT_MANAGERS = ["pnpm", "yarn", "npm", "deno", "bun"];

export const TEMPLATES = [
  "vanilla", "vanilla-ts", "vue", "vue-ts", "svelte", "svelte-ts", "react", "react-ts", "solid",
  "solid-ts", "yew", "leptos", "sycamore", "angular", "preact", "preact-ts", "blazor", "dioxus",
];

export const RUST_TEMPLATES = ["yew", "leptos", "sycamore", "dioxus"];

// The templates that the TypeScript / JavaScript managers offer, in catalog
// order. (The Node.js managers are the three of them that run on Node.js:
// pnpm, yarn and npm.)
export const JAVASCRIPT_TEMPLATES = TEMPLATES.filter((name) => !RUST_TEMPLATES.includes(name) && name !== "blazor");

// Web templates with a build step of their own (vanilla is a plain page).
export const BUILT_WEB_TEMPLATES = JAVASCRIPT_TEMPLATES.filter((name) => name !== "vanilla");

export const TEMPLATES_OF = {
  cargo: ["vanilla", ...RUST_TEMPLATES],
  ...Object.fromEntries(JAVASCRIPT_MANAGERS.map((manager) => [manager, JAVASCRIPT_TEMPLATES])),
  dotnet: ["blazor"],
};

export const VERSIONS = [1, 2];

// One template of each kind with a manager that offers it: the projects the
// platform suites write elsewhere and compare with the ones written here.
export const SAMPLE_PROJECTS = [
  ["vanilla", "npm"],
  ["react-ts", "pnpm"],
  ["svelte-ts", "bun"],
  ["yew", "cargo"],
  ["blazor", "dotnet"],
];
