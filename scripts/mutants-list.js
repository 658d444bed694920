// The faults that scripts/mutants.js plants, one at a time: each a small,
// plausible slip in the code that decides what runs on a user's machine or
// what a run may remove, with the tests that must catch it. A new fault that
// the tests once missed belongs here, beside the test that now sees it.
//
// { name, file, find, replace, tests }: `find` must occur exactly once in
// `file`; a test is a test file, `FILE::PATTERN` for its tests whose names
// match, or `ctest:REGEX` for unit tests.
"use strict";

const INSTALL = "tests/scripts/install_script.test.mjs";
const LOADER = "tests/e2e/loader_search.test.mjs";
const PREBUILD = "tests/scripts/prebuild_cache.test.mjs";

module.exports = [
  // The prebuild cache: a release must never ship a file built from other inputs.
  {
    name: "digest-without-bytes",
    file: "scripts/prebuild.js",
    find: "    hash.update(bytes);\n",
    replace: "",
    tests: [PREBUILD],
  },
  {
    name: "digest-without-tools",
    file: "scripts/prebuild.js",
    find: '"templates", "tools"]',
    replace: '"templates"]',
    tests: [PREBUILD],
  },
  {
    name: "digest-without-zig",
    file: "scripts/prebuild.js",
    find: "    zig: [relative(options.zig), zigFile.size, zigFile.mtimeMs],\n",
    replace: "",
    tests: [PREBUILD],
  },
  // The build command.
  {
    name: "sources-unchecked-without-record",
    file: "scripts/install.js",
    find: "if (digest !== record?.sha256) {",
    replace: "if (record && digest !== record.sha256) {",
    tests: [INSTALL],
  },
  {
    name: "entry-beside-the-root",
    file: "scripts/install.js",
    find: "!file.startsWith(root + path.sep)",
    replace: "!file.startsWith(root)",
    tests: [INSTALL],
  },
  {
    name: "cmake-floor-excluded",
    file: "scripts/install.js",
    find: "minor >= MIN_CMAKE[1]",
    replace: "minor > MIN_CMAKE[1]",
    tests: [INSTALL],
  },
  {
    name: "starting-manager-ignored",
    file: "scripts/install.js",
    find: "[agent, ...Object.keys(FETCHERS)]",
    replace: "[...Object.keys(FETCHERS)]",
    tests: [INSTALL],
  },
  {
    name: "scratch-kept-after-failed-fetch",
    file: "scripts/install.js",
    find: "  if (result.status === 0 && fs.existsSync(archive)) return { archive, scratch };\n  fs.rmSync(scratch, { recursive: true, force: true });\n",
    replace: "  if (result.status === 0 && fs.existsSync(archive)) return { archive, scratch };\n",
    tests: [INSTALL],
  },
  {
    name: "build-command-skips-the-digest",
    file: "scripts/install.js",
    find: "reason ?? digestProblem(file, recordOf(candidate.tag)) ?? loadProblem(file)",
    replace: "reason ?? loadProblem(file)",
    tests: [INSTALL],
  },
  // The loader.
  {
    name: "failed-load-skips-the-digest",
    file: "bin/addon-loader.js",
    find: "const damaged = unexplained && candidate.tag && failure().digestProblem(inspected.file, recordOf(candidate.tag));",
    replace: "const damaged = undefined;",
    tests: [LOADER],
  },
  {
    name: "unfit-file-without-install-again",
    file: "bin/addon-failure.js",
    find: "return ownFileUnfit(tried) ? unfitFix(root, env) : [];",
    replace: "return [];",
    tests: [LOADER],
  },
  {
    name: "install-again-offered-for-a-too-old-arm",
    file: "bin/addon-loader.js",
    find: "return file !== undefined && !outgrown && fs.existsSync(file);",
    replace: "return file !== undefined && fs.existsSync(file);",
    tests: ["tests/e2e/loader.test.mjs"],
  },
  {
    name: "no-require-resolve-fallback",
    file: "bin/addon-loader.js",
    find: "const manifest = require.resolve(`${candidate.package}/package.json`, { paths: [root] });",
    replace: 'const manifest = undefined.resolve;',
    tests: [LOADER],
  },
  {
    name: "big-endian-machine-read-backwards",
    file: "bin/addon-loader.js",
    find: "header[5] === 2 ? (header[18] << 8) | header[19] :",
    replace: "header[5] === 2 ? header[18] | (header[19] << 8) :",
    tests: ["tests/e2e/loader.test.mjs"],
  },
  {
    name: "finished-run-waits-for-the-host",
    file: "bin/create-kavri-app.js",
    find: "  process.exit();\n",
    replace: "",
    tests: ["tests/e2e/cli.test.mjs::a finished run ends its process"],
  },
  {
    name: "sole-package-is-at-least-one",
    file: "bin/addon-loader.js",
    find: "found.length === 1 ?",
    replace: "found.length >= 1 ?",
    tests: [LOADER],
  },
  // The addon.
  {
    name: "note-without-change-time",
    file: "src/sys/posix/file_system.cpp",
    find: "                found.change_time = change_time_of(status);\n",
    replace: "",
    tests: ["ctest:TargetDirectory\\.ReadyLeavesATreeThatChangedBelowTheTop"],
  },
  {
    name: "made-directories-kept-after-failed-clearing",
    file: "src/driver/target_directory.cpp",
    find: "return target->take_back_made(cleared.error());",
    replace: "return cleared.error();",
    tests: ["tests/e2e/failures.test.mjs::a failure while the target is made ready"],
  },
  {
    name: "probe-inherits-standard-input",
    file: "src/sys/posix/process.cpp",
    find: '                         done(posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0)) &&\n',
    replace: "",
    tests: ["ctest:RunProcess\\.StandardInputIsTheNullDevice"],
  },
  {
    name: "pipes-inherited-by-siblings",
    file: "src/sys/posix/fd.cpp",
    find: "::pipe2(fds, O_CLOEXEC)",
    replace: "::pipe2(fds, 0)",
    tests: ["ctest:RunProcess\\.ChildInheritsNoOtherDescriptor"],
  },
  {
    name: "swap-ignores-the-rest",
    file: "src/utils/edit_distance.cpp",
    find: " && a.substr(at + 2) == b.substr(at + 2);",
    replace: ";",
    tests: ["ctest:OneEditApart\\."],
  },
];
