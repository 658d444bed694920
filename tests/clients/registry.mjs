// A local npm registry for the client tests: Verdaccio with its storage in a
// temporary folder, the public registry as its uplink for everything but the
// package under test, and one user made here to publish with.
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { runOrThrow, whenStopped } from "./processes.mjs";
import { hostEnv, npmCli } from "./toolbox.mjs";

const serverScript = path.join(path.dirname(fileURLToPath(import.meta.url)), "registry-server.cjs");

export const PACKAGE = "create-kavri-app";

// Where the registry gets everything else from; a machine behind a mirror
// names it here.
const UPLINK = process.env.KAVRI_CLIENTS_UPLINK ?? "https://registry.npmjs.org/";

// The packages under test are never looked up upstream: a name taken on the
// public registry must not stand in for a tarball published here. `own`
// names more packages that are served from here alone.
function config(dir, own) {
  return `storage: ${JSON.stringify(path.join(dir, "storage"))}
auth:
  htpasswd:
    file: ${JSON.stringify(path.join(dir, "htpasswd"))}
    max_users: 1
uplinks:
  npmjs:
    url: ${JSON.stringify(UPLINK)}
    timeout: 60s
packages:
  ${JSON.stringify(PACKAGE)}:
    access: $all
    publish: $authenticated
  ${JSON.stringify(`${PACKAGE}-*`)}:
    access: $all
    publish: $authenticated
${own.map((name) => `  ${JSON.stringify(name)}:\n    access: $all\n    publish: $authenticated\n`).join("")}  "**":
    access: $all
    proxy: npmjs
max_body_size: 500mb
web:
  enable: false
log: { type: stdout, format: pretty, level: warn }
`;
}

// Starts the registry and resolves once it listens. The returned `stop` ends
// it by the pid recorded here; it also runs on exit and on Ctrl-C.
export async function startRegistry(verdaccioDir, dir, { own = [] } = {}) {
  fs.mkdirSync(dir, { recursive: true });
  const configFile = path.join(dir, "config.yaml");
  fs.writeFileSync(configFile, config(dir, own));
  const logFile = path.join(dir, "verdaccio.log");
  const log = fs.openSync(logFile, "w");
  const child = spawn(process.execPath, [serverScript, verdaccioDir, configFile], {
    cwd: dir,
    env: hostEnv(),
    stdio: ["ignore", log, log, "ipc"],
  });
  fs.closeSync(log);
  const pid = child.pid;
  let exited = false;
  const ended = new Promise((resolve) => child.on("exit", () => resolve((exited = true))));

  const kill = (signal) => {
    if (exited || pid === undefined) return;
    try {
      process.kill(pid, signal);
    } catch {
      // Already gone.
    }
  };
  const onExit = () => kill("SIGKILL");
  process.on("exit", onExit);
  whenStopped(onExit);

  const stop = async () => {
    kill("SIGTERM");
    const late = setTimeout(() => kill("SIGKILL"), 5_000);
    await ended;
    clearTimeout(late);
    process.off("exit", onExit);
  };

  const logText = () => (fs.existsSync(logFile) ? fs.readFileSync(logFile, "utf8") : "");
  let port;
  try {
    port = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error("it did not listen within 60 s")), 60_000);
      child.on("message", (message) => {
        clearTimeout(timer);
        if (message.port) resolve(message.port);
        else reject(new Error(message.error));
      });
      child.on("error", (error) => reject(error));
      child.on("exit", (code, signal) => reject(new Error(`it ended with ${code ?? signal} before listening`)));
    });
  } catch (error) {
    await stop();
    throw new Error(`the local registry (Verdaccio in ${verdaccioDir}) could not start: ${error.message}\n${logText()}`);
  }
  const url = `http://127.0.0.1:${port}/`;
  return { url, port, pid, stop, logText };
}

async function request(url, options = {}) {
  try {
    const response = await fetch(url, { ...options, signal: AbortSignal.timeout(120_000) });
    return { status: response.status, body: await response.text() };
  } catch (error) {
    throw new Error(`${options.method ?? "GET"} ${url} failed: ${error.cause?.message ?? error.message}`);
  }
}

// The user that publishes: Verdaccio's own sign-up, which answers with a token.
async function addUser(registry) {
  const name = "kavri-tests";
  const { status, body } = await request(`${registry.url}-/user/org.couchdb.user:${name}`, {
    method: "PUT",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ name, password: "kavri-tests-password", type: "user", roles: [], date: new Date().toISOString() }),
  });
  const token = status < 300 ? JSON.parse(body).token : undefined;
  if (!token) throw new Error(`the local registry did not make the publishing user (HTTP ${status}): ${body}`);
  return token;
}

// Publishes the platform packages and then `tarball`, whose package.json is
// `manifest`, and checks that the registry serves it, and that the uplink
// answers for a dependency, so that a broken registry fails here with its
// own message rather than inside five package managers.
export async function publish(registry, tarballs, manifest, dir) {
  const token = await addUser(registry);
  const userconfig = path.join(dir, "publish.npmrc");
  fs.writeFileSync(userconfig, `registry=${registry.url}\n//127.0.0.1:${registry.port}/:_authToken=${token}\n`);
  for (const tarball of tarballs) {
    await runOrThrow(
      `npm publish ${path.basename(tarball)} to the local registry`,
      process.execPath,
      [npmCli(), "publish", tarball, "--registry", registry.url, "--userconfig", userconfig, "--tag", "latest", "--access", "public"],
      { cwd: dir, env: hostEnv({ npm_config_update_notifier: "false" }), timeout: 300_000 },
    );
  }
  const served = await request(`${registry.url}${PACKAGE}`);
  if (served.status !== 200 || JSON.parse(served.body)["dist-tags"]?.latest !== manifest.version) {
    throw new Error(`the local registry does not serve ${PACKAGE}@${manifest.version} as latest (HTTP ${served.status}): ${served.body.slice(0, 500)}`);
  }
  for (const dependency of Object.keys({ ...manifest.dependencies, ...manifest.optionalDependencies })) {
    const upstream = await request(`${registry.url}${dependency}`);
    if (upstream.status !== 200) {
      throw new Error(`the local registry cannot serve ${dependency} (HTTP ${upstream.status}): ${upstream.body.slice(0, 500)}\n${registry.logText()}`);
    }
  }
  return manifest;
}
