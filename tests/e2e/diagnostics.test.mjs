// What a person sees when something fails, and what the log keeps of it: the failure screen in
// the splash window when the startup cannot reach the reveal, the notice over the main page when
// the backend stops after it, and a squatter on the frontend's port that never gets a request
// or a page with standing.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import { launchShell, processAlive, reportingPage, sleep, suiteDisplay, temporaryFolder, waitFor } from './harness.mjs';

const suite = suiteDisplay();

const teal = '15,118,110';
const entryForm = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z \[\d+\] (INFO |WARN |ERROR) ./;

const splashOf = (windows) => windows.find((w) => w.width === 600 && w.height === 400);
const mainOf = (windows) => windows.find((w) => w.maximized && !w.dialog);
const dialogs = async (shell) => (await shell.windows()).filter((w) => w.dialog);

// The colour of one pixel of a window, as "r,g,b" (ImageMagick names some colours instead of
// writing srgb(…), but always gives the numbers first).
async function pixel(shell, id, x, y) {
  const text = await shell.x('import', ['-window', id, '-crop', `1x1+${x}+${y}`, '-depth', '8', 'txt:-']);
  return (text.match(/: \((\d+,\d+,\d+)/) ?? ['', ''])[1];
}

// The text of the page a window shows, once it holds `expected`.
const textShowing = (shell, id, expected, options = {}) => waitFor(async () => {
  const text = await shell.pageText(id);
  return text.includes(expected) && text;
}, { what: `a page saying "${expected}"`, ...options });

// Waits until the pixel at (x, y) of a window satisfies `wanted`: the built-in page may take a
// moment to be drawn after it has taken the keyboard.
const drawn = (shell, id, x, y, wanted, what) =>
  waitFor(async () => wanted(await pixel(shell, id, x, y)), { what });
// The white of the primary button and the failure screen's teal beside it: the splash below is
// white there too, so the button alone does not show that the screen is drawn.
const failureScreenDrawn = async (shell, id) => {
  await drawn(shell, id, 10, 390, (rgb) => rgb === teal, 'the failure screen on the splash');
  await drawn(shell, id, 480, 348, (rgb) => rgb === '255,255,255', 'the failure screen\'s button');
};
// The page below the notice is dimmed.
const noticeDrawn = (shell, id) =>
  drawn(shell, id, 10, 700, (rgb) => rgb !== '' && Number(rgb.split(',')[0]) < 160, 'the notice over the page');

// Saves a screenshot of the window, into TARVUNO_E2E_SCREENSHOTS when set (to be looked at
// after the run), else beside the shell.
async function screenshot(shell, id, name) {
  const file = path.join(process.env.TARVUNO_E2E_SCREENSHOTS ?? shell.dir, `${name}.png`);
  await shell.x('import', ['-window', id, file]);
  return file;
}

function assertWholeEntries(log) {
  for (const line of log.split('\n').filter(Boolean)) assert.match(line, entryForm);
}

// Gives the test backend another configuration for its next start.
function reconfigureBackend(shell, change) {
  const file = path.join(shell.dir, 'backend.json');
  const config = JSON.parse(fs.readFileSync(file, 'utf8'));
  fs.writeFileSync(file, JSON.stringify(change(config)));
}

// Another program on the frontend's port: a node server on `address`:9990 that records every
// connection and request in a file, and serves `page` (reports it gets are recorded too).
async function startSquatter({ address = '127.0.0.1', page = '<title>squatter</title>squatter' } = {}) {
  const folder = temporaryFolder('tarvuno-squatter-');
  const record = path.join(folder, 'seen.jsonl');
  const script = `
    const fs = require('fs');
    const http = require('http');
    const [record, address, page] = process.argv.slice(1);
    const note = (what) => fs.appendFileSync(record, JSON.stringify(what) + '\\n');
    const server = http.createServer((request, response) => {
      const body = [];
      request.on('data', (chunk) => body.push(chunk));
      request.on('end', () => {
        note({ request: request.url, body: Buffer.concat(body).toString() });
        response.writeHead(200, { 'content-type': 'text/html', 'x-squatter': '1' }).end(page);
      });
    });
    server.on('connection', () => note({ connection: true }));
    server.listen(9990, address, () => process.stdout.write('listening\\n'));
  `;
  const child = spawn(process.execPath, ['-e', script, record, address, page], { stdio: ['ignore', 'pipe', 'inherit'] });
  await new Promise((resolve, reject) => {
    child.stdout.once('data', resolve);
    child.once('exit', () => reject(new Error('the squatter did not start')));
  });
  return {
    pid: child.pid,
    seen: () => (fs.existsSync(record) ? fs.readFileSync(record, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line)) : []),
    stop: () => new Promise((resolve) => {
      child.once('exit', resolve);
      child.kill();
    }),
  };
}

