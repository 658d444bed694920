// A TCP proxy on 127.0.0.1 that makes a loopback service look like one
// across a slow home line: one link that all connections share, with one
// budget per direction, so that four downloads side by side take as long
// as the four one after another. Every byte takes half the round trip to
// cross, a connection takes one round trip to open, and each direction
// carries at most the link's rate, in the order the chunks reached it.
// It also keeps a log of the HTTP requests it carried (when each was sent,
// when its answer began and ended, and how many bytes that answer had), so
// that a run can be shown as a count, a total and a waterfall.
import { fork } from "node:child_process";
import net from "node:net";
import { fileURLToPath } from "node:url";

// One direction of the link, shared as a line shares it between the
// connections that have bytes to send: it carries a slice of each in turn,
// at the link's rate, and hands each slice on with the time it arrives,
// half a round trip after it has crossed. A connection's own slices stay in
// order; an end of stream is an empty slice, after its last bytes.
const SLICE = 4096;
function makeLink({ halfTrip, bytesPerMs }) {
  const waiting = new Map(); // connection -> [{ chunk, arrive }], oldest first
  let free = 0;
  let timer;
  const next = () => {
    timer = undefined;
    const now = performance.now();
    // Every connection with something to send gets one slice a round.
    while (free <= now + 1 && waiting.size) {
      for (const [connection, queue] of waiting) {
        const head = queue[0];
        const slice = head.chunk?.subarray(0, SLICE);
        if (!head.chunk || head.chunk.length <= SLICE) queue.shift();
        else head.chunk = head.chunk.subarray(SLICE);
        if (!queue.length) waiting.delete(connection);
        free = Math.max(free, now) + (slice && bytesPerMs ? slice.length / bytesPerMs : 0);
        head.arrive(slice, free + halfTrip);
      }
    }
    if (waiting.size) timer = setTimeout(next, free - now);
  };
  return (connection, chunk, arrive) => {
    if (!waiting.has(connection)) waiting.set(connection, []);
    waiting.get(connection).push({ chunk, arrive });
    timer ??= setTimeout(next, Math.max(0, free - performance.now()));
  };
}

// Sends what `from` gives across the link to `to`. The slices wait in one
// queue, due in the order they crossed, so that the timers' rounding cannot
// reorder them.
function delayedPipe(from, to, link, connection, { onChunk, onDelivered } = {}) {
  const queue = [];
  let timer;
  const pump = () => {
    timer = undefined;
    const now = performance.now();
    while (queue.length && queue[0].due <= now) {
      const { slice } = queue.shift();
      if (to.destroyed) continue;
      if (!slice) {
        to.end();
        continue;
      }
      to.write(slice);
      onDelivered?.(slice);
    }
    if (queue.length) timer = setTimeout(pump, queue[0].due - now);
  };
  const arrive = (slice, due) => {
    queue.push({ slice, due });
    timer ??= setTimeout(pump, due - performance.now());
  };
  from.on("data", (chunk) => {
    onChunk?.(chunk);
    link(connection, chunk, arrive);
  });
  from.on("end", () => link(connection, undefined, arrive));
  from.on("error", () => to.destroy());
}

// The request line at the start of a chunk from the client, if it is one.
const REQUEST_LINE = /^(GET|HEAD|POST|PUT|DELETE|PATCH) (\S+) HTTP\/1\.[01]\r\n/;

// Listens on a port of the system's choosing and forwards to `targetPort`
// on 127.0.0.1, telling the parent the port it listens on. The parent asks
// for the log with { log: true } and gets it back, emptied here.
function serve(targetPort, { roundTripMs, megabitsPerSecond }) {
  const halfTrip = roundTripMs / 2;
  const bytesPerMs = (megabitsPerSecond * 1e6) / 8 / 1000;
  const up = makeLink({ halfTrip, bytesPerMs });
  const down = makeLink({ halfTrip, bytesPerMs });
  let requests = [];
  let connections = 0;
  let origin = performance.now();
  const server = net.createServer((client) => {
    client.pause();
    const connection = ++connections;
    // The request whose answer is coming: the clients send none before the
    // answer to the one before has come whole, so what comes back belongs to
    // the last one sent.
    let current;
    setTimeout(() => {
      const upstream = net.connect(targetPort, "127.0.0.1", () => {
        delayedPipe(client, upstream, up, connection, {
          onChunk: (chunk) => {
            const line = chunk && REQUEST_LINE.exec(chunk.toString("latin1", 0, 2048));
            if (!line) return;
            current = { connection, method: line[1], path: line[2], sent: performance.now() - origin, bytes: 0 };
            requests.push(current);
          },
        });
        delayedPipe(upstream, client, down, connection, {
          onDelivered: (chunk) => {
            if (!current) return;
            const now = performance.now() - origin;
            current.first ??= now;
            current.last = now;
            current.bytes += chunk.length;
          },
        });
        client.resume();
      });
      upstream.on("error", () => client.destroy());
      client.on("error", () => upstream.destroy());
    }, roundTripMs);
  });
  server.listen(0, "127.0.0.1", () => process.send({ port: server.address().port }));
  process.on("message", (message) => {
    if (!message?.log) return;
    process.send({ log: requests, connections });
    requests = [];
    connections = 0;
    origin = performance.now();
  });
  // Ends with the benchmark that started it.
  process.on("disconnect", () => process.exit(0));
}

// The proxy runs in a process of its own: the benchmark waits for each run
// synchronously, which would stop a server in its own event loop. Resolves
// with { port, log, stop }: `log` resolves with what the proxy carried since
// the last call ({ log: [request], connections }), `stop` ends the process
// by its recorded pid.
export function startThrottle(targetPort, { roundTripMs = 40, megabitsPerSecond = 20 } = {}) {
  const child = fork(fileURLToPath(import.meta.url), [String(targetPort), String(roundTripMs), String(megabitsPerSecond)]);
  const { pid } = child;
  const ended = new Promise((resolve) => child.once("exit", resolve));
  const stop = () => {
    process.kill(pid, "SIGTERM");
    return ended;
  };
  const log = () =>
    new Promise((resolve) => {
      const take = (message) => {
        if (!message.log) return;
        child.off("message", take);
        resolve(message);
      };
      child.on("message", take);
      child.send({ log: true });
    });
  return new Promise((resolve, reject) => {
    child.once("message", ({ port }) => resolve({ port, log, stop }));
    child.once("exit", (code) => reject(new Error(`the throttling proxy ended with ${code} before listening`)));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [targetPort, roundTripMs, megabitsPerSecond] = process.argv.slice(2).map(Number);
  serve(targetPort, { roundTripMs, megabitsPerSecond });
}
