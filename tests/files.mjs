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

// Whether a process of that id is still running (a zombie is not).
export function isRunning(pid) {
  try {
    process.kill(pid, 0);
  } catch {
    return false;
  }
  // A killed process whose parent is gone stays a zombie until init reaps
  // it, which a busy machine (or a container without a reaping init) may
  // take long to do: it runs no more.
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3) !== "Z";
  } catch {
    return true;
  }
}

// The files listed under `dir` whose bytes differ from the same file under
// `reference`.
export function differingFiles(dir, reference, files = listFiles(dir)) {
  return files.filter((file) => !fs.readFileSync(path.join(dir, file)).equals(fs.readFileSync(path.join(reference, file))));
}
