// What a user sees on each web template's demo page, and where the built page
// lands: the expectations of the browser check, one row per template.
// `logos` are the classes after "logo" of the images in the logo row, in order;
// `globalBridge` marks the page that reaches the native side through the
// window's __KAVRI__ object instead of the API package.

const HINT_PLAIN = "Click on the Kavri logo to learn more about the framework";
const hint = (framework) => `Click on the Kavri, Vite, and ${framework} logos to learn more.`;

const vite = (framework, logo) => ({
  heading: `Welcome to Kavri + ${framework}`,
  logos: ["vite", "kavri", logo],
  hint: hint(framework),
  output: "dist",
});

export const PAGES = {
  vanilla: {
    title: "Kavri App",
    heading: "Welcome to Kavri",
    logos: ["kavri", "vanilla"],
    hint: HINT_PLAIN,
    output: "src",
    globalBridge: true,
  },
  "vanilla-ts": { title: "Kavri App", heading: "Welcome to Kavri", logos: ["vite", "kavri", "typescript"], hint: HINT_PLAIN, output: "dist" },
  vue: { title: "Kavri + Vue 3 App", ...vite("Vue", "vue") },
  "vue-ts": { title: "Kavri + Vue + Typescript App", ...vite("Vue", "vue") },
  svelte: { title: "Kavri + SvelteKit App", ...vite("SvelteKit", "svelte-kit"), heading: "Welcome to Kavri + Svelte", output: "build" },
  "svelte-ts": { title: "Kavri + SvelteKit + Typescript App", ...vite("SvelteKit", "svelte-kit"), heading: "Welcome to Kavri + Svelte", output: "build" },
  react: { title: "Kavri + React", ...vite("React", "react") },
  "react-ts": { title: "Kavri + React + Typescript", ...vite("React", "react") },
  solid: { title: "Kavri + Solid App", ...vite("Solid", "solid") },
  "solid-ts": { title: "Kavri + Solid + Typescript App", ...vite("Solid", "solid") },
  preact: { title: "Kavri + Preact", ...vite("Preact", "preact") },
  "preact-ts": { title: "Kavri + Preact + Typescript", ...vite("Preact", "preact") },
  // The Angular CLI writes under dist/<project name>/browser; the check's
  // projects are all named "app".
  angular: {
    title: "Kavri + Angular",
    heading: "Welcome to Kavri + Angular!",
    logos: ["kavri", "angular"],
    hint: "Click on the logos to learn more about the frameworks",
    output: "dist/app/browser",
  },
};

// What the native side of the demo answers to greet.
export const greeting = (name) => `Hello, ${name}! You've been greeted from Rust!`;
