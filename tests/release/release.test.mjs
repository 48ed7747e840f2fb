// scripts/release signs a package with the real minisign and writes both release documents, each
// checked by the shell's own update check and verifier against the update key of the build; it
// refuses, says why and writes nothing when the shell would not install the release.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync, execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const script = process.env.TARVUNO_RELEASE_SCRIPT;
const build = process.env.TARVUNO_BUILD_DIR;
const minisign = process.env.MINISIGN || 'minisign';
const setting = (name) => readFileSync(join(build, 'packaging.env'), 'utf8').match(new RegExp(`^${name}=(.*)$`, 'm'))[1];

const dir = mkdtempSync(join(tmpdir(), 'release-test-'));
after(() => rmSync(dir, { recursive: true, force: true }));

// An update package: its bytes only matter to the signature.
const package_ = join(dir, 'Tarvuno_1.0.2_x64-setup.zip');
const url = 'https://downloads.example.test/Tarvuno_1.0.2_x64-setup.zip';
let buildKey, otherKey;
before(() => {
  writeFileSync(package_, randomBytes(200_000));
  buildKey = setting('test_secret_key');
  execFileSync(minisign, ['-G', '-W', '-p', join(dir, 'other.pub'), '-s', join(dir, 'other.key')], { stdio: 'ignore' });
  otherKey = join(dir, 'other.key');
});

let outputs = 0;
function release(args) {
  const out = join(dir, `out-${outputs++}`);
  const result = spawnSync(script, ['--build', build, '--out', out, ...args], { encoding: 'utf8' });
  return { code: result.status, stdout: result.stdout, stderr: result.stderr, out };
}
const documents = (out) => (existsSync(out) ? readdirSync(out).filter((name) => name.endsWith('.json')).sort() : []);
// The key id in the comment minisign writes into a public-key file.
const keyId = (publicKeyFile) => publicKeyFile.match(/minisign public key ([0-9A-F]+)/)[1];
const signed = (extra = []) => ['--package', package_, '--secret-key', buildKey, '--url', url, '--current', '1.0.1', ...extra];

test('a release gets its signature and both document forms, which the shell accepts', () => {
  const { code, stdout, stderr, out } = release(signed(['--version', '1.0.2', '--notes', 'Faster invoices\nand receipts',
    '--date', '2026-03-04T05:06:07Z', '--elevated-task']));
  assert.equal(code, 0, stderr);
  assert.deepEqual(documents(out), ['release-platforms.json', 'release.json']);
  assert.match(stdout, /release\.json: version 1\.0\.2 \(newer than 1\.0\.1\) for windows-x86_64 from https:\/\/downloads\.example\.test\/Tarvuno_1\.0\.2_x64-setup\.zip, signature verified/);

  // The signature is minisign's own file, prehashed, and the real minisign verifies it too.
  const minisig = join(out, 'Tarvuno_1.0.2_x64-setup.zip.minisig');
  const sigText = readFileSync(minisig, 'utf8');
  assert.equal(Buffer.from(sigText.split('\n')[1], 'base64').subarray(0, 2).toString('latin1'), 'ED');
  const publicKey = Buffer.from(setting('update_public_key'), 'base64').toString('utf8').split('\n')[1];
  execFileSync(minisign, ['-V', '-q', '-P', publicKey, '-m', package_, '-x', minisig]);

  const entry = { url, signature: Buffer.from(sigText).toString('base64'), with_elevated_task: true };
  const common = { version: '1.0.2', notes: 'Faster invoices\nand receipts', pub_date: '2026-03-04T05:06:07Z' };
  assert.deepEqual(JSON.parse(readFileSync(join(out, 'release.json'), 'utf8')), { ...common, ...entry });
  assert.deepEqual(JSON.parse(readFileSync(join(out, 'release-platforms.json'), 'utf8')),
    { ...common, platforms: { 'windows-x86_64': entry } });
});

test('the version defaults to the build\'s and a release must be newer than the current version', () => {
  const defaulted = release(['--package', package_, '--secret-key', buildKey, '--url', url, '--current', '0.9.0']);
  assert.equal(defaulted.code, 0, defaulted.stderr);
  assert.equal(JSON.parse(readFileSync(join(defaulted.out, 'release.json'), 'utf8')).version, setting('version'));

  for (const [version, current] of [['1.0.1', '1.0.1'], ['1.0.0', '1.0.1'], ['1.0.2-rc.1', '1.0.2']]) {
    const refused = release(['--package', package_, '--secret-key', buildKey, '--url', url, '--current', current, '--version', version]);
    assert.equal(refused.code, 1, version);
    assert.match(refused.stderr, new RegExp(`version ${version.replace(/\./g, '\\.')} is not newer than ${current.replace(/\./g, '\\.')}: a shell of that version would report "UPTODATE"`));
    assert.deepEqual(documents(refused.out), [], version);
  }
});

