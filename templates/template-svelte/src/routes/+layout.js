// Kavri has no Node.js server to render pages on, so the app runs as a single-page
// application behind the static adapter's fallback page.
// See: https://svelte.dev/docs/kit/single-page-apps
export const ssr = false;
