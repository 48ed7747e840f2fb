// The updater's installation path on Windows, in a real Windows program under Wine: NSIS
// installers that makensis builds here, bare and inside a ZIP, and an MSI package that wixl
// builds here, which Wine's msiexec installs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync, spawn } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { crc32, deflateRawSync } from 'node:zlib';

const session = process.env.TARVUNO_WINE_SESSION;
const state = process.env.TARVUNO_WINE_STATE;
const probe = process.env.INSTALL_PROBE;
const makensis = process.env.MAKENSIS || 'makensis';
const wixl = process.env.WIXL || 'wixl';

const dir = mkdtempSync(join(tmpdir(), 'install-test-'));
const windowsPath = (path) => `Z:${path.replaceAll('/', '\\')}`;
const unixPath = (path) => join(state, 'prefix', `drive_${path[0].toLowerCase()}`, ...path.slice(3).split('\\'));

function runInWine(args, timeout = 60000) {
  return new Promise((resolve, reject) => {
    execFile(session, ['run', state, ...args], { timeout }, (error, stdout, stderr) => {
      if (error && typeof error.code !== 'number') reject(new Error(`${args[0]} failed: ${error.message}\n${stderr}`));
      else resolve({ code: error ? error.code : 0, stdout });
    });
  });
}

async function until(what, check, timeout = 30000) {
  for (const started = Date.now(); Date.now() - started < timeout;) {
    const value = await check();
    if (value) return value;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`no ${what} within ${timeout} ms`);
}

// A ZIP archive: [name, content, method, declared] entries in order, the method 'stored' (the
// default) or 'deflated'; `declared`, when given, is the size the entry declares in place of its
// content's.
function zip(entries) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const [name, content, method = 'stored', declared] of entries) {
    const nameBytes = Buffer.from(name, 'utf8');
    const data = Buffer.from(content);
    const packed = method === 'deflated' ? deflateRawSync(data) : data;
    const fields = (header) => {
      header.writeUInt16LE(20, 0); // version needed
      header.writeUInt16LE(0x800, 2); // UTF-8 name
      header.writeUInt16LE(method === 'deflated' ? 8 : 0, 4);
      header.writeUInt32LE(0, 6); // time and date
      header.writeUInt32LE(crc32(data), 10);
      header.writeUInt32LE(packed.length, 14);
      header.writeUInt32LE(declared ?? data.length, 18);
      header.writeUInt16LE(nameBytes.length, 22);
      header.writeUInt16LE(0, 24); // extra field
      return header;
    };
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    fields(local.subarray(4));
    locals.push(local, nameBytes, packed);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4); // version made by
    fields(central.subarray(6));
    central.writeUInt32LE(offset, 42);
    centrals.push(central, nameBytes);
    offset += 30 + nameBytes.length + packed.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

// An NSIS installer that writes its command line to `record` (whole, through a rename) and exits.
const record = join(dir, 'command-line.txt');
function nsisInstaller() {
  const script = join(dir, 'recorder.nsi');
  writeFileSync(script, [
    'Unicode true', 'Target amd64-unicode', 'SilentInstall silent', 'RequestExecutionLevel user',
    `OutFile "${join(dir, 'recorder.exe')}"`, 'Name "recorder"', 'Section',
    `  FileOpen $0 "${windowsPath(record)}.part" w`, '  FileWrite $0 "$CMDLINE"', '  FileClose $0',
    `  Rename "${windowsPath(record)}.part" "${windowsPath(record)}"`, 'SectionEnd', ''].join('\n'));
  execFileSync(makensis, ['-V1', script], { stdio: ['ignore', 'ignore', 'pipe'] });
  return readFileSync(join(dir, 'recorder.exe'));
}

