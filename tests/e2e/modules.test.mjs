// The global API of the real shell: the application's name and versions, a question asked in a
// dialog owned by the main window and answered with the keyboard, the refused window.confirm,
// and notifications reaching a notification service on a private session bus.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { commandPolling, launchShell, reportingPage, setting, startDisplay, startVendor, temporaryFolder, waitFor } from './harness.mjs';
import { startBus } from './session_bus.mjs';

const hostVersion = setting('TARVUNO_HOST_VERSION', "the bridge host's version, the project's version");

let display;
let vendor;
let bus;
let shell;
let folder;

const page = reportingPage('index', commandPolling);
// Runs `source` in the page and waits for the report it makes under `key`.
async function inPage(key, source) {
  shell.command({ run: source });
  return waitFor(() => shell.reports().find((r) => key in r), { what: `the page's ${key}` });
}
const dialogsNamed = async (title) => (await shell.windows(title)).filter((w) => w.dialog);
const transientFor = async (id) => {
  const property = await shell.x('xprop', ['-id', id, 'WM_TRANSIENT_FOR']);
  const owner = property.match(/window id # (0x[0-9a-f]+)/i);
  return owner ? Number(owner[1]) : null;
};

before(async () => {
  folder = temporaryFolder('tarvuno-e2e-modules-');
  display = await startDisplay();
  vendor = await startVendor();
  bus = await startBus(folder, display.env);
  shell = await launchShell({ display, pages: { 'index.html': page }, env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
  await waitFor(async () => (await shell.windows()).find((w) => w.maximized && !w.dialog), { what: 'the revealed main window' });
});

after(async () => {
  await shell?.stop();
  bus?.stop();
  await vendor?.stop();
  await display?.stop();
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

describe('the global API in the shell', () => {
  test('app reads the name and versions; hide is refused; the notification permission is granted', async () => {
    const { app } = await inPage('app', `
      Promise.all([__HOST__.app.getName(), __HOST__.app.getVersion(), __HOST__.app.getHostVersion(),
                   __HOST__.app.hide().catch((e) => 'refused: ' + e)])
        .then((app) => report({ app, permission: Notification.permission }))`);
    assert.deepEqual(app.slice(0, 3), ['Tarvuno', '1.0.1', hostVersion]);
    assert.match(app[3], /^refused: 'app > hide' not in the allowlist \(/);
    assert.equal(shell.reports().find((r) => r.app).permission, 'granted', JSON.stringify(shell.reports()) + shell.stderr);
  });

  test('ask shows a dialog owned by the main window; other calls go on while it is open', async () => {
    const main = (await shell.windows()).find((w) => w.maximized && !w.dialog);
    shell.command({ run: `__HOST__.dialog.ask('Stop the rental?', { title: 'Rentals', okLabel: 'Stop', cancelLabel: 'Keep' })
      .then((answer) => report({ custom: answer }))` });
    const [dialog] = await waitFor(async () => { const d = await dialogsNamed('Rentals'); return d.length === 1 && d; },
      { what: 'the question' });
    assert.equal(await transientFor(dialog.id), Number(main.id));

    const { nameWhileAsking } = await inPage('nameWhileAsking', '__HOST__.app.getName().then((nameWhileAsking) => report({ nameWhileAsking }))');
    assert.equal(nameWhileAsking, 'Tarvuno');

    // The first button, the Ok button with the custom label, has the focus.
    await shell.keys(dialog.id, 'Return');
    const { custom } = await waitFor(() => shell.reports().find((r) => 'custom' in r), { what: 'the answer' });
    assert.equal(custom, true);

    shell.command({ run: `__HOST__.dialog.ask('Keep it?', { title: 'Rentals', okLabel: 'Stop', cancelLabel: 'Keep' })
      .then((answer) => report({ second: answer }))` });
    const [again] = await waitFor(async () => { const d = await dialogsNamed('Rentals'); return d.length === 1 && d; },
      { what: 'the second question' });
    await shell.keys(again.id, 'Tab', 'Return');
    const { second } = await waitFor(() => shell.reports().find((r) => 'second' in r), { what: 'the second answer' });
    assert.equal(second, false);
  });

  test('askDialog alone asks Yes or No under the product name; No answers false', async () => {
    shell.command({ run: `__HOST__.invoke('host', { __hostModule: 'Dialog', message: { cmd: 'askDialog', message: 'Plain?' } })
      .then((answer) => report({ plain: answer }))` });
    const [dialog] = await waitFor(async () => { const d = await dialogsNamed('Tarvuno'); return d.length === 1 && d; },
      { what: 'the plain question' });
    await shell.keys(dialog.id, 'alt+n');
    const { plain } = await waitFor(() => shell.reports().find((r) => 'plain' in r), { what: 'the plain answer' });
    assert.equal(plain, false);
  });

  test('a NUL in a dialog\'s title is shown as U+FFFD with the rest of the title', async () => {
    shell.command({ run: `__HOST__.invoke('host', { __hostModule: 'Dialog', message: { cmd: 'askDialog', title: 'Due\\u0000soon', message: 'Room 4\\u0000 ends' } })
      .then((answer) => report({ nul: answer }))` });
    const [dialog] = await waitFor(async () => { const d = await dialogsNamed('Due\uFFFDsoon'); return d.length === 1 && d; },
      { what: 'the question with its whole title' });
    await shell.keys(dialog.id, 'alt+n');
    const { nul } = await waitFor(() => shell.reports().find((r) => 'nul' in r), { what: 'the answer' });
    assert.equal(nul, false);
  });

  test('window.confirm is refused as not allowed and shows nothing', async () => {
    const { confirmed } = await inPage('confirmed', `window.confirm('Sure?').then(
      (answer) => report({ confirmed: 'answered ' + answer }), (reason) => report({ confirmed: reason }))`);
    assert.match(confirmed, /^'dialog > confirm' not in the allowlist \(/);
    assert.deepEqual((await shell.windows()).filter((w) => w.dialog), []);
  });

  test('a notification reaches the notification service with its texts and sound', async () => {
    const { sent } = await inPage('sent', `
      new Notification('Room 4 & 5', { body: 'ends soon\\nnow', sound: 'Mail' });
      __HOST__.notification.sendNotification({ title: 'Quiet one' });
      report({ sent: true })`);
    assert.equal(sent, true);
    // Notifications are shown in parallel: they may reach the service in either order.
    const calls = await waitFor(() => { const seen = bus.notifyCalls(); return seen.length >= 2 && seen; },
      { what: 'two Notify calls' });
    const loud = calls.find((call) => call.includes('Room 4'));
    const quiet = calls.find((call) => call.includes('Quiet one'));
    assert.match(loud, /^\s+string "Tarvuno"$/m);
    assert.match(loud, /^\s+string "Room 4 & 5"$/m);
    assert.ok(loud.includes('string "ends soon\nnow"'), loud);
    assert.match(loud, /string "sound-name"\s+variant\s+string "message-new-email"/);
    assert.match(loud, /string "image-data"/);
    assert.match(quiet, /string "Quiet one"/);
    assert.match(quiet, /string "suppress-sound"\s+variant\s+boolean true/);
    assert.doesNotMatch(quiet, /sound-name/);
  });

  test('a NUL in a notification\'s title or body is sent as U+FFFD with the rest of the text', async () => {
    const before = bus.notifyCalls().length;
    await inPage('sentNul', `new Notification('Room\\u00004', { body: 'ends\\u0000soon' }); report({ sentNul: true })`);
    const [call] = await waitFor(() => { const seen = bus.notifyCalls().slice(before); return seen.length >= 1 && seen; },
      { what: 'the Notify call' });
    assert.match(call, /^\s+string "Room\uFFFD4"$/m);
    assert.match(call, /^\s+string "ends\uFFFDsoon"$/m);
  });
});
