// The benchmark's throttling proxy carries every byte intact and in order,
// however many connections share its link and however the answers are cut
// into chunks, and logs each request with the bytes of its answer. Nothing
// here is timed: the link is only made slow enough to interleave them.
import { test } from "node:test";
import assert from "node:assert/strict";
import crypto from "node:crypto";
import http from "node:http";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const { startThrottle } = await import(path.join(root, "bench", "throttle.mjs"));

// Answers of several sizes, each sent in three pieces, the last a little later.
const BODIES = [1, 20_000, 65_536, 150_001].map((size) => crypto.randomBytes(size));

function startServer() {
  const server = http.createServer((request, response) => {
    const body = BODIES[Number(request.url.slice(1))];
    response.setHeader("content-length", body.length);
    response.write(body.subarray(0, 1));
    response.write(body.subarray(1, 9000));
    setTimeout(() => response.end(body.subarray(9000)), 2);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

function get(port, agent, index) {
  return new Promise((resolve, reject) => {
    http
      .get({ host: "127.0.0.1", port, path: `/${index}`, agent }, (response) => {
        const parts = [];
        response.on("data", (part) => parts.push(part));
        response.on("end", () => resolve(Buffer.concat(parts)));
      })
      .on("error", reject);
  });
}

test("the throttle carries every answer whole across a shared link and logs each request", async () => {
  const server = await startServer();
  const throttle = await startThrottle(server.address().port, { roundTripMs: 4, megabitsPerSecond: 200 });
  // Two requests in turn on each of three connections, eight in all.
  const agent = new http.Agent({ keepAlive: true, maxSockets: 3 });
  try {
    const order = [0, 1, 2, 3, 3, 2, 1, 0];
    const answers = await Promise.all(order.map((index) => get(throttle.port, agent, index)));
    answers.forEach((answer, i) => assert.ok(answer.equals(BODIES[order[i]]), `answer ${i} (body ${order[i]}) arrived whole`));
    const { log, connections } = await throttle.log();
    assert.equal(log.length, order.length);
    assert.equal(connections, 3);
    for (const request of log) {
      const body = BODIES[Number(request.path.slice(1))];
      assert.equal(request.method, "GET");
      // The answer's headers come with it.
      assert.ok(request.bytes > body.length && request.bytes < body.length + 400, `${request.path}: ${request.bytes} bytes`);
      assert.ok(request.sent <= request.first && request.first <= request.last, `${request.path}: in order`);
    }
    // The log starts again after it is taken.
    assert.deepEqual((await throttle.log()).log, []);
  } finally {
    agent.destroy();
    await throttle.stop();
    server.close();
  }
});
