// The demo (demo/backend) in the real shell: its billing page ends a rental only after the
// question, notifies when a prepaid rental runs out, streams the backend's export, opens an
// invoice in a second window by label, shows the update status and a second launch. The page
// records what it did in the demo backend's journal, which the test reads over HTTP.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { launchShell, processAlive, setting, sleep, startDisplay, startVendor, temporaryFolder, waitFor } from './harness.mjs';
import { startBus } from './session_bus.mjs';

const demoBackend = setting('TARVUNO_DEMO_BACKEND', 'the demo backend, build/debug/demo/backend/bin/tarvuno');
const backend = 'http://127.0.0.1:9990';

let display;
let vendor;
let bus;
let shell;
let main;
let backendPid;

// The demo backend writes no pid file: it is the shell's child that runs the `tarvuno` laid out
// beside it.
function demoBackendOf(shellPid) {
  const tasks = fs.readdirSync(`/proc/${shellPid}/task`);
  const children = tasks.flatMap((task) => fs.readFileSync(`/proc/${shellPid}/task/${task}/children`, 'utf8').split(' ').filter(Boolean));
  return children.map(Number).find((pid) => {
    try {
      return fs.readlinkSync(`/proc/${pid}/exe`) === path.join(shell.dir, 'tarvuno');
    } catch {
      return false;
    }
  });
}

const activity = async () => (await (await fetch(`${backend}/api/activity`)).json()).map((entry) => entry.text);
const entry = (pattern) => waitFor(async () => (await activity()).find((text) => pattern.test(text)), { what: String(pattern) });
const rental = async (unit) => (await (await fetch(`${backend}/api/rentals`)).json()).find((r) => r.unit === unit);
const question = () =>
  waitFor(async () => {
    const found = (await shell.windows('Akhiri rental')).filter((w) => w.dialog);
    return found.length === 1 && found[0];
  }, { what: 'the question before ending the rental' });

// A server on the backend's port that closes its connection first, as a backend of an earlier
// run does: its side of the connection waits out TIME_WAIT on the port the next backend takes.
async function leavePortInTimeWait() {
  const server = http.createServer((request, response) => response.writeHead(200, { connection: 'close' }).end('ok'));
  await new Promise((resolve) => server.listen(9990, '127.0.0.1', resolve));
  await (await fetch(backend)).text();
  await new Promise((resolve) => server.close(resolve));
}

before(async () => {
  const folder = temporaryFolder('tarvuno-e2e-demo-');
  await leavePortInTimeWait();
  display = await startDisplay();
  vendor = await startVendor();
  bus = await startBus(folder, display.env);
  // The demo backend is laid out as `tarvuno`, the program the shell starts and pages run.
  shell = await launchShell({
    display,
    sidecar: demoBackend,
    env: { DBUS_SESSION_BUS_ADDRESS: bus.address, TARVUNO_DEMO_RUNOUT_SECONDS: '12' },
  });
  main = await waitFor(async () => (await shell.windows()).find((w) => w.maximized && !w.dialog), { what: 'the revealed main window', timeout: 60000 });
  backendPid = demoBackendOf(shell.child.pid);
  assert.ok(backendPid, `the shell runs the demo backend: ${shell.stdout}${shell.stderr}`);
});

after(async () => {
  await shell?.stop();
  if (backendPid) {
    try {
      await waitFor(() => !processAlive(backendPid), { what: 'the demo backend to end with the shell', timeout: 10000 });
    } finally {
      if (processAlive(backendPid)) process.kill(backendPid, 'SIGKILL');
    }
  }
  bus?.stop();
  await vendor?.stop();
  await display?.stop();
});

describe('the demo in the shell', () => {
  test('the page checks for updates on load and shows the status', async () => {
    assert.equal(await entry(/^Pembaruan /), 'Pembaruan diperiksa: versi terbaru (1.0.1)');
  });

  test('a prepaid rental that runs out raises a notification', async () => {
    const call = await waitFor(() => bus.notifyCalls().find((c) => c.includes('Waktu habis')), { what: 'the notification', timeout: 40000 });
    assert.match(call, /^\s+string "Waktu habis: PS-02"$/m);
    assert.match(call, /^\s+string "Sari · paket 1 jam selesai"$/m);
    assert.equal(await entry(/^Waktu habis/), 'Waktu habis: PS-02 (Sari)');
  });

  test('ending a rental asks first: Batal keeps it running, Akhiri ends it', async () => {
    await shell.keys(main.id, 'F2');
    await shell.keys((await question()).id, 'Escape');
    await sleep(1000);
    assert.equal((await rental('PS-01')).ended, null);

    await shell.keys(main.id, 'F2');
    await shell.keys((await question()).id, 'Return');
    const ended = await waitFor(async () => { const r = await rental('PS-01'); return r.ended !== null && r; }, { what: 'PS-01 to end' });
    assert.equal(await entry(/^Rental PS-01/), `Rental PS-01 diakhiri · Rp ${ended.bill.toLocaleString('id-ID')}`);
  });

  test('the invoice opens in a second window by label, and only once', async () => {
    await shell.keys(main.id, 'F3');
    await waitFor(async () => (await shell.windows('Invoice PS-01')).length === 1, { what: 'the invoice window' });
    assert.equal(await entry(/^Invoice /), 'Invoice PS-01 dibuka');
    await shell.keys(main.id, 'F3');
    await sleep(1500);
    assert.equal((await shell.windows('Invoice PS-01')).length, 1);
    assert.equal((await activity()).filter((text) => text.startsWith('Invoice ')).length, 1);
  });

  test('Ekspor runs the backend in its export mode and takes every line', async () => {
    await shell.keys(main.id, 'F8');
    assert.equal(await entry(/^Ekspor /), 'Ekspor selesai: 25 baris');
  });

  test('a second launch hands over, and the page says this window is the one', async () => {
    const second = shell.relaunch();
    assert.deepEqual(await second.exit, { code: 0, signal: null });
    assert.equal(await entry(/^Tarvuno dibuka lagi/), 'Tarvuno dibuka lagi: jendela yang sudah berjalan dipakai');
  });
});
