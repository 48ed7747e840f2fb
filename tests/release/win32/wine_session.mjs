// What the release tests do in the test run's Wine session: run Windows programs, map paths, read
// the session's environment, and keep a first shell running that later launches hand over to.
import assert from 'node:assert/strict';
import { execFile, execFileSync, spawn } from 'node:child_process';
import { join } from 'node:path';

const session = process.env.TARVUNO_WINE_SESSION;
const state = process.env.TARVUNO_WINE_STATE;

export const windowsPath = (path) => `Z:${path.replaceAll('/', '\\')}`;
export const unixPath = (path) => join(state, 'prefix', `drive_${path[0].toLowerCase()}`, ...path.slice(3).split('\\'));

// Runs a program in the session: its exit code and standard output.
export function runInWine(args, timeout = 180000) {
  return new Promise((resolve, reject) => {
    execFile(session, ['run', state, ...args], { timeout, maxBuffer: 64 << 20 }, (error, stdout, stderr) => {
      if (error && typeof error.code !== 'number') reject(new Error(`${args[0]} failed: ${error.message}\n${stderr}`));
      else resolve({ code: error ? error.code : 0, stdout });
    });
  });
}

export async function until(what, check, timeout = 90000) {
  for (const started = Date.now(); Date.now() - started < timeout;) {
    const value = await check();
    if (value) return value;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  throw new Error(`no ${what} within ${timeout} ms`);
}

// The session's environment variables, names in upper case.
export async function wineEnvironment() {
  const set = (await runInWine(['cmd', '/c', 'set'])).stdout;
  return Object.fromEntries(set.split(/\r?\n/).filter((line) => line.includes('='))
    .map((line) => [line.slice(0, line.indexOf('=')).toUpperCase(), line.slice(line.indexOf('=') + 1)]));
}

// A code-signing certificate and its key, made for the test, in `dir`.
export function signingCertificate(dir) {
  const certificate = { cert: join(dir, 'signing.crt'), key: join(dir, 'signing.key') };
  execFileSync(process.env.OPENSSL || 'openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', certificate.key,
    '-out', certificate.cert, '-days', '2', '-subj', '/CN=Tarvuno test signing',
    '-addext', 'extendedKeyUsage=codeSigning', '-addext', 'keyUsage=digitalSignature'], { stdio: 'ignore' });
  return certificate;
}

// A first shell of the build: a shell started later hands it its command line and ends, and the
// first prints it, so that the test sees how installers start the shell.
export async function startFirstShell(shell, probe) {
  let said = '';
  // Its standard error goes nowhere: should Wine start its desktop process for this program and
  // hand it that stream, no pipe of the test stays open.
  const child = spawn(session, ['run', state, shell], { stdio: ['ignore', 'pipe', 'ignore'] });
  child.stdout.on('data', (chunk) => { said += chunk; });
  assert.equal((await runInWine([probe, 'wait-for-shell'])).stdout.trim(), 'shell ready');
  return {
    // The run that `start` makes, once it has ended with 0, and the next hand-off line after it
    // began; a run that fails ends the wait.
    async handoffAfter(start, what) {
      const at = said.length;
      let ended = null;
      const run = start().then((result) => { ended = result; return result; });
      const line = await until(what, () => {
        if (ended && ended.code !== 0) throw new Error(`${what}: the run ended with ${ended.code}\n${ended.stdout}`);
        return said.slice(at).split(/\r?\n/).find((text) => text.startsWith('Tarvuno, ['));
      });
      const { code, stdout } = await run;
      assert.equal(code, 0, what);
      return { line, stdout };
    },
    async stop() {
      if (child.exitCode !== null) return;
      const ended = new Promise((resolve) => child.once('exit', resolve));
      child.kill();
      await ended;
    },
  };
}
