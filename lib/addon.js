// Finds the addon: the prebuilt file for this platform when the package
// ships one, otherwise the one built from source at install time.
"use strict";

const fs = require("node:fs");
const path = require("node:path");

const FILE = "create_kavri_app.node";

function addonCandidates(root) {
  return [
    path.join(root, "prebuilds", `${process.platform}-${process.arch}`, FILE),
    path.join(root, "build", FILE),
  ];
}

function loadAddon(root) {
  const found = addonCandidates(root).find((file) => fs.existsSync(file));
  if (!found) {
    throw new Error(`create-kavri-app: the native addon is missing; run \`npm install\` in ${root}`);
  }
  return require(found);
}

// Where npm put the N-API headers, wherever it hoisted the package to.
function nodeApiHeaders() {
  return path.join(path.dirname(require.resolve("node-api-headers/package.json")), "include");
}

module.exports = { addonCandidates, loadAddon, nodeApiHeaders };
