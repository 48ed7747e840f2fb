// The updater's HTTP on Windows: WinHTTP in a real Windows program under Wine, against servers
// and proxies on this machine's loopback. The outcomes and texts are those of the libcurl
// client on Linux.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import http from 'node:http';
import https from 'node:https';
import net from 'node:net';

const session = process.env.TARVUNO_WINE_SESSION;
const state = process.env.TARVUNO_WINE_STATE;
const probe = process.env.WINHTTP_PROBE;
const openssl = process.env.OPENSSL || 'openssl';

// FNV-1a, 64 bits, as the probe reports bodies.
function fnv(bytes) {
  let value = 0xcbf29ce484222325n;
  for (const byte of bytes) value = BigInt.asUintN(64, (value ^ BigInt(byte)) * 0x100000001b3n);
  return value.toString(16).padStart(16, '0');
}

// Runs the probe; its report as lines.
function run(mode, url, options = []) {
  return new Promise((resolve, reject) => {
    execFile(session, ['run', state, probe, mode, url, ...options], { maxBuffer: 64 << 20, timeout: 60000 },
      (error, stdout, stderr) => {
        if (error) reject(new Error(`probe failed: ${error.message}\n${stderr}`));
        else resolve(stdout.split(/\r?\n/).filter((line) => line !== ''));
      });
  });
}

// A CA of the test's own, a certificate it issued for localhost, one for another host and a
// self-signed one; the probe trusts the CA (as a root of its Windows store) and nothing else.
// Names, not addresses: Wine matches a certificate's DNS names only.
const dir = mkdtempSync(join(tmpdir(), 'winhttp-test-'));
function certificates() {
  const config = (name, extensions) => {
    const path = join(dir, `${name}.cnf`);
    writeFileSync(path, `[req]\nprompt = no\ndistinguished_name = dn\n[dn]\nCN = ${name}\n[ext]\n${extensions}`);
    return path;
  };
  const leaf = (altName) => `basicConstraints = CA:FALSE\nkeyUsage = digitalSignature, keyEncipherment\nextendedKeyUsage = serverAuth\nsubjectAltName = ${altName}\n`;
  const sh = (...args) => execFileSync(openssl, args, { stdio: ['ignore', 'ignore', 'pipe'] });
  const newKey = ['-newkey', 'rsa:2048', '-nodes'];
  sh('req', '-x509', ...newKey, '-days', '2', '-config', config('Test CA', 'basicConstraints = critical, CA:TRUE\nkeyUsage = critical, keyCertSign, cRLSign\nsubjectKeyIdentifier = hash\n'),
    '-extensions', 'ext', '-keyout', join(dir, 'ca.key'), '-out', join(dir, 'ca.pem'));
  sh('x509', '-in', join(dir, 'ca.pem'), '-outform', 'DER', '-out', join(dir, 'ca.der'));
  const issue = (name, altName) => {
    const cnf = config(name, leaf(altName));
    sh('req', '-new', ...newKey, '-config', cnf, '-keyout', join(dir, `${name}.key`), '-out', join(dir, `${name}.csr`));
    sh('x509', '-req', '-days', '2', '-set_serial', String(Date.now() % 1e9), '-in', join(dir, `${name}.csr`),
      '-CA', join(dir, 'ca.pem'), '-CAkey', join(dir, 'ca.key'), '-extfile', cnf, '-extensions', 'ext',
      '-out', join(dir, `${name}.pem`));
    return { key: readFileSync(join(dir, `${name}.key`)), cert: readFileSync(join(dir, `${name}.pem`)) };
  };
  const selfSigned = (name, altName) => {
    sh('req', '-x509', ...newKey, '-days', '2', '-config', config(name, leaf(altName)), '-extensions', 'ext',
      '-keyout', join(dir, `${name}.key`), '-out', join(dir, `${name}.pem`));
    return { key: readFileSync(join(dir, `${name}.key`)), cert: readFileSync(join(dir, `${name}.pem`)) };
  };
  return {
    trust: ['--trust', `Z:${join(dir, 'ca.der')}`],
    good: issue('good', 'DNS:localhost'),
    other: issue('other', 'DNS:other.example'),
    self: selfSigned('self', 'DNS:localhost'),
  };
}

// Every byte value, and longer than one read.
const pkg = Buffer.alloc(1536 * 1024);
for (let i = 0; i < pkg.length; i++) pkg[i] = (i * 7 + (i >> 12)) & 0xff;

