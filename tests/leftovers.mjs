// Ends what a test started and left running, whether the test passed,
// failed or timed out. Every child of a test gets a mark in its environment,
// which everything it starts inherits, Wine's processes too (they leave the
// process group and the parent behind, so neither finds them). Whatever still
// carries a mark once its command has returned, or once the test file's
// process ends, is killed by the process id found with it. Linux only: other
// systems keep no /proc to find them in.
import fs from "node:fs";

const MARK = "KAVRI_TEST_RUN";
let runs = 0;

// The environment `env` with a mark of its own, and the mark.
export function marked(env) {
  const mark = `${process.pid}-${++runs}`;
  return { env: { ...env, [MARK]: mark }, mark };
}

// The mark of every child of this process that ends with it.
export const fileMark = { [MARK]: String(process.pid) };

// Wine's server and the services it starts with the first Wine process of a
// prefix (which then carry that run's mark) serve every Wine process of the
// prefix, another test file's too, and end by themselves a few seconds after
// the last of them. Names as the kernel keeps them, cut to 15 bytes.
const SHARED = ["wineserver", "wineserver64", "winedevice.exe", "services.exe", "plugplay.exe", "svchost.exe", "rpcss.exe", "explorer.exe"];

function carriers(pattern) {
  if (!fs.existsSync("/proc/self/environ")) return [];
  const pids = [];
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name) || Number(name) === process.pid) continue;
    try {
      if (!pattern.test(fs.readFileSync(`/proc/${name}/environ`, "latin1"))) continue;
      if (!SHARED.includes(fs.readFileSync(`/proc/${name}/comm`, "latin1").trim())) pids.push(Number(name));
    } catch {
      // Ended meanwhile, or another user's.
    }
  }
  return pids;
}

function kill(pids) {
  for (const pid of pids) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // Ended meanwhile.
    }
  }
  return pids.length;
}

// Kills whatever carries `mark`; returns how many there were.
export function endMarked(mark) {
  return kill(carriers(new RegExp(`(^|\\0)${MARK}=${mark}\\0`)));
}

const endAll = () => kill(carriers(new RegExp(`(^|\\0)${MARK}=${process.pid}(-\\d+)?\\0`)));
process.on("exit", endAll);

// A test file that is told to stop (the runner's time limit, Ctrl-C) would
// otherwise end at once and leave its children to init: they are ended
// first, and the file ends as the signal would have ended it.
for (const [signal, number] of [["SIGINT", 2], ["SIGTERM", 15], ["SIGHUP", 1]]) {
  process.on(signal, () => {
    endAll();
    process.exit(128 + number);
  });
}
