import assert from 'node:assert/strict';
import fs from 'node:fs';
import { describe, test } from 'node:test';

import { launchShell, processAlive, reportingPage, sleep, suiteDisplay, waitFor } from './harness.mjs';

const suite = suiteDisplay();

const splashOf = (windows) => windows.find((w) => w.width === 600 && w.height === 400);
const mainOf = (windows) => windows.find((w) => w.maximized);

describe('startup sequence', () => {
  test('the splash shows first; the main window is revealed maximized and framed three seconds after the backend speaks', async () => {
    const shell = await launchShell({ display: suite.display });
    try {
      const splash = await waitFor(async () => splashOf(await shell.windows()), { what: 'the splash window' });
      assert.equal(splash.decorated, false);
      assert.equal(splash.x, (1280 - 600) / 2);
      assert.equal(splash.y, (800 - 400) / 2);
      assert.equal((await shell.windows()).length, 1, 'only the splash is visible at first');

      const main = await waitFor(async () => mainOf(await shell.windows()), { what: 'the revealed main window' });
      const revealedAt = Date.now();
      const firstOutput = Number(fs.readFileSync(shell.files.firstOutputFile, 'utf8'));
      assert.ok(revealedAt - firstOutput >= 3000, `revealed ${revealedAt - firstOutput} ms after the first output`);
      await waitFor(async () => (await shell.windows()).length === 1, { what: 'the splash to close' });
      await waitFor(async () => (await shell.windows())[0]?.decorated, { what: 'the main frame' });
      assert.ok(main.width > 600 && main.height > 400);

      await waitFor(() => fs.existsSync(shell.files.stdinEndFile), { what: 'the end of the backend input' });
      assert.equal(fs.readFileSync(shell.files.stdinFile, 'utf8'), 'Initialization complete\n');
      assert.match(shell.stdout, /Waiting for sidecar to be ready...\nSidecar is ready!\n/);
      const loaded = await waitFor(() => shell.reports().find((r) => r.page === 'index'), { what: 'the billing page' });
      assert.equal(loaded.loaded, 'http://localhost:9990/');
    } finally {
      await shell.stop();
    }
  });

  test('a backend whose first output is on stderr is ready all the same', async () => {
    const shell = await launchShell({ display: suite.display, backend: { firstOutput: 'stderr' } });
    try {
      await waitFor(async () => mainOf(await shell.windows()), { what: 'the revealed main window' });
    } finally {
      await shell.stop();
    }
  });

  test('without a backend only the splash is ever visible and stderr says why', async () => {
    const shell = await launchShell({ display: suite.display, backend: false });
    try {
      await waitFor(async () => splashOf(await shell.windows()), { what: 'the splash window' });
      await waitFor(() => shell.stderr.includes('Failed to spawn sidecar: '), { what: 'the spawn failure' });
      await sleep(4000);
      const windows = await shell.windows();
      assert.equal(windows.length, 1);
      assert.ok(splashOf(windows));
      assert.equal(shell.child.exitCode, null, 'the shell keeps running');
    } finally {
      await shell.stop();
    }
  });

  test('a backend that speaks before it serves still has its page in the revealed window', async () => {
    const shell = await launchShell({ display: suite.display, backend: { listenDelayMs: 1500 } });
    try {
      await waitFor(async () => mainOf(await shell.windows()), { what: 'the revealed main window' });
      const loaded = await waitFor(() => shell.reports().find((r) => r.page === 'index'),
        { what: 'the billing page', timeout: 2000 });
      assert.equal(loaded.loaded, 'http://localhost:9990/');
    } finally {
      await shell.stop();
    }
  });

  test('without a backend the shell ends once its last visible window is closed', async () => {
    const shell = await launchShell({ display: suite.display, backend: false });
    try {
      const splash = await waitFor(async () => splashOf(await shell.windows()), { what: 'the splash window' });
      await waitFor(() => shell.stderr.includes('Failed to spawn sidecar: '), { what: 'the spawn failure' });
      await shell.requestClose(splash.id);
      const { code } = await shell.exit;
      assert.equal(code, 0);
      // Its instance lock is gone with it: the next launch is a shell of its own.
      const next = shell.relaunch([]);
      try {
        await waitFor(async () => splashOf(await next.windows()), { what: "the next launch's splash" });
      } finally {
        await next.stop();
      }
    } finally {
      await shell.stop();
    }
  });

  test('an undecorated window is resized by dragging its edge', async () => {
    const shell = await launchShell({ display: suite.display, backend: { firstOutput: 'none' } });
    try {
      const splash = await waitFor(async () => splashOf(await shell.windows()), { what: 'the splash window' });
      await sleep(1000);
      const edgeX = splash.x + splash.width - 2;
      const edgeY = splash.y + splash.height / 2;
      await shell.x('xdotool', ['mousemove', String(edgeX), String(edgeY), 'mousedown', '1']);
      for (let step = 1; step <= 10; step++) {
        await shell.x('xdotool', ['mousemove', String(edgeX + step * 10), String(edgeY)]);
        await sleep(30);
      }
      await shell.x('xdotool', ['mouseup', '1']);
      const resized = await waitFor(async () => {
        const [window] = await shell.windows();
        return window && window.width > 650 && window;
      }, { what: 'the wider splash' });
      assert.equal(resized.height, 400);
      assert.equal(resized.x, splash.x);
    } finally {
      await shell.stop();
    }
  });

  test('what pages store in the browser profile survives a restart', async () => {
    const page = reportingPage('index', `
      document.cookie = 'seen=yes; max-age=3600';
      const visits = Number(localStorage.getItem('visits') ?? 0) + 1;
      localStorage.setItem('visits', String(visits));
      report({ visits, cookie: document.cookie });
    `);
    const first = await launchShell({ display: suite.display, pages: { 'index.html': page } });
    try {
      await waitFor(() => first.reports().some((r) => r.visits === 1), { what: 'the first visit' });
    } finally {
      await first.stop();
    }
    const second = first.relaunch([]);
    try {
      const again = await waitFor(() => second.reports().find((r) => r.visits === 2), { what: 'the second visit' });
      assert.match(again.cookie, /seen=yes/);
    } finally {
      await second.stop();
    }
  });

  test('the backend is killed when the event loop ends', async () => {
    const shell = await launchShell({ display: suite.display });
    try {
      await waitFor(async () => mainOf(await shell.windows()), { what: 'the revealed main window' });
      const backend = shell.backendPid();
      assert.ok(processAlive(backend));
      shell.child.kill('SIGTERM');
      const { code } = await shell.exit;
      assert.equal(code, 0);
      await waitFor(() => !processAlive(backend), { what: 'the backend to end', timeout: 5000 });
    } finally {
      await shell.stop();
    }
  });
});