function routes(request, response) {
  const url = new URL(request.url, 'http://host');
  const hop = url.pathname.match(/^\/hop\/(\d+)$/);
  if (url.pathname === '/package') {
    response.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': pkg.length });
    response.end(pkg);
  } else if (url.pathname === '/chunked') {
    response.writeHead(200, { 'content-type': 'application/octet-stream' });
    for (let at = 0; at < pkg.length; at += 100000) response.write(pkg.subarray(at, at + 100000));
    response.end();
  } else if (hop) {
    const left = Number(hop[1]);
    response.writeHead(302, { location: left === 0 ? '/package' : `/hop/${left - 1}` });
    response.end();
  } else if (url.pathname === '/missing') {
    response.writeHead(404, { 'content-type': 'text/plain' });
    response.end('not here');
  } else if (url.pathname === '/cut-short') {
    response.writeHead(200, { 'content-length': 1000000 });
    response.write(pkg.subarray(0, 300000), () => response.socket.destroy());
  } else if (url.pathname === '/echo') {
    // What the request carried, and a header whose bytes are UTF-8 (node sends a header text as
    // UTF-8).
    const seen = [['x-seen-path', request.url]];
    if (request.headers.accept) seen.push(['x-seen-accept', request.headers.accept]);
    if (request.headers['user-agent']) seen.push(['x-seen-user-agent', request.headers['user-agent']]);
    response.writeHead(200, [...seen, ['X-Mixed-Case', '  spaced value  '],
      ['x-utf8', 'caf\u00e9'], ['content-length', 2]]);
    response.end('ok');
  } else {
    response.writeHead(500);
    response.end();
  }
}

// A proxy for plain requests and CONNECT tunnels; `refuse` answers every CONNECT with 403. A
// plain request may name its target in the request line or, as Wine's WinHTTP sends it, only
// in its host header.
function proxy({ refuse = false } = {}) {
  const server = http.createServer((request, response) => {
    const target = new URL(request.url, `http://${request.headers.host}`);
    server.plain.push(target.href);
    const forwarded = http.request({ host: target.hostname, port: target.port, path: target.pathname + target.search,
      headers: request.headers }, (answer) => {
      response.writeHead(answer.statusCode, answer.headers);
      answer.pipe(response);
    });
    forwarded.on('error', () => response.writeHead(502).end());
    forwarded.end();
  });
  server.plain = [];
  server.tunnels = 0;
  server.on('connect', (request, socket, head) => {
    if (refuse) {
      socket.end('HTTP/1.1 403 Forbidden\r\ncontent-length: 0\r\n\r\n');
      return;
    }
    server.tunnels++;
    const [host, port] = request.url.split(':');
    const upstream = net.connect(Number(port), host, () => {
      socket.write('HTTP/1.1 200 Connection established\r\n\r\n');
      upstream.write(head);
      upstream.pipe(socket);
      socket.pipe(upstream);
    });
    upstream.on('error', () => socket.destroy());
    socket.on('error', () => upstream.destroy());
  });
  return server;
}

// On loopback only; https is asked for at "localhost", which Wine's WinHTTP reaches there.
const listen = (server) => new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
const portOf = (server) => server.address().port;

let certs, plain, secure, selfSigned, otherHost, tunnel, refusing, closedPort;
before(async () => {
  certs = certificates();
  plain = await listen(http.createServer(routes));
  secure = await listen(https.createServer(certs.good, routes));
  selfSigned = await listen(https.createServer(certs.self, routes));
  otherHost = await listen(https.createServer(certs.other, routes));
  tunnel = await listen(proxy());
  refusing = await listen(proxy({ refuse: true }));
  const unused = await listen(net.createServer());
  closedPort = portOf(unused);
  await new Promise((resolve) => unused.close(resolve));
});
after(() => {
  for (const server of [plain, secure, selfSigned, otherHost, tunnel, refusing]) server?.close();
  rmSync(dir, { recursive: true, force: true });
});

const at = (server, path, scheme = 'http') =>
  `${scheme}://${scheme === 'https' ? 'localhost' : '127.0.0.1'}:${portOf(server)}${path}`;

function downloaded(lines) {
  const chunks = lines.filter((line) => line.startsWith('chunk ')).map((line) => line.split(' '));
  const done = lines.find((line) => line.startsWith('downloaded ') || line.startsWith('error '));
  return { chunks, done };
}

