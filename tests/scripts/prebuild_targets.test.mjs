// Each row of the prebuild table builds what its tag promises: zig's target
// names the tag's architecture, system and C library, with the floors that
// the release loads on (glibc 2.17, and the first macOS that Node 18 or
// Apple silicon runs), the toolchain file of that system, and a configure
// line that hands all of it to CMake, stripped and optimised at link time.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { repoRoot } from "../e2e/helpers.mjs";

const { TARGETS, configureArguments } = createRequire(import.meta.url)(path.join(repoRoot, "scripts", "prebuild.js"));

const ARCHITECTURES = { x64: "x86_64", arm64: "aarch64", arm: "arm" };
// zig's name of each system, its toolchain file, and the floor after the dot.
const SYSTEMS = {
  linux: { zig: "linux", toolchain: "cmake/zig-toolchain.cmake" },
  darwin: { zig: "macos", toolchain: "cmake/zig-macos.cmake" },
  win32: { zig: "windows", toolchain: "cmake/zig-windows.cmake" },
};
const MACOS_FLOORS = { x64: "10.15", arm64: "11.0" };

// The zig target a tag calls for; musl keeps its ABI, so it takes no floor,
// and 32-bit Arm is Debian's armhf, hard-float.
function expectedTarget(tag) {
  const [system, arch, libc] = tag.split("-");
  const prefix = `${ARCHITECTURES[arch]}-${SYSTEMS[system].zig}`;
  if (system === "darwin") return `${prefix}.${MACOS_FLOORS[arch]}`;
  if (system === "win32") return `${prefix}-gnu`;
  if (libc === "musl") return `${prefix}-musl`;
  return `${prefix}-${arch === "arm" ? "gnueabihf" : "gnu"}.2.17`;
}

test("every row's zig target, CPU and toolchain are those of its tag, and reach CMake", () => {
  assert.deepEqual(
    TARGETS.map(({ tag }) => tag).sort(),
    ["darwin-arm64", "darwin-x64", "linux-arm", "linux-arm64", "linux-arm64-musl", "linux-x64", "linux-x64-musl", "win32-arm64", "win32-x64"],
  );
  for (const target of TARGETS) {
    const { tag, zigTarget, zigCpu, toolchain } = target;
    assert.equal(zigTarget, expectedTarget(tag), tag);
    assert.equal(toolchain, SYSTEMS[tag.split("-")[0]].toolchain, tag);
    assert.ok(fs.existsSync(path.join(repoRoot, toolchain)), toolchain);
    // Debian's armhf promises neither NEON nor 32 double registers.
    assert.equal(zigCpu, tag === "linux-arm" ? "baseline-neon-d32" : undefined, tag);
    const args = configureArguments(target, { zig: "/zig", hostTools: "/host", dir: "/build" });
    const defined = Object.fromEntries(args.filter((arg) => arg.startsWith("-D")).map((arg) => arg.slice(2).split(/=(.*)/s, 2)));
    assert.deepEqual(defined, {
      CMAKE_BUILD_TYPE: "Release",
      CMAKE_TOOLCHAIN_FILE: path.join(repoRoot, toolchain),
      KAVRI_ZIG: "/zig",
      KAVRI_ZIG_TARGET: zigTarget,
      ...(zigCpu ? { KAVRI_ZIG_CPU: zigCpu } : {}),
      KAVRI_HOST_TOOLS: "/host",
      CMAKE_MODULE_LINKER_FLAGS: "-Wl,--strip-all",
      KAVRI_LTO: "ON",
      KAVRI_PCH: "ON",
    }, tag);
    assert.deepEqual(args.slice(0, 4), ["-S", repoRoot, "-B", "/build"], tag);
  }
});
