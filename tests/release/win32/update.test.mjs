// One release from end to end: the next version of the shell is packaged by scripts/package-windows
// and signed with a certificate of the test, signed and released by scripts/release, and served by a
// release server on loopback; the Windows updater of this version (the shell's own update flow in a
// Windows program under Wine) checks, downloads through WinHTTP, verifies and installs it through
// its NSIS installer over the installed version, which restarts the shell. A tampered package is
// refused and installs nothing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync, spawn } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { createServer } from 'node:http';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const session = process.env.TARVUNO_WINE_SESSION;
const state = process.env.TARVUNO_WINE_STATE;
const source = process.env.TARVUNO_SOURCE_DIR;
const build = process.env.TARVUNO_BUILD_DIR;
const nextBuild = process.env.TARVUNO_NEXT_BUILD_DIR;
const nextVersion = process.env.TARVUNO_NEXT_VERSION;
const secretKey = process.env.TARVUNO_TEST_SECRET_KEY_FILE;
const probe = process.env.RELEASE_PROBE;
const shell = process.env.TARVUNO_SHELL;
const version = readFileSync(join(build, 'packaging.env'), 'utf8').match(/^version=(.*)$/m)[1];

const dir = mkdtempSync(join(tmpdir(), 'update-test-'));
const windowsPath = (path) => `Z:${path.replaceAll('/', '\\')}`;
const unixPath = (path) => join(state, 'prefix', `drive_${path[0].toLowerCase()}`, ...path.slice(3).split('\\'));
const folder = `C:\\TarvunoUpdateTest-${randomUUID()}`;

function runInWine(args, timeout = 180000) {
  return new Promise((resolve, reject) => {
    execFile(session, ['run', state, ...args], { timeout, maxBuffer: 64 << 20 }, (error, stdout, stderr) => {
      if (error && typeof error.code !== 'number') reject(new Error(`${args[0]} failed: ${error.message}\n${stderr}`));
      else resolve({ code: error ? error.code : 0, stdout });
    });
  });
}

async function until(what, check, timeout = 90000) {
  for (const started = Date.now(); Date.now() - started < timeout;) {
    const value = await check();
    if (value) return value;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  throw new Error(`no ${what} within ${timeout} ms`);
}

function packageWindows(buildDir, out) {
  const files = execFileSync(join(source, 'scripts', 'package-windows'), ['--build', buildDir, '--out', out,
    '--backend', process.env.BACKEND_STAND_IN, '--cert', join(dir, 'signing.crt'), '--key', join(dir, 'signing.key'),
    '--ca', join(dir, 'signing.crt')], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] }).trim().split('\n');
  return files.find((file) => file.endsWith('-setup.exe'));
}

// The release server: the release document and the package, as the test sets them.
const served = { document: null, package: null, requests: [] };
const server = createServer((request, response) => {
  served.requests.push(request.url);
  if (request.url.startsWith('/release?')) {
    response.writeHead(200, { 'content-type': 'application/json' });
    response.end(served.document);
  } else if (request.url === '/packages/update-setup.exe') {
    response.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': served.package.length });
    response.end(served.package);
  } else {
    response.writeHead(404);
    response.end();
  }
});

