import assert from 'node:assert/strict';
import fs from 'node:fs';
import { describe, test } from 'node:test';

import { launchShell, processAlive, reportingPage, suiteDisplay, waitFor, windowsMappedDuring } from './harness.mjs';

const suite = suiteDisplay();

// The billing page listens to `single-instance` through the bridge and reports each payload.
const listeningPage = reportingPage('index', `
  const handler = window.__HOST__.transformCallback((event) => report({ handoff: event.payload }));
  window.__HOST_INVOKE__('host', {
    __hostModule: 'Event',
    message: { cmd: 'listen', event: 'single-instance', windowLabel: null, handler },
  }).then(() => report({ listening: true }));
`);

const handoffs = (shell) => shell.reports().filter((r) => r.handoff).map((r) => r.handoff);

describe('single instance', () => {
  test('a second launch hands its arguments and directory over and exits 0 before any window or backend', async () => {
    const first = await launchShell({ display: suite.display, pages: { 'index.html': listeningPage } });
    try {
      await waitFor(() => first.reports().some((r) => r.listening), { what: 'the page to listen' });
      const backend = first.backendPid();
      // Once the first shell has revealed its main window, any window mapped is the second's.
      await waitFor(async () => {
        const windows = await first.windows();
        return windows.length === 1 && windows[0].maximized && windows[0].decorated;
      }, { what: 'the main window to be revealed' });

      let second;
      const mapped = await windowsMappedDuring(suite.display, async () => {
        second = first.relaunch([]);
        assert.equal((await second.exit).code, 0);
      });
      assert.equal(mapped, 0, 'the second launch mapped no window');
      const [bare] = await waitFor(() => handoffs(first).length === 1 && handoffs(first), { what: 'the hand-off' });
      assert.deepEqual(Object.keys(bare), ['args', 'cwd']);
      assert.deepEqual(bare.args, [`${first.dir}/tarvuno-shell`]);
      assert.equal(bare.cwd, first.dir);
      assert.ok(first.stdout.includes(`Tarvuno, ["${first.dir}/tarvuno-shell"], ${first.dir}\n`), first.stdout);
      assert.equal(second.stdout, '');
      assert.equal(first.backendPid(), backend, 'the second launch started no backend');

      const piped = first.relaunch(['--open', 'a|b']);
      assert.equal((await piped.exit).code, 0);
      await waitFor(() => handoffs(first).length === 2, { what: 'the second hand-off' });
      assert.deepEqual(handoffs(first)[1].args.slice(1), ['--open', 'a', 'b']);
      assert.equal((await first.windows()).filter((w) => w.dialog).length, 0);
    } finally {
      await first.stop();
    }
  });

  test('a hand-off whose arguments and directory hold line breaks is one line, and the event keeps the exact strings', async () => {
    const first = await launchShell({ display: suite.display, pages: { 'index.html': listeningPage } });
    try {
      await waitFor(() => first.reports().some((r) => r.listening), { what: 'the page to listen' });
      const cwd = `${first.dir}/two\nlines`;
      fs.mkdirSync(cwd);
      const forged = 'x\nTarvuno, ["forged"], /';
      const launch = first.relaunch([forged, 'cr\rtab\t'], { cwd });
      assert.equal((await launch.exit).code, 0);
      const [handoff] = await waitFor(() => handoffs(first).length === 1 && handoffs(first), { what: 'the hand-off' });
      assert.deepEqual(handoff.args.slice(1), [forged, 'cr\rtab\t']);
      assert.equal(handoff.cwd, cwd);
      const lines = first.stdout.split('\n').filter((line) => line.startsWith('Tarvuno, '));
      assert.deepEqual(lines, [
        `Tarvuno, ["${first.dir}/tarvuno-shell", "x\\u000aTarvuno, [\\"forged\\"], /", "cr\\u000dtab\\u0009"], ${first.dir}/two\\u000alines`,
      ]);
    } finally {
      await first.stop();
    }
  });

  test('a launch that a frozen shell does not answer says so in a dialog and ends non-zero, starting nothing', async () => {
    const first = await launchShell({ display: suite.display, pages: { 'index.html': listeningPage } });
    try {
      await waitFor(() => first.reports().some((r) => r.listening), { what: 'the page to listen' });
      await waitFor(async () => {
        const windows = await first.windows();
        return windows.length === 1 && windows[0].maximized;
      }, { what: 'the main window to be revealed' });
      const backend = first.backendPid();
      process.kill(first.child.pid, 'SIGSTOP');
      let second;
      try {
        const started = Date.now();
        second = first.relaunch(['while frozen']);
        const dialog = await waitFor(async () => (await first.windows()).find((w) => w.dialog), { what: 'the dialog', timeout: 15000 });
        assert.ok(Date.now() - started >= 4500, 'the launch waited for the running shell first');
        const owner = await first.x('xprop', ['-id', dialog.id, '_NET_WM_PID']);
        assert.match(owner, new RegExp(`= ${second.child.pid}$`, 'm'));
        assert.equal(second.child.exitCode, null, 'the launch waits for the person to read it');
        await first.keys(dialog.id, 'alt+o');
        const { code } = await second.exit;
        assert.notEqual(code, 0);
        assert.match(second.stderr, /did not take this launch's hand-off within 5 seconds/);
        assert.equal(second.stdout, '');
        assert.equal(first.backendPid(), backend, 'the launch started no backend');
      } finally {
        process.kill(first.child.pid, 'SIGCONT');
      }
      // The shell that runs again does not act on the launch that gave up.
      const after = first.relaunch(['after']);
      assert.equal((await after.exit).code, 0);
      await waitFor(() => handoffs(first).length === 1, { what: 'the later hand-off' });
      assert.deepEqual(handoffs(first).map((h) => h.args.slice(1)), [['after']]);
    } finally {
      await first.stop();
    }
  });

  test('thirty launches at once all arrive and all exit 0', async () => {
    const first = await launchShell({ display: suite.display, pages: { 'index.html': listeningPage } });
    try {
      await waitFor(() => first.reports().some((r) => r.listening), { what: 'the page to listen' });
      const launches = Array.from({ length: 30 }, (_, i) => first.relaunch([`launch-${i}`]));
      const exits = await Promise.all(launches.map((launch) => launch.exit));
      assert.deepEqual(exits.map((e) => e.code), Array(30).fill(0));
      await waitFor(() => handoffs(first).length === 30, { what: 'every hand-off', timeout: 30000 });
      const seen = handoffs(first).map((h) => h.args[1]).sort();
      assert.deepEqual(seen, Array.from({ length: 30 }, (_, i) => `launch-${i}`).sort());
    } finally {
      await first.stop();
    }
  });

  test('a shell killed with SIGKILL leaves neither its backend nor a lock that blocks the next launch', async () => {
    const first = await launchShell({ display: suite.display });
    let backend;
    try {
      await waitFor(async () => (await first.windows()).length > 0, { what: 'the first shell' });
      await waitFor(() => fs.existsSync(first.files.firstOutputFile), { what: 'the first backend to listen' });
      backend = first.backendPid();
    } finally {
      first.child.kill('SIGKILL');
      await first.exit;
    }
    try {
      await waitFor(() => !processAlive(backend), { what: 'the backend to end with its shell', timeout: 5000 });
    } finally {
      if (processAlive(backend)) process.kill(backend, 'SIGKILL');
    }

    fs.rmSync(first.files.firstOutputFile);
    const next = first.relaunch([]);
    try {
      await waitFor(async () => (await next.windows()).length > 0, { what: 'the next shell to show a window' });
      await waitFor(() => fs.existsSync(next.files.firstOutputFile), { what: 'the next backend to listen on the port' });
      assert.notEqual(next.backendPid(), backend);
      assert.equal(next.child.exitCode, null);
    } finally {
      await next.stop();
    }
  });
});