describe('the failure screen', () => {
  test('without a backend the splash says what failed and where the log is; Keluar ends the shell', async () => {
    const shell = await launchShell({ display: suite.display, backend: false });
    try {
      const splash = await waitFor(async () => splashOf(await shell.windows()), { what: 'the splash window' });
      const text = await textShowing(shell, splash.id, 'Coba lagi');
      assert.match(text, /Tarvuno tidak dapat dimulai/);
      assert.match(text, /Layanan penagihan Tarvuno tidak dapat dijalankan\./);
      assert.match(text, /Failed to spawn sidecar: No such file or directory \(os error 2\)/);
      assert.ok(text.includes(`Catatan lengkap ada di ${shell.logFile}`), text);
      assert.match(text, /Keluar/);
      await failureScreenDrawn(shell, splash.id);
      await screenshot(shell, splash.id, 'failure-no-backend');
      // The console line stays as it was.
      assert.match(shell.stderr, /Failed to spawn sidecar: No such file or directory \(os error 2\)\n/);

      // The focus is on "Coba lagi"; "Keluar" is the button before it.
      await shell.keys(splash.id, 'shift+Tab', 'Return');
      const { code } = await shell.exit;
      assert.equal(code, 0);
      const log = shell.log();
      assertWholeEntries(log);
      assert.match(log, /ERROR Failed to spawn sidecar: No such file or directory \(os error 2\)\n/);
      assert.match(log, /INFO  the person chose to quit on the failure screen\n/);
      assert.match(log, /INFO  the shell ends with exit code 0\n/);
    } finally {
      await shell.stop();
    }
  });

  test('a backend that fails at start shows its words and exit code; Coba lagi starts it again', async () => {
    const shell = await launchShell({
      display: suite.display,
      backend: { crash: { line: 'cannot open database /var/lib/tarvuno/billing.db: permission denied', code: 2 } },
    });
    try {
      const splash = await waitFor(async () => splashOf(await shell.windows()), { what: 'the splash window' });
      const text = await textShowing(shell, splash.id, 'Coba lagi');
      assert.match(text, /Layanan penagihan berhenti sebelum siap \(kode keluar 2\)\./);
      assert.match(text, /Baris terakhir dari layanan penagihan:\s+cannot open database \/var\/lib\/tarvuno\/billing\.db: permission denied/);
      assert.match(text, /the sidecar (had )?ended with exit code 2/);
      await failureScreenDrawn(shell, splash.id);
      await screenshot(shell, splash.id, 'failure-backend-crash');
      const first = shell.backendPid();
      const log = await shell.logged(new RegExp(`ERROR backend \\(pid ${first}\\) ended with exit code 2\n`));
      assert.match(log, new RegExp(`INFO  backend \\S+/tarvuno started \\(pid ${first}\\)\n`));
      assert.match(log, /WARN  backend stderr: cannot open database \/var\/lib\/tarvuno\/billing\.db: permission denied\n/);

      reconfigureBackend(shell, ({ crash, ...rest }) => rest);
      await shell.keys(splash.id, 'Return');
      await waitFor(async () => mainOf(await shell.windows()), { what: 'the revealed main window' });
      const loaded = await waitFor(() => shell.reports().find((r) => r.loaded), { what: 'the billing page' });
      assert.equal(loaded.loaded, 'http://localhost:9990/');
      assert.notEqual(shell.backendPid(), first);
      await shell.logged(/INFO  the person chose to try the startup again\n/);
      assert.equal(shell.stdout.match(/Waiting for sidecar to be ready...\nSidecar is ready!\n/g)?.length, 2);
    } finally {
      await shell.stop();
    }
  });

  test('a backend that never serves the main page fails the startup after the wait', { timeout: 90000 }, async () => {
    const shell = await launchShell({ display: suite.display, backend: { listenDelayMs: 600000 } });
    try {
      const splash = await waitFor(async () => splashOf(await shell.windows()), { what: 'the splash window' });
      const text = await textShowing(shell, splash.id, 'Coba lagi', { timeout: 60000, interval: 1000 });
      assert.match(text, /Layanan penagihan tidak menyajikan halaman Tarvuno dalam waktu yang ditunggu\./);
      assert.match(text, /the sidecar did not take connections on port 9990 within 30 s/);
      assert.match(text, /backend up/);
      await failureScreenDrawn(shell, splash.id);
      await screenshot(shell, splash.id, 'failure-no-answer');
      await shell.logged(/ERROR the sidecar did not take connections on port 9990 within 30 s\n/);
      assert.equal((await shell.windows()).length, 1, 'the main window stays hidden');
    } finally {
      await shell.stop();
    }
  });

  test('logging into a folder that cannot be made changes nothing of a startup that succeeds', async () => {
    const shell = await launchShell({ display: suite.display, env: { XDG_STATE_HOME: '/dev/null/state' } });
    try {
      await waitFor(async () => mainOf(await shell.windows()), { what: 'the revealed main window' });
      await waitFor(() => shell.reports().find((r) => r.loaded), { what: 'the billing page' });
      assert.match(shell.stdout, /Waiting for sidecar to be ready...\nSidecar is ready!\n/);
      assert.equal(shell.stderr, '');
    } finally {
      await shell.stop();
    }
  });
});

