#!/usr/bin/env node
// Before `npm pack`: build the addon for this machine and put it where the
// loader looks first, prebuilds/<platform>-<arch>/.
"use strict";

const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const { addonCandidates, nodeApiHeaders } = require("../bin/addon-loader.js");

const root = path.join(__dirname, "..");
const build = path.join(root, "build-release");
const run = (args) => execFileSync("cmake", args, { cwd: root, stdio: "inherit" });
run(["-S", root, "-B", build, "-DCMAKE_BUILD_TYPE=Release", `-DNODE_API_HEADERS=${nodeApiHeaders()}`, "-DKAVRI_TESTS=OFF"]);
run(["--build", build, "--target", "kavri_addon", "--parallel"]);

const target = addonCandidates(root)[0];
fs.mkdirSync(path.dirname(target), { recursive: true });
fs.copyFileSync(path.join(build, path.basename(target)), target);
console.log(`prebuilt addon: ${path.relative(root, target)}`);