// An MSI package of its own product, a file and registry values with the properties msiexec was
// given; a product and a key that no earlier run of the test used.
const run = randomUUID();
const registryKey = `Software\\TarvunoInstallProbe\\${run}`;
function msiPackage() {
  writeFileSync(join(dir, 'installed.txt'), 'installed\n');
  const values = [['LaunchArgs', 'LAUNCHAPPARGS'], ['AutoLaunch', 'AUTOLAUNCHAPP'], ['Extra', 'EXTRA'],
    ['Database', 'OriginalDatabase']].map(([name, property]) =>
    `<RegistryValue Root="HKCU" Key="${registryKey}" Name="${name}" Type="string" Value="[${property}]"${name === 'LaunchArgs' ? ' KeyPath="yes"' : ''}/>`);
  const source = join(dir, 'package.wxs');
  writeFileSync(source, `<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="${randomUUID()}" Name="Install Probe" Language="1033" Version="1.0.0" Manufacturer="Tarvuno tests" UpgradeCode="${randomUUID()}">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perUser"/>
    <Media Id="1" Cabinet="package.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="LocalAppDataFolder">
        <Directory Id="INSTALLDIR" Name="InstallProbe-${run}">
          <Component Id="Main" Guid="${randomUUID()}">
            <File Id="Installed" Name="installed.txt" Source="installed.txt"/>
            ${values.join('\n            ')}
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="All" Level="1"><ComponentRef Id="Main"/></Feature>
  </Product>
</Wix>
`);
  execFileSync(wixl, ['-o', join(dir, 'package.msi'), source], { cwd: dir, stdio: ['ignore', 'ignore', 'pipe'] });
  return readFileSync(join(dir, 'package.msi'));
}

let nsis, msi, desktop, environment;
before(async () => {
  nsis = nsisInstaller();
  msi = msiPackage();
  desktop = spawn(session, ['run', state, probe, 'desktop'], { stdio: ['pipe', 'pipe', 'ignore'] });
  let said = '';
  desktop.stdout.on('data', (chunk) => { said += chunk; });
  await until('desktop', () => said.includes('desktop ready'), 40000);
  const set = (await runInWine(['cmd', '/c', 'set'])).stdout;
  environment = Object.fromEntries(set.split(/\r?\n/).filter((line) => line.includes('='))
    .map((line) => [line.slice(0, line.indexOf('=')).toUpperCase(), line.slice(line.indexOf('=') + 1)]));
});
after(async () => {
  if (desktop && desktop.exitCode === null) {
    const ended = new Promise((resolve) => desktop.once('exit', resolve));
    desktop.stdin.end();
    const timer = setTimeout(() => desktop.kill(), 10000);
    await ended;
    clearTimeout(timer);
  }
  rmSync(dir, { recursive: true, force: true });
});

// The probe started on a package written here; it ends with 0 and says nothing when an installer
// has started.
async function install(name, bytes, mode, task, installerArgs, shellArgs) {
  const path = join(dir, name);
  writeFileSync(path, bytes);
  const options = installerArgs.flatMap((arg) => ['--installer-arg', arg]);
  return runInWine([probe, windowsPath(path), mode, task, ...options, '--', ...shellArgs]);
}

const extractionDirectory = /^C:\\.+\\\.tmp[A-Za-z0-9]{6}$/;

test('an NSIS installer starts from the package or its ZIP with the arguments of the install mode', async () => {
  const shellArgs = ['--flag', '-config=a b', 'plain'];
  const cases = [
    ['bare, passive', 'package.exe', nsis, 'passive', '/P /R /NS', '.tmp.exe'],
    ['ZIP, deflated, quiet', 'package.zip', zip([['notes.txt', 'read me', 'deflated'], ['setup.exe', nsis, 'deflated']]),
      'quiet', '/S /R /NS', 'setup.exe'],
    ['ZIP in a folder, stored, basic UI', 'package.zip', zip([['docs/', ''], ['docs/a.txt', 'a'], ['app.exe', nsis]]),
      'basic', '', 'app.exe'],
  ];
  for (const [what, name, bytes, mode, options, installer] of cases) {
    rmSync(record, { force: true });
    const started = await install(name, bytes, mode, 'no-task', ['/EXTRA'], shellArgs);
    assert.deepEqual(started, { code: 0, stdout: '' }, what);
    const commandLine = await until(`command line of the ${what} installer`,
      () => existsSync(record) && readFileSync(record, 'utf8'));
    const [, program, parameters] = commandLine.match(/^"([^"]+)" (.*)$/);
    const folder = program.slice(0, program.lastIndexOf('\\'));
    assert.match(folder, extractionDirectory, what);
    assert.equal(program.slice(folder.length + 1), installer, what);
    const expected = [options, '/UPDATE /ARGS --flag -config=a b plain /EXTRA'].filter((part) => part).join(' ');
    assert.equal(parameters.trimEnd(), expected, what);
  }
});

