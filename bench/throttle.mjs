// A TCP proxy on 127.0.0.1 that makes a loopback service look like one
// across a slow link: every byte takes half the round trip to cross in each
// direction, a connection takes one round trip to open, and what flows
// towards the client is held to the link's rate. Enough to show what the
// size of a download and the number of requests cost a user.
import { fork } from "node:child_process";
import net from "node:net";
import { fileURLToPath } from "node:url";

// Writes each chunk half a round trip after it arrived, and no sooner than
// the link's rate allows after the chunk before it. One queue per direction
// keeps the chunks in order, whatever the timers' rounding.
function delayedPipe(from, to, { halfTrip, bytesPerMs }) {
  const queue = [];
  let free = 0;
  let timer;
  const pump = () => {
    timer = undefined;
    const now = performance.now();
    while (queue.length && queue[0].due <= now) {
      const { chunk } = queue.shift();
      if (to.destroyed) continue;
      if (chunk) to.write(chunk);
      else to.end();
    }
    if (queue.length) timer = setTimeout(pump, queue[0].due - now);
  };
  const add = (chunk) => {
    const now = performance.now();
    const due = Math.max(now + halfTrip, free + (bytesPerMs && chunk ? chunk.length / bytesPerMs : 0));
    if (bytesPerMs) free = due;
    queue.push({ chunk, due });
    timer ??= setTimeout(pump, due - now);
  };
  from.on("data", add);
  from.on("end", () => add(undefined));
  from.on("error", () => to.destroy());
}

// Listens on a port of the system's choosing and forwards to `targetPort`
// on 127.0.0.1, telling the parent the port it listens on.
function serve(targetPort, { roundTripMs, megabitsPerSecond }) {
  const halfTrip = roundTripMs / 2;
  const bytesPerMs = (megabitsPerSecond * 1e6) / 8 / 1000;
  const server = net.createServer((client) => {
    client.pause();
    setTimeout(() => {
      const upstream = net.connect(targetPort, "127.0.0.1", () => {
        delayedPipe(client, upstream, { halfTrip, bytesPerMs: 0 });
        delayedPipe(upstream, client, { halfTrip, bytesPerMs });
        client.resume();
      });
      upstream.on("error", () => client.destroy());
      client.on("error", () => upstream.destroy());
    }, roundTripMs);
  });
  server.listen(0, "127.0.0.1", () => process.send({ port: server.address().port }));
  // Ends with the benchmark that started it.
  process.on("disconnect", () => process.exit(0));
}

// The proxy runs in a process of its own: the benchmark waits for each run
// synchronously, which would stop a server in its own event loop. Resolves
// with { port, stop }; `stop` ends the process by its recorded pid.
export function startThrottle(targetPort, { roundTripMs = 40, megabitsPerSecond = 20 } = {}) {
  const child = fork(fileURLToPath(import.meta.url), [String(targetPort), String(roundTripMs), String(megabitsPerSecond)]);
  const { pid } = child;
  const ended = new Promise((resolve) => child.once("exit", resolve));
  const stop = () => {
    process.kill(pid, "SIGTERM");
    return ended;
  };
  return new Promise((resolve, reject) => {
    child.once("message", ({ port }) => resolve({ port, stop }));
    child.once("exit", (code) => reject(new Error(`the throttling proxy ended with ${code} before listening`)));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [targetPort, roundTripMs, megabitsPerSecond] = process.argv.slice(2).map(Number);
  serve(targetPort, { roundTripMs, megabitsPerSecond });
}
