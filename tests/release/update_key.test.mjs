// The configure step reads TARVUNO_UPDATE_PUBKEY as the shell reads its update key, and refuses a
// release build whose key the shell could not read. Keys come from the real minisign.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const source = process.env.TARVUNO_SOURCE_DIR;
const cmake = process.env.CMAKE_COMMAND || 'cmake';
const minisign = process.env.MINISIGN || 'minisign';
const dir = mkdtempSync(join(tmpdir(), 'update-key-test-'));
after(() => rmSync(dir, { recursive: true, force: true }));

const b64 = (text) => Buffer.from(text).toString('base64');
let keyFile, keyLine, signatureFile;
before(() => {
  execFileSync(minisign, ['-G', '-W', '-p', join(dir, 'update.pub'), '-s', join(dir, 'update.key')], { stdio: 'ignore' });
  keyFile = readFileSync(join(dir, 'update.pub'), 'utf8');
  keyLine = keyFile.split('\n')[1];
  execFileSync('sh', ['-c', `echo package > "${dir}/package" && "${minisign}" -S -s "${dir}/update.key" -m "${dir}/package"`], { stdio: 'ignore' });
  signatureFile = readFileSync(join(dir, 'package.minisig'), 'utf8');
});

let builds = 0;
function configure(buildType, key) {
  const build = join(dir, `build-${builds++}`);
  const result = spawnSync(cmake, ['-S', source, '-B', build, '-G', 'Ninja', `-DCMAKE_BUILD_TYPE=${buildType}`,
    '-DTARVUNO_BUILD_TESTS=OFF', '-DTARVUNO_BUILD_DEMO=OFF', `-DTARVUNO_UPDATE_PUBKEY=${key}`], { encoding: 'utf8' });
  rmSync(build, { recursive: true, force: true });
  return { code: result.status, output: (result.stdout + result.stderr).replace(/\s+/g, ' ') };
}

test('a release build configures with the Base64 of a minisign public-key file', () => {
  const withKeyId = keyFile.match(/minisign public key ([0-9A-F]+)/)[1];
  const cases = [
    ['as minisign wrote it', keyFile],
    ['with CRLF line ends', keyFile.replaceAll('\n', '\r\n')],
    ['with a UTF-8 comment and no final line feed', `untrusted comment: clé de mise à jour\n${keyLine}`],
  ];
  for (const [what, file] of cases) {
    const { code, output } = configure('Release', b64(file));
    assert.equal(code, 0, `${what}: ${output}`);
    assert.match(output, new RegExp(`Update public key: key id ${withKeyId}`), what);
  }
});

test('anything else stops the configure step and says why', () => {
  const keyBytes = Buffer.from(keyLine, 'base64');
  const otherAlgorithm = Buffer.from(keyBytes);
  otherAlgorithm.write('Xd', 0, 'latin1');
  const cases = [
    ['the path of the key file', join(dir, 'update.pub'), /its length, \d+, is not a positive multiple of 4 \(it looks like the path of a file/],
    ['the key line alone', keyLine, /not UTF-8 text \(it looks like the key line alone/],
    ['the Base64 of the key line alone', b64(keyLine), /no second line holding the key/],
    ['the Base64 wrapped over lines', b64(keyFile).replace(/(.{76})/, '$1\n'), /its length, 153, is not a positive multiple of 4/],
    ['a key line cut short', b64(`${keyFile.split('\n')[0]}\n${keyLine.slice(0, -4)}\n`), /the key line holds 39 bytes instead of 42/],
    ['a signature file instead of the key', b64(signatureFile), /the key line holds 74 bytes instead of 42/],
    ['a key of another algorithm', b64(`untrusted comment: x\n${otherAlgorithm.toString('base64')}\n`), /the key's algorithm is not Ed25519/],
    ['a comment that is not UTF-8', Buffer.concat([Buffer.from('untrusted comment: \xff\n', 'latin1'), Buffer.from(`${keyLine}\n`)]).toString('base64'), /not UTF-8 text/],
    ['padding in the middle', `${b64(keyFile).slice(0, 2)}=${b64(keyFile).slice(3)}`, /the symbol "=" at offset 2 is not Base64/],
  ];
  for (const [what, key, reason] of cases) {
    const { code, output } = configure('Release', key);
    assert.notEqual(code, 0, what);
    assert.match(output, /TARVUNO_UPDATE_PUBKEY is not a minisign public key: /, what);
    assert.match(output, reason, `${what}: ${output}`);
    assert.match(output, /base64 -w0 minisign\.pub/, what);
  }
  // A test build with a bad key is refused as well: its updates could never verify either.
  assert.match(configure('Debug', keyLine).output, /TARVUNO_UPDATE_PUBKEY is not a minisign public key/);
  assert.match(configure('Release', '').output, /A release build needs the update public key/);
});