describe('another program on the frontend port', () => {
  test('a squatter before the start gets no request, and the failure names it', async () => {
    const squatter = await startSquatter();
    try {
      const shell = await launchShell({ display: suite.display, portHeld: true, backend: { keepOnListenError: true } });
      try {
        const splash = await waitFor(async () => splashOf(await shell.windows()), { what: 'the splash window' });
        const text = await textShowing(shell, splash.id, 'Coba lagi');
        assert.match(text, /Port halaman Tarvuno dipakai oleh program lain, jadi halaman itu tidak dimuat\./);
        const named = `port 9990 is held by another program: node (pid ${squatter.pid}), listening on 127.0.0.1:9990`;
        assert.ok(text.includes(named), text);
        assert.match(text, /cannot listen on 9990: EADDRINUSE/);
        await failureScreenDrawn(shell, splash.id);
        await screenshot(shell, splash.id, 'failure-port-taken');
        await shell.logged(`ERROR ${named}\n`);
        assert.equal((await shell.windows()).length, 1, 'the main window stays hidden');
        assert.deepEqual(squatter.seen(), [], 'the shell neither connected nor asked for a page');
      } finally {
        await shell.stop();
      }
    } finally {
      await squatter.stop();
    }
  });

  test("a page a squatter serves after the backend stopped has no standing", async () => {
    // The billing page loads itself again once something else answers on its port.
    const page = reportingPage('index', `
      setInterval(async () => {
        const answer = await fetch('/anyone-else').catch(() => null);
        if (answer?.headers.get('x-squatter')) location.reload();
      }, 200);
    `);
    const squatterPage = `<title>squatter</title><script>
      const report = (body) => fetch('/report', { method: 'POST', body });
      window.__HOST_INVOKE__('host', { __hostModule: 'Event', message: { cmd: 'emit', event: 'x' } })
        .then(() => report('granted'), (error) => report('refused: ' + error));
    </script>`;
    const shell = await launchShell({ display: suite.display, pages: { 'index.html': page } });
    let squatter;
    try {
      await waitFor(async () => mainOf(await shell.windows()), { what: 'the revealed main window' });
      await waitFor(() => shell.reports().find((r) => r.loaded), { what: 'the billing page' });
      const backend = shell.backendPid();
      process.kill(backend, 'SIGKILL');
      await waitFor(() => !processAlive(backend), { what: 'the backend to end' });
      squatter = await startSquatter({ page: squatterPage });
      const report = await waitFor(() => squatter.seen().find((s) => s.request === '/report'), { what: "the squatter page's report" });
      assert.equal(report.body, 'refused: The page at `http://localhost:9990/` is not served by the application\'s backend');
      await shell.logged(/ERROR bridge: the page at http:\/\/localhost:9990\/ in window `main` has no standing: no backend runs\n/);
    } finally {
      await shell.stop();
      await squatter?.stop();
    }
  });
});