test('what the shell would refuse is refused with the reason, and nothing is written', () => {
  const cases = [
    ['a package signed with another key', ['--package', package_, '--secret-key', otherKey, '--url', url, '--current', '1.0.1', '--version', '1.0.2'],
      new RegExp(`the package is signed with the key ${keyId(readFileSync(join(dir, 'other.pub'), 'utf8'))}, but the shell verifies updates with the key ${keyId(Buffer.from(setting('update_public_key'), 'base64').toString('utf8'))} \\(the shell would report "Verify signature error: UnexpectedKeyId"\\)`)],
    ['a date that is not RFC 3339', signed(['--version', '1.0.2', '--date', '2026-03-04 05:06']), /--date: /],
    ['a URL that is not absolute', ['--package', package_, '--secret-key', buildKey, '--url', 'downloads/p.zip', '--current', '1.0.1', '--version', '1.0.2'],
      /the shell would refuse the document: JSON error: /],
    ['a version that is not semantic', signed(['--version', '1.0']), /--version: /],
  ];
  for (const [what, args, reason] of cases) {
    const { code, stderr, out } = release(args);
    assert.equal(code, 1, `${what}: ${stderr}`);
    assert.match(stderr, reason, what);
    assert.deepEqual(documents(out), [], what);
  }
  const notes = join(dir, 'latin1-notes.txt');
  writeFileSync(notes, Buffer.from('caf\xe9', 'latin1'));
  const latin1 = release(signed(['--version', '1.0.2', '--notes-file', notes]));
  assert.equal(latin1.code, 1);
  assert.match(latin1.stderr, /the notes are not UTF-8 text/);

  const unsigned = join(dir, 'Tarvuno_1.0.2_x64-setup.exe');
  writeFileSync(unsigned, randomBytes(1000));
  const windowsUnsigned = release(['--package', unsigned, '--secret-key', buildKey, '--url', url, '--current', '1.0.1', '--version', '1.0.2']);
  assert.equal(windowsUnsigned.code, 1);
  assert.match(windowsUnsigned.stderr, /has no Authenticode signature: sign it .* or pass --allow-unsigned/);
  assert.equal(release(['--package', unsigned, '--secret-key', buildKey, '--url', url, '--current', '1.0.1', '--version', '1.0.2', '--allow-unsigned']).code, 0);
});

test('a document written or edited by hand is checked against its package', () => {
  const made = release(signed(['--version', '1.0.2']));
  assert.equal(made.code, 0, made.stderr);
  const good = JSON.parse(readFileSync(join(made.out, 'release.json'), 'utf8'));
  const minisigText = readFileSync(join(made.out, 'Tarvuno_1.0.2_x64-setup.zip.minisig'), 'utf8');
  const tampered = join(dir, 'tampered.zip');
  const bytes = readFileSync(package_);
  bytes[1234] ^= 1;
  writeFileSync(tampered, bytes);
  const cases = [
    ['the document as written', good, package_, 0, /version 1\.0\.2 \(newer than 1\.0\.1\)/],
    ['the .minisig text pasted as the signature', { ...good, signature: minisigText }, package_, 1,
      /the shell cannot read the signature: Signature decoding error: Invalid symbol 32, offset 9\. It is the text of the \.minisig file itself; the document carries the Base64 of that file/],
    ['the signature line alone', { ...good, signature: minisigText.split('\n')[1] }, package_, 1,
      /It is the signature line of the \.minisig file alone/],
    ['a package changed after signing', good, tampered, 1,
      /the signature does not match the package: Verify signature error: InvalidSignature\. The package changed after it was signed/],
    ['no entry for this platform', { version: '1.0.2', platforms: { 'windows-aarch64': { url, signature: good.signature } } }, package_, 1,
      /the shell would refuse the document: the platform `windows-x86_64` was not found on the response `platforms` object/],
    ['no url', { version: '1.0.2', signature: good.signature }, package_, 1,
      /JSON error: the `url` field was not set on the updater response/],
    ['not JSON', '{"version": "1.0.2",', package_, 1, /the shell would refuse the document: Host API error: /],
  ];
  for (const [what, document, packageFile, expected, message] of cases) {
    const file = join(dir, 'edited.json');
    writeFileSync(file, typeof document === 'string' ? document : JSON.stringify(document));
    const result = spawnSync(script, ['--check', file, '--package', packageFile, '--current', '1.0.1', '--build', build], { encoding: 'utf8' });
    assert.equal(result.status, expected, `${what}: ${result.stderr}`);
    assert.match(expected === 0 ? result.stdout : result.stderr, message, what);
  }
});