test('a package with a content-length arrives whole, every chunk reported with the total', async () => {
  const { chunks, done } = downloaded(await run('download', at(plain, '/package')));
  assert.equal(done, `downloaded ${pkg.length} ${fnv(pkg)}`);
  assert.ok(chunks.length > 1);
  assert.ok(chunks.every(([, , total]) => total === String(pkg.length)));
  assert.equal(chunks.reduce((sum, [, length]) => sum + Number(length), 0), pkg.length);
});

test('a chunked package arrives whole, its chunks reported without a total', async () => {
  const { chunks, done } = downloaded(await run('download', at(plain, '/chunked')));
  assert.equal(done, `downloaded ${pkg.length} ${fnv(pkg)}`);
  assert.ok(chunks.every(([, , total]) => total === 'null'));
});

test('a failure status, too many redirects and a broken body give the client texts', async () => {
  const cases = [
    ['/missing', 'error Network error: Download request failed with status: 404 Not Found'],
    ['/hop/4', `downloaded ${pkg.length} ${fnv(pkg)}`],
    ['/hop/5', `error Host API error: error sending request for url (${at(plain, '/hop/0')}): more than 5 redirects`],
  ];
  for (const [path, expected] of cases) {
    assert.equal(downloaded(await run('download', at(plain, path))).done, expected, path);
  }
  // Only a body with a content-length: Wine's WinHTTP takes a chunked body whose connection
  // drops as complete.
  const { chunks, done } = downloaded(await run('download', at(plain, '/cut-short')));
  assert.match(done, /^error Host API error: error reading the response body: /);
  assert.ok(chunks.length > 0);
  const refused = downloaded(await run('download', `http://127.0.0.1:${closedPort}/package`)).done;
  assert.match(refused, new RegExp(`^error Host API error: error sending request for url \\(http://127\\.0\\.0\\.1:${closedPort}/package\\): .+ \\(os error \\d+\\)$`));
});

test('headers go out as given and the head comes back as the server sent it', async () => {
  const headers = ['--header', 'accept: application/octet-stream', '--header', 'user-agent: host/updater'];
  const got = await run('get', at(plain, '/echo?q=1#fragment'), headers);
  assert.equal(got[0], 'status 200');
  for (const line of ['header x-seen-accept: application/octet-stream', 'header x-seen-user-agent: host/updater',
    'header x-seen-path: /echo?q=1', 'header x-mixed-case: spaced value', 'header x-utf8: caf\u00e9']) {
    assert.ok(got.includes(line), `${line} in\n${got.join('\n')}`);
  }
  const bare = await run('get', at(plain, '/echo'));
  assert.ok(!bare.some((line) => line.startsWith('header x-seen-user-agent:')), bare.join('\n'));
});

test('only a certificate from a trusted issuer for the host is accepted', async () => {
  const cases = [
    [secure, true],
    [selfSigned, false],
    [otherHost, false],
  ];
  for (const [server, accepted] of cases) {
    const { done } = downloaded(await run('download', at(server, '/package', 'https'), certs.trust));
    if (accepted) assert.equal(done, `downloaded ${pkg.length} ${fnv(pkg)}`);
    else assert.match(done, /^error Host API error: error sending request for url \(https:/);
  }
});

test('behind a proxy the server answers, through a tunnel for https', async () => {
  const through = (server) => ['--proxy', `127.0.0.1:${portOf(server)}`, ...certs.trust];
  assert.equal(downloaded(await run('download', at(plain, '/package'), through(tunnel))).done,
    `downloaded ${pkg.length} ${fnv(pkg)}`);
  assert.ok(tunnel.plain.includes(at(plain, '/package')));

  assert.equal(downloaded(await run('download', at(secure, '/package', 'https'), through(tunnel))).done,
    `downloaded ${pkg.length} ${fnv(pkg)}`);
  assert.equal(downloaded(await run('download', at(secure, '/missing', 'https'), through(tunnel))).done,
    'error Network error: Download request failed with status: 404 Not Found');
  assert.ok(tunnel.tunnels > 0);

  // A tunnel the proxy refuses is a request that failed, never the proxy's status as the server's.
  assert.match(downloaded(await run('download', at(secure, '/package', 'https'), through(refusing))).done,
    /^error Host API error: error sending request for url/);
});
