// The local registry, as a child of the client tests: Verdaccio on a port
// that the system picks, on 127.0.0.1 only. The port goes back over the IPC
// channel, so no two runs race for a port picked in advance; when that
// channel closes (the tests ended, however abruptly) the registry ends too.
"use strict";

const [verdaccioDir, configFile] = process.argv.slice(2);

function fail(error) {
  if (process.connected) process.send({ error: String((error && error.stack) || error) });
  process.exit(1);
}

process.on("disconnect", () => process.exit(0));

require(verdaccioDir)
  .runServer(configFile)
  .then((server) => {
    server.on("error", fail);
    server.listen(0, "127.0.0.1", () => process.send({ port: server.address().port }));
  }, fail);
