// Runs a command (a Windows test in the Wine session) with a service on loopback that does for
// it what a Windows program under Wine cannot: run programs of the build machine and speak TLS.
// The command finds the service through TARVUNO_BUILD_MACHINE (its address) and
// TARVUNO_BUILD_MACHINE_TOKEN, which every request must carry in x-build-machine-token; the
// service ends with the command, whose exit status it passes on.
//
//   node with-build-machine.mjs [--tool NAME=PROGRAM]... -- COMMAND ARGS...
//
// POST /run {tool, args}                     runs a tool named by --tool with the arguments (no
//                                            shell): {status, stdout, stderr}
// POST /tls-entrance {certificate, key, port} a TLS server on 127.0.0.1 with the certificate
//                                            that hands what it decrypts to 127.0.0.1:port: {port}
// POST /tls-entrance/close {port}            closes it
import { execFile, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { readFileSync } from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import tls from 'node:tls';

const tools = new Map();
const args = process.argv.slice(2);
while (args.length > 0 && args[0] !== '--') {
  const [flag, value] = [args.shift(), args.shift()];
  const equals = value?.indexOf('=') ?? -1;
  if (flag !== '--tool' || equals <= 0) {
    console.error('usage: with-build-machine.mjs [--tool NAME=PROGRAM]... -- COMMAND ARGS...');
    process.exit(2);
  }
  tools.set(value.slice(0, equals), value.slice(equals + 1));
}
const [command, ...commandArgs] = args.slice(1);
const token = randomBytes(24).toString('hex');
const entrances = new Map();

function runTool({ tool, args: toolArgs }) {
  const program = tools.get(tool);
  if (!program || !Array.isArray(toolArgs) || !toolArgs.every((arg) => typeof arg === 'string')) {
    return Promise.reject(new Error(`no tool ${tool} with string arguments`));
  }
  return new Promise((resolve) => {
    execFile(program, toolArgs, { maxBuffer: 256 << 20 }, (error, stdout, stderr) => {
      resolve({ status: error ? (typeof error.code === 'number' ? error.code : 128) : 0, stdout, stderr });
    });
  });
}

function openEntrance({ certificate, key, port }) {
  const server = tls.createServer({ cert: readFileSync(certificate), key: readFileSync(key) }, (secure) => {
    const plain = net.connect(port, '127.0.0.1');
    secure.pipe(plain);
    plain.pipe(secure);
    const cut = () => {
      secure.destroy();
      plain.destroy();
    };
    secure.on('error', cut);
    plain.on('error', cut);
    secure.on('close', cut);
    plain.on('close', cut);
  });
  // A failed handshake is the client's verdict on the certificate, nothing to report here.
  server.on('tlsClientError', () => {});
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      entrances.set(server.address().port, server);
      resolve({ port: server.address().port });
    });
  });
}

function closeEntrance({ port }) {
  entrances.get(port)?.close();
  entrances.delete(port);
  return Promise.resolve({});
}

const routes = { '/run': runTool, '/tls-entrance': openEntrance, '/tls-entrance/close': closeEntrance };

const service = http.createServer((request, response) => {
  const route = routes[request.url];
  if (request.method !== 'POST' || !route || request.headers['x-build-machine-token'] !== token) {
    response.writeHead(403).end();
    return;
  }
  const body = [];
  request.on('data', (chunk) => body.push(chunk));
  request.on('end', async () => {
    try {
      const answer = await route(JSON.parse(Buffer.concat(body).toString('utf8')));
      response.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify(answer));
    } catch (error) {
      response.writeHead(400, { 'content-type': 'text/plain' }).end(String(error.message));
    }
  });
});

service.listen(0, '127.0.0.1', () => {
  const child = spawn(command, commandArgs, {
    stdio: 'inherit',
    env: { ...process.env, TARVUNO_BUILD_MACHINE: `http://127.0.0.1:${service.address().port}`,
      TARVUNO_BUILD_MACHINE_TOKEN: token },
  });
  child.on('error', (error) => {
    console.error(`cannot run ${command}: ${error.message}`);
    process.exit(1);
  });
  child.on('exit', (code, signal) => {
    for (const server of entrances.values()) server.close();
    service.close();
    process.exit(signal ? 128 : code);
  });
});
