// A program of the machine that holds the backend's and the vendor's ports does not disturb a
// suite run in a private network namespace, and hears nothing from it. This file runs on the
// machine's network itself; the suite case it starts runs through scripts/in-private-network.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import net from 'node:net';
import path from 'node:path';
import { test } from 'node:test';

const here = path.dirname(new URL(import.meta.url).pathname);
const inPrivateNetwork = path.join(here, '../../scripts/in-private-network');
const namespace = execFileSync(inPrivateNetwork, ['--which'], { encoding: 'utf8' }).trim();

// Listens on 127.0.0.1:port and counts connections; a port some other program already holds is
// held all the same, and its connections are that program's to count.
async function squat(port) {
  const squatter = { connections: 0, held: true };
  squatter.server = net.createServer((socket) => {
    squatter.connections++;
    socket.destroy();
  });
  await new Promise((resolve, reject) => {
    squatter.server.once('error', (error) => {
      if (error.code !== 'EADDRINUSE') return reject(error);
      squatter.held = false;
      resolve();
    });
    squatter.server.listen(port, '127.0.0.1', resolve);
  });
  return squatter;
}

test('a suite case passes while other programs hold 127.0.0.1:9990 and the vendor port', {
  skip: namespace === 'none' && 'this machine gives no private network namespace',
}, async () => {
  const squatters = [await squat(9990), await squat(Number(process.env.TARVUNO_TEST_API_PORT ?? 9981))];
  try {
    // A test runner that sees NODE_TEST_CONTEXT takes itself for a child of this one and runs
    // no file.
    const { NODE_TEST_CONTEXT, ...env } = process.env;
    const suite = spawn(inPrivateNetwork, ['--required', process.execPath, '--test',
      '--test-name-pattern=the splash shows first', path.join(here, 'startup.test.mjs')],
    { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    suite.stdout.on('data', (chunk) => { output += chunk; });
    suite.stderr.on('data', (chunk) => { output += chunk; });
    const code = await new Promise((resolve) => suite.on('exit', resolve));
    assert.equal(code, 0, output);
    assert.match(output, /# pass 1\n/, output);
    for (const squatter of squatters.filter((s) => s.held)) assert.equal(squatter.connections, 0);
  } finally {
    for (const squatter of squatters) squatter.server.close();
  }
});
