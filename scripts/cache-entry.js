// Entries of the development caches under the home folder (toolchains,
// runtimes, test clients), filled so that neither a killed run nor two runs at
// once can spoil them: an entry is made in a scratch folder beside it and
// renamed into place only once it is complete and checked, so a folder that
// exists is whole; and a lock beside it lets one run fill it while the others
// wait, then take the finished entry.
//
//   cacheEntry(folder, fill)   fill(scratch) makes the entry's contents in
//                              scratch (it may return a promise); returns the
//                              folder, or a promise of it when fill is async.
"use strict";

const fs = require("node:fs");
const path = require("node:path");

const POLL_MS = 200;

function sleep(ms) {
  Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms);
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (error) {
    return error.code === "EPERM";
  }
}

function lockOwner(lock) {
  try {
    return Number(fs.readFileSync(path.join(lock, "pid"), "utf8"));
  } catch {
    return NaN;
  }
}

// Scratch folders that a killed run left: with the lock held, nobody else
// is filling one.
function removeLeftovers(folder) {
  const prefix = `${path.basename(folder)}.partial-`;
  for (const name of fs.readdirSync(path.dirname(folder))) {
    if (name.startsWith(prefix)) fs.rmSync(path.join(path.dirname(folder), name), { recursive: true, force: true });
  }
}

// The lock is a folder, made in one step, holding its owner's pid. A lock
// whose owner has ended (a killed run) is taken over; a lock without its pid
// yet is one being made right now, so it is waited for like any other.
function acquire(folder) {
  const lock = `${folder}.lock`;
  let told = false;
  for (;;) {
    try {
      fs.mkdirSync(lock);
      fs.writeFileSync(path.join(lock, "pid"), String(process.pid));
      removeLeftovers(folder);
      return () => fs.rmSync(lock, { recursive: true, force: true });
    } catch (error) {
      if (error.code !== "EEXIST") throw error;
    }
    const owner = lockOwner(lock);
    if (Number.isInteger(owner) && owner > 0 && !alive(owner)) {
      fs.rmSync(lock, { recursive: true, force: true });
      continue;
    }
    if (!told) console.error(`waiting for another run to finish ${folder}`);
    told = true;
    sleep(POLL_MS);
  }
}

// Entries this process is filling asynchronously: a second call for one of
// them waits for the same fill, since the lock would make it wait for itself.
const filling = new Map();

function cacheEntry(folder, fill) {
  if (fs.existsSync(folder)) return folder;
  if (filling.has(folder)) return filling.get(folder);
  fs.mkdirSync(path.dirname(folder), { recursive: true });
  const release = acquire(folder);
  let scratch;
  const done = () => {
    if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
    release();
  };
  const settle = () => {
    fs.renameSync(scratch, folder);
    scratch = undefined;
    return folder;
  };
  try {
    // Another run may have filled it while this one waited.
    if (fs.existsSync(folder)) {
      done();
      return folder;
    }
    scratch = fs.mkdtempSync(`${folder}.partial-`);
    const result = fill(scratch);
    if (result && typeof result.then === "function") {
      const entry = result.then(settle).finally(() => {
        filling.delete(folder);
        done();
      });
      filling.set(folder, entry);
      return entry;
    }
    settle();
    done();
    return folder;
  } catch (error) {
    done();
    throw error;
  }
}

module.exports = { cacheEntry };
