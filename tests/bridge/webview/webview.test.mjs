// The bridge in the real web view under a virtual display: the pages report over HTTP what
// their calls answered.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';

import { sleep, waitFor } from '../../e2e/harness.mjs';
import { frame, mainPage, remotePage } from './pages.mjs';
import { startSession } from './session.mjs';

let session;
let display;
let other;
let reports;

before(async () => {
  session = await startSession({
    pages: (origins) => ({
      app: { '/main.html': mainPage(origins.other), '/frame.html': frame },
      other: { '/remote.html': remotePage, '/frame.html': frame },
    }),
    main: '/main.html',
    splash: '/remote.html',
    finished: ['main', 'remote'],
  });
  ({ display, other, reports } = session);
});

after(() => session?.stop());

const stderr = () => session.stderr;
const seen = (page, name) => reports.find((r) => r.page === page && r.name === name)?.value;

test('calls from the application page get the answers of their route', () => {
  assert.equal(seen('main', 'label'), 'main');
  assert.deepEqual(seen('main', 'good'), { ok: null });
  assert.deepEqual(seen('main', 'fs'), {
    error: 'The `Fs` module is not enabled. You must enable one of its APIs in the allowlist.',
  });
  assert.deepEqual(seen('main', 'pluginFoo'), { error: 'plugin foo not found' });
  assert.equal(seen('main', 'singleInstance'), 'pending');
  assert.deepEqual(seen('main', 'plain'), { error: 'not implemented' });
  assert.deepEqual(seen('main', 'badName'), {
    error: 'Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.',
  });
  assert.deepEqual(seen('main', 'emptyName'), { ok: null });
});

test('listeners hear an event last-registered first', () => {
  const { heard, ids } = seen('main', 'order');
  assert.deepEqual(heard, [['second', ids[1]], ['first', ids[0]]]);
});

test('messages without the right key are dropped with a line on stderr that never shows the key', () => {
  assert.equal(seen('main', 'wrongKeyAnswered'), undefined);
  assert.match(stderr(), /received ipc message without a __HOST_INVOKE_KEY__\n/);
  const wrong = stderr().split('\n').filter((line) => line.includes('__HOST_INVOKE_KEY__ value'));
  assert.equal(wrong.length, 1);
  assert.match(wrong[0], /"AAAAAAAAAAAAAAAAAAAA"$/);
});

test('frames of any origin get neither the key nor the call helper', () => {
  assert.deepEqual(seen('main', 'sameOriginFrame'), { invoke: 'undefined', ipc: 'undefined' });
  assert.deepEqual(seen('main', 'otherOriginFrame'), { invoke: 'undefined', ipc: 'undefined' });
});

test('a page on another port of the same host is refused with the scope text', () => {
  const { error } = seen('remote', 'plain');
  assert.ok(
    error.startsWith(`Scope not defined for window \`splashscreen\` and URL \`${other.origin}/remote.html\`. See `),
    error);
});

const x = (tool, args) => promisify(execFile)(tool, args, { env: display.env }).then((r) => r.stdout, () => '');
const windowId = async (title) => (await x('xdotool', ['search', '--name', `^${title}$`])).trim().split('\n')[0];

test('a labelled listener hears only its window; a labelled close listener holds the close until unlistened', async () => {
  await waitFor(() => seen('main', 'armed'), { what: 'the listeners' });
  const splash = await windowId('bridge-splashscreen');
  const main = await windowId('bridge-main');
  assert.ok(splash && main);
  await x('xdotool', ['windowsize', main, '500', '300']);
  await x('xdotool', ['windowsize', splash, '480', '360']);
  const splashResized = (r) => r.name === 'resize' && r.value.payload.width === 480 && r.value.payload.height === 360;
  await waitFor(() => reports.some(splashResized), { what: "the splash window's resize" });
  await sleep(500);
  const heard = reports.filter((r) => r.name === 'resize');
  assert.ok(heard.every((r) => r.value.from === 'splashscreen'), JSON.stringify(heard));

  await x('wmctrl', ['-c', 'bridge-main']);
  await waitFor(() => seen('main', 'closeRequested'), { what: 'the close request in the page' });
  await sleep(500);
  assert.equal(await windowId('bridge-main'), main, 'the main window stays open');

  session.command = 'unlisten';
  await waitFor(() => seen('main', 'unlistened'), { what: 'the page to unlisten' });
  await x('wmctrl', ['-c', 'bridge-main']);
  await waitFor(async () => !(await windowId('bridge-main')), { what: 'the main window to close' });
});
