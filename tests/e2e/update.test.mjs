import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { apiPort, commandPolling, launchShell, reportingPage, setting, sleep, startDisplay, startVendor, temporaryFolder, waitFor } from './harness.mjs';

const promptTitle = 'A new version of Tarvuno is available! ';
const secretKey = setting('TARVUNO_TEST_SECRET_KEY_FILE', "the test build's minisign secret key, build/debug/test-keys/update.key");

// A package signed with the build's test key, and what the release endpoint answers about it.
function release({ tampered }) {
  const dir = temporaryFolder('tarvuno-release-');
  const file = path.join(dir, 'package.bin');
  // A bare Windows executable by its first two bytes: the shell installs it as far as this
  // platform allows.
  const bytes = crypto.randomBytes(3 * 1024 * 1024);
  bytes.write('MZ', 0, 'latin1');
  fs.writeFileSync(file, bytes);
  execFileSync('minisign', ['-S', '-s', secretKey, '-m', file, '-x', `${file}.minisig`], { stdio: 'ignore' });
  if (tampered) bytes[1000] ^= 0xff;
  return {
    '/release': (request, response) => response.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify({
      version: 'v1.0.2',
      notes: 'Perbaikan tagihan',
      pub_date: '2026-12-01T10:00:00Z',
      url: `http://127.0.0.1:${apiPort}/package.bin`,
      signature: fs.readFileSync(`${file}.minisig`).toString('base64'),
    })),
    '/package.bin': (request, response) => response.writeHead(200, { 'content-length': bytes.length }).end(bytes),
  };
}

// The billing page follows the update events and can be told to ask for another check.
const updatePage = reportingPage('index', `
  const listen = (event, callback) => window.__HOST_INVOKE__('host', {
    __hostModule: 'Event',
    message: { cmd: 'listen', event, windowLabel: null, handler: window.__HOST__.transformCallback(callback) },
  });
  window.askForUpdate = () => window.__HOST_INVOKE__('host', {
    __hostModule: 'Event', message: { cmd: 'emit', event: 'host://update', windowLabel: null },
  });
  Promise.all([
    listen('host://update-status', (event) => report({ status: event.payload })),
    listen('host://update-download-progress', (event) => report({ progress: event.payload })),
  ]).then(() => report({ listening: true }));
  ${commandPolling}
`);

let display;
before(async () => {
  display = await startDisplay();
});
after(() => display.stop());

const openPrompt = (shell) => waitFor(async () => {
  const open = await shell.windows(promptTitle);
  return open.length === 1 && open[0];
}, { what: 'the update prompt' });

const revealedMain = (shell) => waitFor(async () => (await shell.windows()).find((w) => w.maximized && !w.dialog),
  { what: 'the revealed main window' });

// Keys typed before the reveal could reach the main window as it takes the focus.
async function answerPrompt(shell, key) {
  const prompt = await openPrompt(shell);
  await revealedMain(shell);
  await shell.keys(prompt.id, key);
  await waitFor(async () => (await shell.windows(promptTitle)).length === 0, { what: 'the prompt to close' });
}

const statuses = (shell) => shell.reports().filter((r) => r.status).map((r) => r.status);

describe('self-update from the page and the prompt', () => {
  test('No sends nothing; host://update asks again; Yes downloads with progress and reports every outcome', async () => {
    const vendor = await startVendor(release({ tampered: false }));
    const temp = temporaryFolder('tarvuno-update-temp-');
    const shell = await launchShell({ display, pages: { 'index.html': updatePage }, env: { TMPDIR: temp } });
    try {
      await answerPrompt(shell, 'alt+n');
      await waitFor(() => shell.reports().some((r) => r.listening), { what: 'the page to listen' });
      await sleep(1000);
      assert.deepEqual(statuses(shell), [], 'No ends the flow silently');

      shell.command({ run: 'askForUpdate()' });
      await answerPrompt(shell, 'alt+y');
      const final = await waitFor(() => statuses(shell).find((s) => s.status === 'ERROR'), { what: 'the end of the flow' });
      const all = statuses(shell);
      assert.deepEqual(all.map((s) => s.status), ['DOWNLOADED', 'ERROR']);
      assert.deepEqual(Object.keys(all[0]), ['status', 'error']);
      assert.equal(all[0].error, null);
      assert.match(final.error, /not supported on this platform/);
      await shell.logged(/INFO  update: DOWNLOADED\n.*WARN  update: ERROR: .*not supported on this platform/s);
      const extraction = fs.readdirSync(temp).filter((name) => /^\.tmp[A-Za-z0-9]{6}$/.test(name));
      assert.equal(extraction.length, 1, 'one extraction directory');
      assert.deepEqual(fs.readdirSync(path.join(temp, extraction[0])), [], 'the bare installer file is gone again');

      const progress = shell.reports().filter((r) => r.progress).map((r) => r.progress);
      assert.ok(progress.length > 1);
      assert.deepEqual(Object.keys(progress[0]), ['chunkLength', 'contentLength']);
      assert.equal(progress.reduce((sum, p) => sum + p.chunkLength, 0), 3 * 1024 * 1024);
      assert.ok(progress.every((p) => p.contentLength === 3 * 1024 * 1024));
      assert.equal(shell.child.exitCode, null, 'the shell keeps running');
    } finally {
      await shell.stop();
      await vendor.stop();
      fs.rmSync(temp, { recursive: true, force: true });
    }
  });

  test('a prompt that comes before the reveal stays above the main window', async () => {
    const vendor = await startVendor(release({ tampered: false }));
    const shell = await launchShell({ display, backend: { listenDelayMs: 3000 } });
    try {
      const prompt = await openPrompt(shell);
      assert.equal((await shell.windows()).length, 1, 'only the splash is shown when the prompt comes');
      const main = await revealedMain(shell);
      const stacking = async () => (await shell.x('xprop', ['-root', '_NET_CLIENT_LIST_STACKING'])).match(/0x[0-9a-f]+/gi).map(Number);
      await waitFor(async () => {
        const order = await stacking();
        return order.includes(Number(prompt.id)) && order.indexOf(Number(prompt.id)) > order.indexOf(Number(main.id));
      }, { what: 'the prompt above the main window', timeout: 5000 });
      await answerPrompt(shell, 'alt+n');
    } finally {
      await shell.stop();
      await vendor.stop();
    }
  });

  test('a tampered package ends with the signature error', async () => {
    const vendor = await startVendor(release({ tampered: true }));
    const shell = await launchShell({ display, pages: { 'index.html': updatePage } });
    try {
      await answerPrompt(shell, 'alt+n');
      await waitFor(() => shell.reports().some((r) => r.listening), { what: 'the page to listen' });
      shell.command({ run: 'askForUpdate()' });
      await answerPrompt(shell, 'alt+y');
      const final = await waitFor(() => statuses(shell).find((s) => s.status === 'ERROR'), { what: 'the end of the flow' });
      assert.equal(final.error, 'Verify signature error: InvalidSignature');
      await shell.logged(/WARN  update: ERROR: Verify signature error: InvalidSignature\n/);
    } finally {
      await shell.stop();
      await vendor.stop();
    }
  });
});