test('a ZIP over the extraction limits starts no installer and says why', async () => {
  const crowded = Array.from({ length: 10_000 }, (_, i) => [`${i}.txt`, 'x']).concat([['setup.exe', nsis]]);
  const cases = [
    ['too many entries', zip(crowded),
      'error Host API error: the update archive holds 10001 entries, more than the 10000 it may hold'],
    ['an entry larger than it declares', zip([['setup.exe', nsis, 'stored', 2]]),
      'error Host API error: the update archive\'s entry setup.exe unpacks to more than the 2 bytes it declares'],
  ];
  for (const [what, bytes, error] of cases) {
    rmSync(record, { force: true });
    const { code, stdout } = await install('package.zip', bytes, 'passive', 'no-task', [], []);
    assert.equal(code, 1, what);
    assert.equal(stdout.trim(), error, what);
    assert.equal(existsSync(record), false, what);
  }
});

test('an MSI package is installed by msiexec with the properties of the update', async () => {
  const started = await install('package.msi', msi, 'passive', 'no-task', ['EXTRA=given'], ['--verbose', '-mode=fast']);
  assert.deepEqual(started, { code: 0, stdout: '' });
  const values = await until('installed registry values', async () => {
    const query = await runInWine(['reg', 'query', `HKCU\\${registryKey}`]);
    const lines = query.stdout.split(/\r?\n/).map((line) => line.trim().split(/\s+REG_SZ\s+/));
    const found = Object.fromEntries(lines.filter((parts) => parts.length === 2));
    return query.code === 0 && found.Database ? found : null;
  });
  // Wine's msiexec gives LAUNCHAPPARGS without the quotes it was passed in.
  assert.deepEqual({ ...values, Database: undefined },
    { LaunchArgs: '--verbose -mode=fast', AutoLaunch: 'True', Extra: 'given', Database: undefined });
  const folder = values.Database.slice(0, values.Database.lastIndexOf('\\'));
  assert.match(folder, extractionDirectory);
  assert.equal(values.Database.slice(folder.length + 1), '.tmp.msi');
  const installed = unixPath(`${environment.LOCALAPPDATA}\\InstallProbe-${run}\\installed.txt`);
  assert.equal(readFileSync(installed, 'utf8'), 'installed\n');
});

// The system's schtasks decides the path: a task that it finds is run on the moved MSI, and
// without one the MSI stays where it is for msiexec. (Wine's schtasks answers every query with 0.)
test('with the elevated task the MSI goes to the place of the task only when schtasks finds it', async () => {
  const taskName = 'Update install_probe - Skip UAC';
  const schtasks = `${environment.SYSTEMROOT}\\System32\\schtasks.exe`;
  const found = (await runInWine([schtasks, '/QUERY', '/TN', taskName])).code === 0;
  const temporary = unixPath(environment.TEMP);
  const moved = join(temporary, 'install_probe.msi');
  rmSync(moved, { force: true });
  const before = new Set(readdirSync(temporary));

  const started = await install('package.msi', msi, 'passive', 'task', [], []);
  assert.deepEqual(started, { code: 0, stdout: '' });
  const created = readdirSync(temporary).filter((name) => !before.has(name) && name.startsWith('.tmp'));
  assert.equal(created.length, 1, created.join(' '));
  const left = readdirSync(join(temporary, created[0]));
  if (found) {
    assert.deepEqual(left, []);
    assert.deepEqual(readFileSync(moved), msi);
  } else {
    assert.deepEqual(left, ['.tmp.msi']);
    assert.equal(existsSync(moved), false);
  }
});
