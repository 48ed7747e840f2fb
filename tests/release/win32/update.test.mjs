// One release from end to end: the next version of the shell is packaged by scripts/package-windows
// and signed with a certificate of the test, signed and released by scripts/release, and served by a
// release server on loopback; the Windows updater of this version (the shell's own update flow in a
// Windows program under Wine) checks, downloads through WinHTTP, verifies and installs it through
// its NSIS installer over the installed version, which restarts the shell. A tampered package is
// refused and installs nothing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { createServer } from 'node:http';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { runInWine, signingCertificate, startFirstShell, unixPath, until, wineEnvironment, windowsPath } from './wine_session.mjs';

const source = process.env.TARVUNO_SOURCE_DIR;
const build = process.env.TARVUNO_BUILD_DIR;
const nextBuild = process.env.TARVUNO_NEXT_BUILD_DIR;
const nextVersion = process.env.TARVUNO_NEXT_VERSION;
const secretKey = process.env.TARVUNO_TEST_SECRET_KEY_FILE;
const probe = process.env.RELEASE_PROBE;
const version = readFileSync(join(build, 'packaging.env'), 'utf8').match(/^version=(.*)$/m)[1];

const dir = mkdtempSync(join(tmpdir(), 'update-test-'));
const folder = `C:\\TarvunoUpdateTest-${randomUUID()}`;

function packageWindows(buildDir, out, certificate) {
  const files = execFileSync(join(source, 'scripts', 'package-windows'), ['--build', buildDir, '--out', out,
    '--backend', process.env.BACKEND_STAND_IN, '--cert', certificate.cert, '--key', certificate.key,
    '--ca', certificate.cert], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] }).trim().split('\n');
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

let first, environment, release, releasedPackage;
before(async () => {
  if (!secretKey) return;
  const certificate = signingCertificate(dir);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;

  // This version installed, and the next one packaged and released.
  const installed = packageWindows(build, join(dir, 'installed'), certificate);
  const next = packageWindows(nextBuild, join(dir, 'next'), certificate);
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
  first = await startFirstShell(process.env.TARVUNO_SHELL, probe);
  assert.equal((await runInWine([windowsPath(installed), '/S', `/D=${folder}`])).code, 0);
  environment = await wineEnvironment();
});
after(async () => {
  server.close();
  if (existsSync(unixPath(`${folder}\\uninstall.exe`))) await runInWine([`${folder}\\uninstall.exe`, '/S']);
  if (first) await first.stop();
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
  const { line: handoff, stdout } = await first.handoffAfter(() => runInWine([probe, 'update', release.endpoint, '--flag', 'plain']),
    'the shell that the installer starts when it has replaced the installed one');
  assert.deepEqual(stdout.split(/\r?\n/).filter((line) => !line.startsWith('event host://update-download-progress')),
    ['ask A new version of Tarvuno is available! ', 'event host://update-status {"status":"DOWNLOADED","error":null}', '']);
  const progress = events(stdout).filter((event) => event.name === 'host://update-download-progress');
  assert.equal(progress.reduce((sum, event) => sum + event.payload.chunkLength, 0), releasedPackage.length);
  assert.ok(progress.every((event) => event.payload.contentLength === releasedPackage.length));
  assert.deepEqual(served.requests, [`/release?target=windows&arch=x86_64&version=${version}`, '/packages/update-setup.exe']);
  assert.equal(handoff, `Tarvuno, [${JSON.stringify(`${folder}\\tarvuno-shell.exe`)}, "--flag", "plain"], ${folder}`);
  assert.deepEqual(await installedVersion(), ['Tarvuno', nextVersion, nextVersion]);
});