describe('standard streams', () => {
  test('a standard output nobody reads ends neither the shell nor its backend', async () => {
    const page = reportingPage('index', `
      const handler = window.__HOST__.transformCallback((event) => report({ handoff: event.payload }));
      window.__HOST_INVOKE__('host', {
        __hostModule: 'Event',
        message: { cmd: 'listen', event: 'single-instance', windowLabel: null, handler },
      }).then(() => report({ listening: true }));
    `);
    const shell = await launchShell({ display: suite.display, pages: { 'index.html': page }, streams: 'unread-stdout' });
    try {
      await waitFor(async () => mainOf(await shell.windows()), { what: 'the revealed main window' });
      await waitFor(() => shell.reports().some((r) => r.listening), { what: 'the page to listen' });
      const backend = shell.backendPid();
      // The running shell prints the hand-off line to its unread output too.
      assert.equal((await shell.relaunch([]).exit).code, 0);
      await waitFor(() => shell.reports().some((r) => r.handoff), { what: 'the hand-off to reach the page' });
      assert.equal(shell.child.exitCode, null);
      assert.equal(shell.child.signalCode, null);
      assert.ok(processAlive(backend));
    } finally {
      // The backend ends with the shell, or stopping fails.
      await shell.stop();
    }
  });

  test('a shell started with its standard streams closed keeps its diagnostics out of the backend input', async () => {
    const shell = await launchShell({ display: suite.display, streams: 'closed' });
    try {
      await waitFor(() => fs.existsSync(shell.files.stdinEndFile), { what: 'the end of the backend input' });
      const streams = [0, 1, 2].map((fd) => fs.readlinkSync(`/proc/${shell.child.pid}/fd/${fd}`));
      assert.deepEqual(streams, ['/dev/null', '/dev/null', '/dev/null'], 'nothing else took the place of a closed stream');
      assert.equal(fs.readFileSync(shell.files.stdinFile, 'utf8'), 'Initialization complete\n');
      await waitFor(async () => mainOf(await shell.windows()), { what: 'the revealed main window' });
    } finally {
      await shell.stop();
    }
  });
});
