#!/usr/bin/env node
// Install step: use the prebuilt addon when one fits this platform, and
// build from source with CMake only when none does.
"use strict";

const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const { addonCandidates, nodeApiHeaders } = require("../bin/addon-loader.js");

const root = path.join(__dirname, "..");
const prebuilt = addonCandidates(root)[0];

function prebuiltLoads() {
  if (!fs.existsSync(prebuilt)) return false;
  try {
    // A file that dlopen rejects (another libc, say) must not count.
    execFileSync(process.execPath, ["-e", `require(${JSON.stringify(prebuilt)})`], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
}

if (!prebuiltLoads()) {
  const build = path.join(root, "build");
  const run = (args) => execFileSync("cmake", args, { cwd: root, stdio: "inherit" });
  run(["-S", root, "-B", build, "-DCMAKE_BUILD_TYPE=Release", `-DNODE_API_HEADERS=${nodeApiHeaders()}`]);
  run(["--build", build, "--target", "kavri_addon", "--parallel"]);
}
