import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { commandPolling, launchShell, processAlive, reportingPage, sleep, suiteDisplay, waitFor } from './harness.mjs';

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

  test('a dialog owned by another window leaves the main window usable: it takes keys and its close box asks', async () => {
    const index = reportingPage('index', `
      window.addEventListener('keydown', (event) => report({ key: event.key }));
      ${commandPolling}`);
    const asker = reportingPage('asker', `
      __HOST__.dialog.ask('Owned by the other window?', { title: 'Owned' }).then((answer) => report({ owned: answer }));`);
    const shell = await launchShell({ display: suite.display, pages: { 'index.html': index, 'asker.html': asker } });
    try {
      const main = await waitFor(() => revealedMain(shell), { what: 'the revealed main window' });
      shell.command({ run: `new __HOST__.window.WebviewWindow('asker', { url: 'asker.html', title: 'asker', width: 300, height: 200 })` });
      const [owned] = await waitFor(async () => { const d = (await shell.windows('Owned')).filter((w) => w.dialog); return d.length === 1 && d; },
        { what: 'the dialog of the other window' });

      await shell.keys(main.id, 'k');
      await waitFor(() => shell.reports().some((r) => r.key === 'k'), { what: 'the key in the main window' });
      await shell.requestClose(main.id);
      const [question] = await waitFor(async () => (await dialogs(shell)).length === 1 && dialogs(shell), { what: 'the exit question' });
      await shell.keys(question.id, 'alt+n');
      await waitFor(async () => (await dialogs(shell)).length === 0, { what: 'the exit question to go' });

      await shell.keys(owned.id, 'Return');
      await waitFor(() => shell.reports().some((r) => r.owned === true), { what: 'the owned answer' });
    } finally {
      await shell.stop();
    }
  });

  test('the exit question has a taskbar entry and opens above the maximized main window', async () => {
    const shell = await launchShell({ display: suite.display });
    try {
      const main = await waitFor(() => revealedMain(shell), { what: 'the revealed main window' });
      await shell.requestClose(main.id);
      const [question] = await waitFor(async () => (await dialogs(shell)).length === 1 && dialogs(shell), { what: 'the question' });
      const state = await shell.x('xprop', ['-id', question.id, '_NET_WM_STATE']);
      assert.doesNotMatch(state, /SKIP_TASKBAR/);
      const stacking = async () => (await shell.x('xprop', ['-root', '_NET_CLIENT_LIST_STACKING'])).match(/0x[0-9a-f]+/gi).map(Number);
      await waitFor(async () => {
        const order = await stacking();
        return order.indexOf(Number(question.id)) > order.indexOf(Number(main.id));
      }, { what: 'the question above the main window' });
      await shell.keys(question.id, 'Escape');
      await waitFor(async () => (await dialogs(shell)).length === 0, { what: 'the question to go' });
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
