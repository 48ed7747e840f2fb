// One run of the bridge driver in a real web view: two servers on loopback (the application's
// origin and another one), the driver's two windows on their pages, and what the pages report.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

import { startDisplay, waitFor } from '../../e2e/harness.mjs';

function serve(routes, reports) {
  const server = http.createServer((request, response) => {
    if (request.method === 'POST' && request.url === '/report') {
      const body = [];
      request.on('data', (chunk) => body.push(chunk));
      request.on('end', () => {
        reports.push(JSON.parse(Buffer.concat(body).toString('utf8')));
        response.writeHead(204).end();
      });
      return;
    }
    const route = routes()[request.url];
    if (route === undefined) return response.writeHead(404).end();
    if (typeof route === 'function') return route(request, response);
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(route);
  });
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () => resolve({ server, origin: `http://127.0.0.1:${server.address().port}` })));
}

// `pages({ app, other })` gives the routes of both servers; `main` and `splash` name the paths of
// the two windows' pages on the application's and the other origin.
export async function startSession({ pages, main, splash, finished }) {
  const session = { reports: [], stderr: '', command: '' };
  const origins = {};
  const routes = (which) => () => ({ ...pages(origins)[which], '/command': session.command });
  session.display = await startDisplay();
  session.other = await serve(routes('other'), session.reports);
  session.app = await serve(routes('app'), session.reports);
  origins.app = session.app.origin;
  origins.other = session.other.origin;
  session.home = fs.mkdtempSync(path.join(os.tmpdir(), 'bridge-webview-'));
  const home = session.home;
  session.driver = spawn(process.env.BRIDGE_WEBVIEW_DRIVER,
    [`${origins.app}/`, `${origins.app}${main}`, `${origins.other}${splash}`], {
      env: { ...session.display.env, HOME: home, XDG_DATA_HOME: home, XDG_CACHE_HOME: home, NO_AT_BRIDGE: '1' },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
  session.driver.stderr.on('data', (chunk) => { session.stderr += chunk; });
  session.exited = new Promise((resolve) => session.driver.on('exit', (code, signal) => resolve({ code, signal })));
  session.seen = (page, name) => session.reports.find((r) => r.page === page && r.name === name)?.value;
  session.all = (page, name) => session.reports.filter((r) => r.page === page && r.name === name).map((r) => r.value);
  session.stop = async () => {
    // The driver writes into its home until it has ended.
    if (session.driver.exitCode === null && session.driver.signalCode === null) {
      session.driver.kill('SIGTERM');
      await session.exited;
    }
    session.app?.server.close();
    session.other?.server.close();
    await session.display?.stop();
    // The engine's helper processes end a moment after the driver and may still write their
    // caches meanwhile; the folder is only a temporary one, so what they keep writing stays.
    try {
      fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    } catch {}
  };
  try {
    await waitFor(() => finished.every((page) => session.seen(page, 'done')),
      { timeout: 30000, what: `the pages ${finished.join(', ')} to finish` });
  } catch (error) {
    error.message += `; they reported ${JSON.stringify(session.reports)}; the driver said ${session.stderr}`;
    throw error;
  }
  return session;
}

// Page code shared by the test pages: reports to POST /report of the page's own origin, as a
// beacon so that a report survives the page navigating away.
export const common = `
  const report = (name, value) =>
    navigator.sendBeacon('/report', JSON.stringify({ page: document.title, name, value }));
  const settle = (promise, ms = 1500) => Promise.race([
    promise.then((ok) => ({ ok }), (error) => ({ error: String(error && error.message || error) })),
    new Promise((resolve) => setTimeout(() => resolve('pending'), ms)),
  ]);
  const module = (name, message) => window.__HOST_INVOKE__('host', { __hostModule: name, message });
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
`;
