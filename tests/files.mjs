// Small helpers that every test suite shares, whatever it tests.
import fs from "node:fs";
import path from "node:path";

// Every file below `dir`, as sorted relative paths with "/".
export function listFiles(dir) {
  const files = [];
  const walk = (current) => {
    for (const entry of fs.readdirSync(current, { withFileTypes: true })) {
      const full = path.join(current, entry.name);
      if (entry.isDirectory()) walk(full);
      else files.push(path.relative(dir, full).split(path.sep).join("/"));
    }
  };
  walk(dir);
  return files.sort();
}

// Whether a process of that id is still there (a zombie counts).
export function isRunning(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// The files listed under `dir` whose bytes differ from the same file under
// `reference`.
export function differingFiles(dir, reference, files = listFiles(dir)) {
  return files.filter((file) => !fs.readFileSync(path.join(dir, file)).equals(fs.readFileSync(path.join(reference, file))));
}