let first, handoffs = '', environment, release, releasedPackage;
before(async () => {
  if (!secretKey) return;
  execFileSync(process.env.OPENSSL || 'openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', join(dir, 'signing.key'),
    '-out', join(dir, 'signing.crt'), '-days', '2', '-subj', '/CN=Tarvuno test signing',
    '-addext', 'extendedKeyUsage=codeSigning', '-addext', 'keyUsage=digitalSignature'], { stdio: 'ignore' });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;

  // This version installed, and the next one packaged and released.
  const installed = packageWindows(build, join(dir, 'installed'));
  const next = packageWindows(nextBuild, join(dir, 'next'));
  const out = join(dir, 'release');
  const said = execFileSync(join(source, 'scripts', 'release'), ['--package', next, '--secret-key', secretKey,
    '--url', `${origin}/packages/update-setup.exe`, '--current', version, '--build', nextBuild, '--out', out,
    '--notes', 'Faster invoices'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  assert.match(said, new RegExp(`release-platforms\\.json: version ${nextVersion.replaceAll('.', '\\.')} \\(newer than`));
  release = {
    single: readFileSync(join(out, 'release.json'), 'utf8'),
    multi: readFileSync(join(out, 'release-platforms.json'), 'utf8'),
    endpoint: `${origin}/release?target={{target}}&arch={{arch}}&version={{current_version}}`,
  };
  releasedPackage = readFileSync(next);

  // A first shell of this build, to which the shell the installer starts hands its arguments.
  first = spawn(session, ['run', state, shell], { stdio: ['ignore', 'pipe', 'ignore'] });
  first.stdout.on('data', (chunk) => { handoffs += chunk; });
  assert.equal((await runInWine([probe, 'wait-for-shell'])).stdout.trim(), 'shell ready');

  assert.equal((await runInWine([windowsPath(installed), '/S', `/D=${folder}`])).code, 0);
  const set = (await runInWine(['cmd', '/c', 'set'])).stdout;
  environment = Object.fromEntries(set.split(/\r?\n/).filter((line) => line.includes('='))
    .map((line) => [line.slice(0, line.indexOf('=')).toUpperCase(), line.slice(line.indexOf('=') + 1)]));
});
after(async () => {
  server.close();
  if (existsSync(unixPath(`${folder}\\uninstall.exe`))) await runInWine([`${folder}\\uninstall.exe`, '/S']);
  if (first && first.exitCode === null) {
    const ended = new Promise((resolve) => first.once('exit', resolve));
    first.kill();
    await ended;
  }
  rmSync(dir, { recursive: true, force: true });
});

const installedVersion = async () => (await runInWine([probe, 'version', `${folder}\\tarvuno-shell.exe`])).stdout.trim().split(/\r?\n/);
const events = (stdout) => stdout.split(/\r?\n/).filter((line) => line.startsWith('event ')).map((line) => {
  const [, name, payload] = line.match(/^event (\S+) (.*)$/);
  return { name, payload: JSON.parse(payload) };
});
const temporaryEntries = () => new Set(readdirSync(unixPath(environment.TEMP)).filter((name) => name.startsWith('.tmp')));

test('a tampered package is refused, and nothing is written or installed', { skip: !secretKey && 'this build has a vendor key' }, async () => {
  assert.deepEqual(await installedVersion(), ['Tarvuno', version, version]);
  served.document = release.single;
  served.package = Buffer.from(releasedPackage);
  served.package[served.package.length >> 1] ^= 0x20;
  const before = temporaryEntries();

  const { code, stdout } = await runInWine([probe, 'update', release.endpoint, '--flag']);
  assert.equal(code, 1, stdout);
  assert.match(stdout, /^ask A new version of Tarvuno is available! $/m);
  const statuses = events(stdout).filter((event) => event.name === 'host://update-status').map((event) => event.payload);
  assert.deepEqual(statuses, [{ status: 'DOWNLOADED', error: null }, { status: 'ERROR', error: 'Verify signature error: InvalidSignature' }]);
  assert.deepEqual(temporaryEntries(), before);
  assert.deepEqual(await installedVersion(), ['Tarvuno', version, version]);
});

test('the released package replaces the installed version and the shell starts again', { skip: !secretKey && 'this build has a vendor key' }, async () => {
  served.document = release.multi;
  served.package = releasedPackage;
  served.requests = [];
  const at = handoffs.length;

  const { code, stdout } = await runInWine([probe, 'update', release.endpoint, '--flag', 'plain']);
  assert.deepEqual({ code, stdout: stdout.split(/\r?\n/).filter((line) => !line.startsWith('event host://update-download-progress')) },
    { code: 0, stdout: ['ask A new version of Tarvuno is available! ', 'event host://update-status {"status":"DOWNLOADED","error":null}', ''] });
  const progress = events(stdout).filter((event) => event.name === 'host://update-download-progress');
  assert.equal(progress.reduce((sum, event) => sum + event.payload.chunkLength, 0), releasedPackage.length);
  assert.ok(progress.every((event) => event.payload.contentLength === releasedPackage.length));
  assert.deepEqual(served.requests, [`/release?target=windows&arch=x86_64&version=${version}`, '/packages/update-setup.exe']);

  // The installer runs on after the updater has ended; it starts the installed shell at the end.
  const handoff = await until('the shell started by the installer',
    () => handoffs.slice(at).split(/\r?\n/).find((line) => line.startsWith('Tarvuno, [')));
  assert.equal(handoff, `Tarvuno, [${JSON.stringify(`${folder}\\tarvuno-shell.exe`)}, "--flag", "plain"], ${folder}`);
  assert.deepEqual(await installedVersion(), ['Tarvuno', nextVersion, nextVersion]);
});
