import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { launchShell, processAlive, sleep, suiteDisplay, waitFor } from './harness.mjs';

const suite = suiteDisplay();

const dialogs = async (shell) => (await shell.windows()).filter((w) => w.dialog);
const revealedMain = async (shell) => (await shell.windows()).find((w) => w.maximized && !w.dialog);

describe('exit confirmation', () => {
  test('closing the main window asks; Esc keeps the shell; Yes in a second dialog ends it after the backend', async () => {
    const shell = await launchShell({ display: suite.display });
    try {
      const main = await waitFor(() => revealedMain(shell), { what: 'the revealed main window' });
      await shell.requestClose(main.id);
      const [first] = await waitFor(async () => (await dialogs(shell)).length === 1 && dialogs(shell), { what: 'the question' });
      await shell.keys(first.id, 'Escape');
      await waitFor(async () => (await dialogs(shell)).length === 0, { what: 'the question to go' });
      await sleep(500);
      assert.equal(shell.child.exitCode, null, 'Esc keeps the shell running');
      assert.ok(await revealedMain(shell), 'the main window stays open');

      await shell.requestClose(main.id);
      await waitFor(async () => (await dialogs(shell)).length === 1, { what: 'the first question' });
      await shell.requestClose(main.id);
      const both = await waitFor(async () => {
        const open = await dialogs(shell);
        return open.length === 2 && open;
      }, { what: 'a second, independent question' });

      const backend = shell.backendPid();
      assert.ok(processAlive(backend));
      await shell.keys(both[1].id, 'alt+y');
      const { code } = await shell.exit;
      assert.equal(code, 0);
      await waitFor(() => !processAlive(backend), { what: 'the backend to be gone', timeout: 2000 });
    } finally {
      await shell.stop();
    }
  });

  test('closing the splash window asks nothing', async () => {
    const shell = await launchShell({ display: suite.display, backend: { firstOutput: 'none' } });
    try {
      const splash = await waitFor(async () => (await shell.windows()).find((w) => w.width === 600), { what: 'the splash' });
      await shell.requestClose(splash.id);
      await waitFor(async () => (await shell.windows()).length === 0, { what: 'the splash to close' });
      await sleep(1000);
      assert.deepEqual(await dialogs(shell), []);
    } finally {
      await shell.stop();
    }
  });
});
