#!/usr/bin/env node
// Loads the native addon and hands it the command line. Everything else
// happens inside `run`.
"use strict";

const path = require("node:path");
const { loadAddon } = require("./addon-loader.js");

// The first word of the user agent that package managers set for the
// scripts they start, e.g. "pnpm/9.1.0 npm/? node/v20.20.2 linux x64".
function detectManager(env) {
  const agent = env.npm_config_user_agent;
  if (!agent) return undefined;
  return agent.split(" ")[0].split("/")[0] || undefined;
}

// How the user typed the command, when a package manager's `create` started
// us. npm reports `npm create` as its "init" command; the other managers only
// start a package's command this way through create, dlx or x.
function createCommand(manager, env) {
  switch (manager) {
    case undefined:
      return undefined;
    case "npm":
      return ["init", "create"].includes(env.npm_command) ? "npm create kavri-app --" : undefined;
    case "deno":
      return "deno init --npm kavri-app";
    default:
      return `${manager} create kavri-app`;
  }
}

const manager = detectManager(process.env);
loadAddon(path.join(__dirname, "..")).run(process.argv.slice(2), createCommand(manager, process.env), manager);
