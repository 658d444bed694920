// Opens a built frontend in headless Chromium, as the application window would
// show it (800 x 600, the window size of the generated configuration), and
// checks what a user sees and does: title, heading, logos, hint, form, and one
// greeting through the framework version's bridge.
//
// The native side is played by a hook that an init script puts on the page
// before any of its own scripts run: window.__KAVRI_CHECK__ records each call
// with the bridge it came through (the npm stand-in's module, or the global
// object that withGlobalKavri would make) and answers greet as the generated
// Rust command does. The generated files are served exactly as built.
import fs from "node:fs";
import path from "node:path";
import { serve } from "./static-server.mjs";
import { greeting } from "./pages.mjs";

const FLAGS = [
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

const VIEWPORT = { width: 800, height: 600 };
const NAME = "Ada";

// Playwright gives the browser a new empty profile of its own and passes
// --no-sandbox itself.
export function launchBrowser(playwright, executablePath) {
  return playwright.chromium.launch({ executablePath, headless: true, args: FLAGS });
}

// Runs in the page before its scripts. `global` is the member of __KAVRI__
// to provide ("core" or "kavri"), or null when the configuration asks for no
// global object.
function installHook({ global, reply }) {
  const calls = [];
  const answer = (name) => reply.replace("{name}", name);
  const hook = {
    calls,
    invoke(bridge, cmd, args, options) {
      calls.push({ bridge, cmd, args: JSON.parse(JSON.stringify(args ?? null)), options: options ?? null });
      if (cmd === "greet") return Promise.resolve(answer(args && args.name));
      return Promise.reject(new Error(`the check has no native command ${cmd}`));
    },
  };
  Object.defineProperty(window, "__KAVRI_CHECK__", { value: hook });
  if (global) {
    const bridge = `window.__KAVRI__.${global}`;
    window.__KAVRI__ = { [global]: { invoke: (cmd, args, options) => hook.invoke(bridge, cmd, args, options) } };
  }
}

// What the page shows, read in one go.
function readPage() {
  const text = (node) => (node ? node.textContent.replace(/\s+/g, " ").trim() : null);
  const main = document.querySelector("main.container");
  const scope = main || document;
  const form = scope.querySelector("form.row");
  const input = form && form.querySelector("input#greet-input");
  const button = form && form.querySelector("button");
  return {
    main: Boolean(main),
    heading: text(scope.querySelector("h1")),
    logos: [...scope.querySelectorAll("img.logo")].map((img) => ({
      classes: [...img.classList].filter((c) => c !== "logo"),
      src: img.getAttribute("src"),
      loaded: img.complete && img.naturalWidth > 0,
      newWindow: Boolean(img.closest("a[target=_blank]")),
    })),
    paragraphs: [...scope.querySelectorAll("p")].map(text),
    form: Boolean(form),
    input: input ? { placeholder: input.getAttribute("placeholder") } : null,
    button: button ? { text: text(button), type: button.type } : null,
  };
}

const quote = (value) => JSON.stringify(value);

function logoFailure(expected, logos) {
  const found = logos.map((logo) => logo.classes.join(" "));
  if (found.length !== expected.length || expected.some((name, i) => !logos[i].classes.includes(name))) {
    return `logo row is [${found.join(", ")}], expected [${expected.join(", ")}]`;
  }
  const broken = logos.find((logo) => !logo.loaded);
  if (broken) return `logo ${broken.classes.join(" ")} (${broken.src}) does not load`;
  const sameWindow = logos.find((logo) => !logo.newWindow);
  if (sameWindow) return `logo ${sameWindow.classes.join(" ")} does not open in a new window`;
  return null;
}

function staticFailure(expected, title, shown) {
  if (title !== expected.title) return `title is ${quote(title)}, expected ${quote(expected.title)}`;
  if (!shown.main) return 'no main element with class "container"';
  if (shown.heading !== expected.heading) return `heading is ${quote(shown.heading)}, expected ${quote(expected.heading)}`;
  const logos = logoFailure(expected.logos, shown.logos);
  if (logos) return logos;
  if (!shown.paragraphs.includes(expected.hint)) return `no hint line ${quote(expected.hint)}`;
  if (!shown.form) return 'no form with class "row"';
  if (!shown.input) return 'the form has no input with id "greet-input"';
  if (shown.input.placeholder !== "Enter a name...") return `input placeholder is ${quote(shown.input.placeholder)}`;
  if (!shown.button || shown.button.text !== "Greet") return `the form has no "Greet" button`;
  if (shown.button.type !== "submit") return `the "Greet" button is of type ${quote(shown.button.type)}, not submit`;
  return null;
}

function callFailure(calls, bridge) {
  if (calls.length !== 1) {
    return `pressing Greet made ${calls.length} native calls, expected 1${calls.length ? `: ${quote(calls)}` : ""}`;
  }
  const [call] = calls;
  if (call.cmd !== "greet") return `pressing Greet called ${quote(call.cmd)}, expected "greet"`;
  if (quote(call.args) !== quote({ name: NAME })) return `greet was called with ${quote(call.args)}, expected ${quote({ name: NAME })}`;
  if (call.bridge !== bridge) return `greet went through ${call.bridge}, expected ${bridge}`;
  return null;
}

// Resolves to { failure, screenshot }; failure is null when every check holds.
// `bridge` names the way this page must reach the native side, `global` the
// __KAVRI__ member to provide (or null).
export async function checkPage(browser, { dir, expected, bridge, global, screenshot }) {
  const server = await serve(dir);
  const origin = new URL(server.url).origin;
  const context = await browser.newContext({ viewport: VIEWPORT });
  const errors = [];
  const outside = [];
  let shot = null;
  try {
    await context.addInitScript(installHook, { global, reply: greeting("{name}") });
    await context.route("**/*", (route) => {
      const url = route.request().url();
      if (new URL(url).origin === origin) return route.continue();
      outside.push(url);
      return route.abort();
    });
    const page = await context.newPage();
    page.setDefaultTimeout(10000);
    page.on("console", (message) => {
      if (message.type() !== "error") return;
      const where = message.location()?.url;
      errors.push(`console error: ${message.text()}${where ? ` (${where})` : ""}`);
    });
    page.on("pageerror", (error) => errors.push(`page error: ${error.message.split("\n")[0]}`));
    page.on("response", (response) => {
      if (response.status() >= 400) errors.push(`${response.url()} answered ${response.status()}`);
    });
    // A later failure is often explained by the first error the page reported.
    const withCause = (failure) => (errors.length ? `${failure} (${errors[0]})` : failure);
    const takeShot = async () => {
      await page.screenshot({ path: screenshot });
      shot = screenshot;
    };

    const response = await page.goto(server.url, { waitUntil: "load" });
    if (!response || !response.ok()) return { failure: `the page answered ${response?.status()}`, screenshot: shot };
    try {
      await page.waitForSelector("h1", { timeout: 15000 });
      await page.waitForFunction(() => [...document.images].every((img) => img.complete), null, { timeout: 10000 });
    } catch {
      await takeShot();
      return { failure: withCause("the page never showed its heading and logos"), screenshot: shot };
    }
    const failure = staticFailure(expected, await page.title(), await page.evaluate(readPage));
    if (failure) {
      await takeShot();
      return { failure: withCause(failure), screenshot: shot };
    }

    const url = page.url();
    let navigations = 0;
    page.on("framenavigated", (frame) => {
      if (frame === page.mainFrame()) navigations += 1;
    });
    await page.locator("#greet-input").pressSequentially(NAME);
    await page.getByRole("button", { name: "Greet" }).click();
    const reply = greeting(NAME);
    let shown = true;
    try {
      await page.waitForFunction(
        (text) => [...document.querySelectorAll("p")].some((p) => p.textContent.trim() === text),
        reply,
        { timeout: 5000 },
      );
      // A second call from one press would come straight after the first.
      await page.waitForTimeout(300);
    } catch {
      shown = false;
    }
    await takeShot();
    if (navigations || page.url() !== url) return { failure: withCause(`pressing Greet navigated to ${page.url()}`), screenshot: shot };
    const calls = await page.evaluate(() => window.__KAVRI_CHECK__.calls);
    const wrongCall = callFailure(calls, bridge);
    if (wrongCall) return { failure: withCause(wrongCall), screenshot: shot };
    if (!shown) return { failure: withCause(`the reply ${quote(reply)} never appeared`), screenshot: shot };
    if (outside.length) return { failure: `the page fetched ${outside[0]}, outside its own files`, screenshot: shot };
    if (errors.length) return { failure: errors[0], screenshot: shot };
    return { failure: null, screenshot: shot };
  } finally {
    await context.close();
    await server.close();
  }
}

// One picture of all the screenshots, in a grid with a caption under each.
export async function contactSheet(browser, shots, file) {
  const escape = (text) => text.replace(/[&<>"]/g, (c) => `&#${c.charCodeAt(0)};`);
  const cells = shots
    .map(({ file: shot, label, failure }) => {
      const image = shot && fs.existsSync(shot)
        ? `<img src="data:image/png;base64,${fs.readFileSync(shot).toString("base64")}">`
        : '<div class="none">no screenshot</div>';
      const caption = failure ? `<b class="fail">${escape(label)}</b> ${escape(failure)}` : `<b>${escape(label)}</b> PASS`;
      return `<figure>${image}<figcaption>${caption}</figcaption></figure>`;
    })
    .join("\n");
  const html = `<!doctype html><html><head><meta charset="utf-8"><style>
body { margin: 12px; font: 13px sans-serif; background: #ddd; }
main { display: grid; grid-template-columns: repeat(4, 400px); gap: 12px; }
figure { margin: 0; background: #fff; padding: 4px; }
img, .none { width: 400px; height: 300px; display: block; border: 1px solid #999; box-sizing: border-box; }
.none { display: flex; align-items: center; justify-content: center; color: #a00; }
figcaption { padding: 4px 2px; overflow-wrap: anywhere; }
.fail { color: #c00; }
</style></head><body><main>${cells}</main></body></html>`;
  // A low viewport: the full-page screenshot then takes the grid's own height.
  const context = await browser.newContext({ viewport: { width: 4 * 408 + 3 * 12 + 24, height: 100 } });
  try {
    const page = await context.newPage();
    await page.setContent(html, { waitUntil: "load" });
    await page.screenshot({ path: file, fullPage: true });
  } finally {
    await context.close();
  }
  return file;
}

export function shotName(dir, template, version) {
  return path.join(dir, `${template}-v${version}.png`);
}
