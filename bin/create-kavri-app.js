#!/usr/bin/env node
// Loads the native addon and hands it the command line. Everything else
// happens inside `run`. The package says "commonjs", yet Deno reads a .js
// file under node_modules as an ES module all the same, where neither
// `require` nor `__dirname` exist: so nothing here needs them at the top
// level, and without them they are made from the main script's path.
"use strict";

// The managers whose users get their own command in the help text.
const MANAGERS = ["cargo", "pnpm", "yarn", "npm", "deno", "bun", "dotnet"];

// The first word of the user agent that package managers set for the
// scripts they start, e.g. "pnpm/9.1.0 npm/? node/v20.20.2 linux x64";
// anything else that sets it (a browser string, another tool) names none.
function detectManager(env) {
  const agent = env.npm_config_user_agent;
  if (!agent) return undefined;
  const name = agent.split(" ")[0].split("/")[0];
  return MANAGERS.includes(name) ? name : undefined;
}

// How the user typed the command, for the managers that have a `create`
// command of their own; cargo and dotnet start us some other way, so their
// users see the plain program name. npm reports `npm create` as its "init"
// command; the others only start a package's command this way through
// create, dlx or x.
const CREATE_COMMANDS = {
  npm: (env) => (["init", "create"].includes(env.npm_command) ? "npm create kavri-app --" : undefined),
  pnpm: () => "pnpm create kavri-app",
  yarn: () => "yarn create kavri-app",
  bun: () => "bun create kavri-app",
  deno: () => "deno init --npm kavri-app",
};

function createCommand(manager, env) {
  return CREATE_COMMANDS[manager]?.(env);
}

function start(require, dir) {
  const { loadAddon } = require("./addon-loader.js");
  const manager = detectManager(process.env);
  loadAddon(require("node:path").join(dir, "..")).run(process.argv.slice(2), createCommand(manager, process.env), manager);
  // The run has written all it writes, and every other ending of it already
  // ends the process at once: so does this one. Node's orderly teardown of a
  // heap that nothing needs any more costs a run about 1.5 ms, and whatever
  // else the host waits for (a handle that a preloaded module opened) cannot
  // hold the finished run open.
  process.exit();
}

if (typeof require === "function") {
  start(require, __dirname);
} else {
  Promise.all([import("node:module"), import("node:fs"), import("node:path")]).then(([module, fs, path]) => {
    const self = fs.realpathSync(process.argv[1]);
    start(module.createRequire(self), path.dirname(self));
  });
}
