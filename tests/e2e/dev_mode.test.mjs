// The page developers' mode of a debug build: the main window on a live-reloading dev server
// with the application's standing, with or without a backend, and every window's page console
// on standard error and in the log.
import assert from 'node:assert/strict';
import http from 'node:http';
import { describe, test } from 'node:test';

import { launchShell, suiteDisplay, waitFor } from './harness.mjs';

const suite = suiteDisplay();

const devPort = 5173;
const devUrl = `http://127.0.0.1:${devPort}/`;

const mainOf = (windows) => windows.find((w) => w.maximized && !w.dialog);

// A dev server on loopback: it serves `files` (a function of the path may build one), records
// what pages report to POST /report and every path asked for, and tells the pages listening on
// /live to reload, as a live-reloading server does when a source changes.
async function startDevServer(files) {
  const reports = [];
  const asked = [];
  const live = new Set();
  const server = http.createServer((request, response) => {
    const pathname = new URL(request.url, devUrl).pathname;
    asked.push(pathname);
    if (pathname === '/report') {
      let body = '';
      request.on('data', (chunk) => { body += chunk; });
      request.on('end', () => {
        reports.push(JSON.parse(body));
        response.writeHead(204).end();
      });
      return;
    }
    if (pathname === '/live') {
      response.writeHead(200, { 'content-type': 'text/event-stream', 'cache-control': 'no-store' });
      response.write(': listening\n\n');
      live.add(response);
      request.on('close', () => live.delete(response));
      return;
    }
    const name = pathname === '/' ? 'index.html' : pathname.slice(1);
    const file = typeof files[name] === 'function' ? files[name]() : files[name];
    if (file === undefined) return response.writeHead(404).end();
    const type = name.endsWith('.js') ? 'text/javascript' : 'text/html';
    response.writeHead(200, { 'content-type': type, 'cache-control': 'no-store' }).end(file);
  });
  await new Promise((resolve) => server.listen(devPort, '127.0.0.1', resolve));
  return {
    reports,
    asked,
    reload() {
      for (const response of live) response.write('data: reload\n\n');
    },
    stop() {
      for (const response of live) response.destroy();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

// A page that reports its version, its address and what the bridge answers it, and reloads when
// the dev server says so.
const versionedApp = (version) => `const report = (data) => fetch('/report', { method: 'POST', body: JSON.stringify(data) });
__HOST__.app.getVersion().then(
  (appVersion) => report({ version: ${version}, href: location.href, appVersion }),
  (error) => report({ version: ${version}, href: location.href, refused: String(error) }));
new EventSource('/live').onmessage = () => location.reload();
`;
const indexPage = '<!doctype html><title>dev</title><body>dev<script src="/app.js"></script></body>';

describe('the dev server in the main window', () => {
  test('without a backend the main window shows it with standing and follows its reloads', async () => {
    let version = 1;
    const dev = await startDevServer({ 'index.html': indexPage, 'app.js': () => versionedApp(version) });
    const shell = await launchShell({
      display: suite.display,
      backend: false,
      env: { TARVUNO_DEV_URL: devUrl, TARVUNO_DEV_NO_BACKEND: '1' },
    });
    try {
      await waitFor(async () => mainOf(await shell.windows()), { what: 'the revealed main window' });
      const first = await waitFor(() => dev.reports.find((r) => r.version === 1), { what: 'the first version' });
      assert.deepEqual(first, { version: 1, href: devUrl, appVersion: '1.0.1' });
      assert.equal((await shell.windows()).length, 1, 'the splash is closed');

      version = 2;
      dev.reload();
      const second = await waitFor(() => dev.reports.find((r) => r.version === 2), { what: 'the reloaded version' });
      assert.deepEqual(second, { version: 2, href: devUrl, appVersion: '1.0.1' });

      assert.doesNotMatch(shell.stdout, /Waiting for sidecar/, 'no backend was started');
      await shell.logged(new RegExp(`INFO  the main page loads from the dev server ${devUrl} \\(no backend\\)\n`));
    } finally {
      await shell.stop();
      await dev.stop();
    }
  });

  test('with a backend the backend starts and serves, and the main page is the dev server\'s', async () => {
    const dev = await startDevServer({ 'index.html': indexPage, 'app.js': versionedApp(1) });
    const shell = await launchShell({ display: suite.display, env: { TARVUNO_DEV_URL: devUrl } });
    try {
      await waitFor(async () => mainOf(await shell.windows()), { what: 'the revealed main window' });
      const report = await waitFor(() => dev.reports[0], { what: 'the dev page' });
      assert.deepEqual(report, { version: 1, href: devUrl, appVersion: '1.0.1' });
      assert.match(shell.stdout, /Waiting for sidecar to be ready...\nSidecar is ready!\n/);
      assert.ok(shell.backendPid(), 'the backend runs');
      assert.deepEqual(shell.reports(), [], "the backend's own page was never loaded");
    } finally {
      await shell.stop();
      await dev.stop();
    }
  });

  test("another program on the backend's port still fails the start, and the dev page never loads", async () => {
    const dev = await startDevServer({ 'index.html': indexPage, 'app.js': versionedApp(1) });
    const squatter = http.createServer((request, response) => response.end('squatter'));
    await new Promise((resolve) => squatter.listen(9990, '127.0.0.1', resolve));
    const shell = await launchShell({
      display: suite.display,
      portHeld: true,
      backend: { keepOnListenError: true },
      env: { TARVUNO_DEV_URL: devUrl },
    });
    try {
      const named = `port 9990 is held by another program: node (pid ${process.pid}), listening on 127.0.0.1:9990`;
      await shell.logged(`ERROR ${named}\n`);
      assert.equal((await shell.windows()).length, 1, 'the main window stays hidden');
      assert.deepEqual(dev.asked, [], 'the dev server was never asked for a page');
    } finally {
      await shell.stop();
      await new Promise((resolve) => squatter.close(resolve));
      await dev.stop();
    }
  });
});

describe('page consoles', () => {
  test("every window's console, uncaught errors and unhandled rejections reach stderr and the log", async () => {
    // Each statement on a line of its own: the lines say where each entry came from.
    const app = [
      "console.log('hello', { a: 1 });",
      "console.warn('careful');",
      "setTimeout(() => { throw new TypeError('boom'); }, 0);",
      "Promise.reject(new Error('nope'));",
      "new __HOST__.window.WebviewWindow('invoice', { url: 'invoice.html', title: 'Faktur' });",
    ].join('\n');
    const dev = await startDevServer({
      'index.html': indexPage,
      'app.js': app,
      'invoice.html': '<!doctype html><title>Faktur</title><script src="/invoice.js"></script>',
      'invoice.js': "console.error('from the invoice', 42);",
    });
    const shell = await launchShell({
      display: suite.display,
      backend: false,
      env: { TARVUNO_DEV_URL: devUrl, TARVUNO_DEV_NO_BACKEND: '1' },
    });
    try {
      const at = (file, line) => `\\(${devUrl.replaceAll('.', '\\.')}${file}:${line}:\\d+\\)`;
      const expected = [
        ['INFO ', `page main: console\\.log: hello \\{"a":1\\} ${at('app.js', 1)}`],
        ['WARN ', `page main: console\\.warn: careful ${at('app.js', 2)}`],
        ['ERROR', `page main: uncaught error: TypeError: boom ${at('app.js', 3)}`],
        ['ERROR', `page main: unhandled rejection: Error: nope ${at('app.js', 4)}`],
        ['ERROR', `page invoice: console\\.error: from the invoice 42 ${at('invoice.js', 1)}`],
      ];
      await waitFor(() => expected.every(([, line]) => new RegExp(`^${line}$`, 'm').test(shell.stderr)), {
        what: 'every entry on stderr',
      }).catch((error) => { throw new Error(`${error.message}; it says:\n${shell.stderr}`); });
      for (const [level, line] of expected) await shell.logged(new RegExp(`${level} ${line}\n`));
    } finally {
      await shell.stop();
      await dev.stop();
    }
  });
});
