// The Windows packages of scripts/package-windows: signed with a certificate the test makes, the
// portable ZIP read back, and the NSIS installer and the MSI installed under Wine with the options
// the shell's updater passes them. A first shell of the build runs beside them, so that a shell
// the installers start hands its command line over to it and the test reads it there.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { runInWine, signingCertificate, startFirstShell, unixPath, until, wineEnvironment, windowsPath } from './wine_session.mjs';

const source = process.env.TARVUNO_SOURCE_DIR;
const build = process.env.TARVUNO_BUILD_DIR;
const probe = process.env.RELEASE_PROBE;
const osslsigncode = process.env.OSSLSIGNCODE || 'osslsigncode';
const version = readFileSync(join(build, 'packaging.env'), 'utf8').match(/^version=(.*)$/m)[1];

const dir = mkdtempSync(join(tmpdir(), 'packages-test-'));

const packages = {};
let environment, unsignedRun, first, certificate;
before(async () => {
  certificate = signingCertificate(dir);
  mkdirSync(join(dir, 'resources', 'bin', 'chrome-win'), { recursive: true });
  writeFileSync(join(dir, 'resources', 'Buku Panduan Tarvuno.pdf'), 'manual\n');
  writeFileSync(join(dir, 'resources', 'bin', 'chrome-win', 'runtime.txt'), 'runtime\n');
  const common = ['--build', build, '--backend', process.env.BACKEND_STAND_IN, '--resources', join(dir, 'resources')];
  const signedOut = execFileSync(join(source, 'scripts', 'package-windows'), [...common, '--out', join(dir, 'signed'),
    '--cert', certificate.cert, '--key', certificate.key, '--ca', certificate.cert],
  { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  for (const file of signedOut.trim().split('\n')) packages[file.match(/(zip|exe|msi)$/)[1]] = file;
  unsignedRun = spawnSync(join(source, 'scripts', 'package-windows'), [...common, '--out', join(dir, 'unsigned')], { encoding: 'utf8' });

  first = await startFirstShell(process.env.TARVUNO_SHELL, probe);
  environment = await wineEnvironment();
});
after(async () => {
  if (first) await first.stop();
  rmSync(dir, { recursive: true, force: true });
});

const signatureOf = (file) => spawnSync(osslsigncode, ['verify', '-CAfile', certificate.cert, '-in', file], { encoding: 'utf8' });

test('the packages and the executables in them carry Authenticode signatures that verify', () => {
  assert.deepEqual(Object.keys(packages).sort(), ['exe', 'msi', 'zip']);
  assert.match(packages.zip, new RegExp(`/Tarvuno_${version}_x64-portable\\.zip$`));
  assert.match(packages.exe, new RegExp(`/Tarvuno_${version}_x64-setup\\.exe$`));
  assert.match(packages.msi, new RegExp(`/Tarvuno_${version}_x64\\.msi$`));
  const unpacked = join(dir, 'portable');
  mkdirSync(unpacked);
  execFileSync('cmake', ['-E', 'tar', 'xf', packages.zip], { cwd: unpacked });
  for (const file of [packages.exe, packages.msi, join(unpacked, 'tarvuno-shell.exe')]) {
    const result = signatureOf(file);
    assert.equal(result.status, 0, `${file}: ${result.stdout}${result.stderr}`);
    assert.match(result.stdout, /Signature verification: ok/);
    assert.match(result.stdout, /Tarvuno test signing/);
  }
  // What the portable ZIP holds: the shell, the backend beside it as the shell expects it, its
  // resources, and nothing of the installers.
  const listing = execFileSync('cmake', ['-E', 'tar', 'tf', packages.zip], { encoding: 'utf8' }).trim().split('\n').sort();
  assert.deepEqual(listing, ['Buku Panduan Tarvuno.pdf', 'bin/', 'bin/chrome-win/', 'bin/chrome-win/runtime.txt',
    'tarvuno-shell.exe', 'tarvuno.exe']);
  assert.deepEqual(readFileSync(join(unpacked, 'tarvuno.exe')), readFileSync(process.env.BACKEND_STAND_IN));
});

test('without a certificate the packages say that they are unsigned', () => {
  assert.equal(unsignedRun.status, 0, unsignedRun.stderr);
  assert.match(unsignedRun.stderr.replace(/\s+/g, ' '), /UNSIGNED: no --cert and --key were given.* These packages are not a release/);
  const files = unsignedRun.stdout.trim().split('\n');
  assert.deepEqual(files.map((file) => file.slice(file.lastIndexOf('/') + 1)), [
    `Tarvuno_${version}_x64-portable-unsigned.zip`, `Tarvuno_${version}_x64-setup-unsigned.exe`, `Tarvuno_${version}_x64-unsigned.msi`]);
  for (const file of files.slice(1)) assert.notEqual(signatureOf(file).status, 0, file);
  // And scripts/release will not publish one of them.
  const secretKey = readFileSync(join(build, 'packaging.env'), 'utf8').match(/^test_secret_key=(.*)$/m)[1];
  const released = spawnSync(join(source, 'scripts', 'release'), ['--package', files[1], '--secret-key', secretKey,
    '--url', 'https://example.test/p.exe', '--current', '0.0.1', '--build', build], { encoding: 'utf8' });
  assert.equal(released.status, 1);
  assert.match(released.stderr, /has no Authenticode signature/);
});

test('the NSIS installer installs, updates with the updater\'s options and uninstalls what it installed', async () => {
  const folder = `C:\\TarvunoPackagesTest-${randomUUID()}`;
  const installed = (name) => unixPath(`${folder}\\${name}`);
  const startMenu = unixPath(`${environment.APPDATA}\\Microsoft\\Windows\\Start Menu\\Programs\\Tarvuno.lnk`);

  // A quiet first installation into a folder of the test.
  assert.equal((await runInWine([windowsPath(packages.exe), '/S', `/D=${folder}`])).code, 0);
  for (const name of ['tarvuno-shell.exe', 'tarvuno.exe', 'Buku Panduan Tarvuno.pdf', 'bin\\chrome-win\\runtime.txt', 'uninstall.exe']) {
    assert.ok(existsSync(installed(name)), name);
  }
  assert.equal(signatureOf(installed('uninstall.exe')).status, 0, 'the uninstaller is signed');
  const shown = await runInWine([probe, 'version', `${folder}\\tarvuno-shell.exe`]);
  assert.deepEqual(shown.stdout.trim().split(/\r?\n/), ['Tarvuno', version, version]);
  assert.ok(existsSync(startMenu), 'Start-menu shortcut');

  // An update as the updater starts it: passive, into the installed folder without asking, no
  // shortcuts, and the shell started again with the arguments after /ARGS.
  rmSync(startMenu);
  writeFileSync(installed('tarvuno-shell.exe'), 'the older shell');
  const { line: handoff } = await first.handoffAfter(() => runInWine([windowsPath(packages.exe), '/P', '/R', '/NS', '/UPDATE', '/ARGS', '--flag', 'plain']),
    'shell started by the installer');
  assert.equal(handoff, `Tarvuno, [${JSON.stringify(`${folder}\\tarvuno-shell.exe`)}, "--flag", "plain"], ${folder}`);
  assert.equal(signatureOf(installed('tarvuno-shell.exe')).status, 0, 'the older shell was not replaced');
  assert.equal(existsSync(startMenu), false, '/NS made a shortcut');

  // The uninstaller takes what it installed and leaves what else is in the folder.
  writeFileSync(installed('notes.txt'), 'mine\n');
  assert.equal((await runInWine([`${folder}\\uninstall.exe`, '/S'])).code, 0);
  await until('uninstallation', () => !existsSync(installed('tarvuno-shell.exe')) && !existsSync(installed('bin')));
  assert.equal(readFileSync(installed('notes.txt'), 'utf8'), 'mine\n');
  rmSync(installed(''), { recursive: true, force: true });
});

test('the MSI is installed by msiexec and starts the shell with LAUNCHAPPARGS when AUTOLAUNCHAPP is set', async () => {
  const folder = `${environment.LOCALAPPDATA}\\Programs\\Tarvuno`;
  const { line: handoff } = await first.handoffAfter(() => runInWine(['msiexec', '/i', windowsPath(packages.msi), '/passive', '/promptrestart',
    'AUTOLAUNCHAPP=True', 'LAUNCHAPPARGS=--verbose -mode=fast']), 'shell started by msiexec');
  assert.match(handoff, new RegExp(`^Tarvuno, \\[${JSON.stringify(`${folder}\\tarvuno-shell.exe`).replaceAll('\\', '\\\\')}, "--verbose", "-mode=fast"\\], `));
  for (const name of ['tarvuno-shell.exe', 'tarvuno.exe', 'Buku Panduan Tarvuno.pdf', 'bin\\chrome-win\\runtime.txt']) {
    assert.ok(existsSync(unixPath(`${folder}\\${name}`)), name);
  }
  assert.equal((await runInWine(['msiexec', '/x', windowsPath(packages.msi), '/quiet'])).code, 0);
  assert.equal(existsSync(unixPath(`${folder}\\tarvuno-shell.exe`)), false);
});