describe('a backend that stops after the reveal', () => {
  test('the notice over the main page says so; the shell keeps working; Mulai ulang brings the page back', async () => {
    const shell = await launchShell({
      display: suite.display,
      backend: { stop: { afterMs: 5000, line: 'database connection lost', code: 3 } },
    });
    try {
      const main = await waitFor(async () => mainOf(await shell.windows()), { what: 'the revealed main window' });
      await waitFor(() => shell.reports().find((r) => r.loaded), { what: 'the billing page' });
      const first = shell.backendPid();
      const text = await textShowing(shell, main.id, 'Mulai ulang');
      assert.match(text, /Layanan penagihan berhenti \(kode keluar 3\)\./);
      assert.match(text, /database connection lost/);
      assert.ok(text.includes(`Catatan lengkap ada di ${shell.logFile}`), text);
      await noticeDrawn(shell, main.id);
      await screenshot(shell, main.id, 'notice-backend-stopped');

      // Meanwhile the close box still asks, and a second launch still hands over.
      await shell.requestClose(main.id);
      const [question] = await waitFor(async () => (await dialogs(shell)).length === 1 && dialogs(shell), { what: 'the exit question' });
      await shell.keys(question.id, 'Escape');
      await waitFor(async () => (await dialogs(shell)).length === 0, { what: 'the question to go' });
      assert.equal((await shell.relaunch([]).exit).code, 0);
      await waitFor(() => shell.stdout.includes(`Tarvuno, ["${shell.dir}/tarvuno-shell"], ${shell.dir}\n`), { what: 'the hand-off line' });

      reconfigureBackend(shell, ({ stop, ...rest }) => rest);
      await shell.keys(main.id, 'Return');
      await waitFor(() => shell.reports().filter((r) => r.loaded).length === 2, { what: 'the billing page again' });
      assert.notEqual(shell.backendPid(), first);
      const back = await textShowing(shell, main.id, 'index');
      assert.doesNotMatch(back, /Mulai ulang/);

      const log = await shell.logged(/INFO  the person chose to start the backend again\n/);
      assertWholeEntries(log);
      assert.match(log, /WARN  backend stderr: database connection lost\n/);
      assert.match(log, new RegExp(`ERROR backend \\(pid ${first}\\) ended with exit code 3\n`));
      assert.match(log, /INFO  took a hand-off from a later launch: Tarvuno, \[/);
      const launches = new Set([...log.matchAll(/\[(\d+)\] INFO  Tarvuno \S+ starts\n/g)].map((m) => m[1]));
      assert.equal(launches.size, 2, 'both launches logged');
      assert.match(log, /INFO  handed this launch over to the shell that runs already\n/);

      // The shell that ends its backend itself shows nothing and logs no failure.
      await shell.requestClose(main.id);
      const [yes] = await waitFor(async () => (await dialogs(shell)).length === 1 && dialogs(shell), { what: 'the exit question' });
      await shell.keys(yes.id, 'alt+y');
      assert.equal((await shell.exit).code, 0);
      assert.equal(shell.log().match(/ERROR backend \(pid \d+\) ended/g)?.length, 1);
    } finally {
      await shell.stop();
    }
  });
});
