// The page scripts exactly as the bridge builds them, run against a stand-in window.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { webcrypto } from 'node:crypto';
import { describe, test } from 'node:test';
import vm from 'node:vm';

function build(request = {}) {
  const dump = process.env.BRIDGE_PAGE_SCRIPTS_DUMP;
  return JSON.parse(execFileSync(dump, [JSON.stringify(request)], { encoding: 'utf8' }));
}

// A window with just enough of a browser for the scripts: posted texts are collected, and
// event listeners of window, document and body are kept to be fired by the tests.
function makePage({ scripts, subframe = false, parentOf, readyState = 'complete', base = null }) {
  const posted = [];
  const handlers = { window: {}, document: {}, body: {} };
  const on = (target) => (type, handler) => {
    (handlers[target][type] ||= []).push(handler);
  };
  const location = { href: 'http://localhost:9990/start' };
  const context = vm.createContext({
    console,
    setTimeout,
    crypto: webcrypto,
    location,
    ipc: Object.freeze({ postMessage: (text) => posted.push(JSON.parse(text)) }),
    document: {
      readyState,
      addEventListener: on('document'),
      body: { addEventListener: on('body') },
      querySelector: (selector) => (selector === 'head base' ? base : null),
    },
  });
  vm.runInContext('globalThis.window = globalThis', context);
  const window = vm.runInContext('window', context);
  window.addEventListener = on('window');
  if (parentOf) {
    Object.defineProperty(window, 'parent', { get: () => parentOf(window) });
  } else {
    window.parent = subframe ? { location: { href: 'https://elsewhere.example/' } } : window;
  }
  for (const script of scripts) vm.runInContext(script, context);
  const fire = (target, type, event) => {
    for (const handler of handlers[target][type] || []) handler(event);
  };
  const run = (script) => vm.runInContext(script, context);
  return { window, posted, fire, run };
}

// Objects of the page's realm, as plain objects of this one.
const plain = (value) => JSON.parse(JSON.stringify(value));
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('page initialisation', () => {
  const built = build({ labels: ['main', 'splashscreen'], label: 'splashscreen' });

  test('defines the globals with their property attributes', () => {
    const { window } = makePage({ scripts: built.page });
    const attributes = (name) => {
      const d = Object.getOwnPropertyDescriptor(window, name);
      return d && { writable: d.writable, enumerable: d.enumerable };
    };
    const fixed = { writable: false, enumerable: false };
    for (const name of ['__HOST_POST_MESSAGE__', '__HOST_METADATA__', '__HOST_PATTERN__', '__HOST_IPC__', built.emitFunction]) {
      assert.deepEqual(attributes(name), fixed, name);
    }
    assert.deepEqual(attributes('__HOST_INVOKE__'), { writable: true, enumerable: true });
    assert.ok(Object.isFrozen(window.__HOST_IPC__));
    assert.equal(window.__HOST_PATTERN__.pattern, 'brownfield');
    assert.ok(Object.isFrozen(window.__HOST_PATTERN__));
    assert.deepEqual(plain(window.__HOST_METADATA__), {
      __windows: [{ label: 'main' }, { label: 'splashscreen' }],
      __currentWindow: { label: 'splashscreen' },
    });
    assert.equal(typeof window.__HOST__.transformCallback, 'function');
    assert.ok(!window.__HOST_IPC__.toString().includes(built.key));
  });

  test('asks for the notification permission, then reports the page load with the key', () => {
    const { posted } = makePage({ scripts: built.page });
    assert.equal(posted.length, 2);
    assert.deepEqual(posted[0].message, { cmd: 'isNotificationPermissionGranted' });
    assert.equal(posted[0].__hostModule, 'Notification');
    const { callback, error, ...rest } = posted[1];
    assert.deepEqual(rest, {
      url: 'http://localhost:9990/start',
      cmd: '__initialized',
      __HOST_INVOKE_KEY__: built.key,
    });
    assert.ok(Number.isInteger(callback) && Number.isInteger(error) && callback !== error);
  });

  test('a subframe gets neither the key nor the call helper, whatever the system', () => {
    for (const os of ['linux', 'windows']) {
      const { window, posted } = makePage({ scripts: build({ os }).page, subframe: true });
      assert.equal(window.__HOST_IPC__, undefined, os);
      assert.equal(window.__HOST_INVOKE__, undefined, os);
      assert.deepEqual(posted, [], os);
      assert.equal(typeof window[built.emitFunction], 'function', os);
    }
  });

  test('freezes the object prototype only when asked', () => {
    assert.ok(!Object.isFrozen(makePage({ scripts: built.page }).run('Object.prototype')));
    const frozen = makePage({ scripts: build({ freeze: true }).page });
    assert.ok(frozen.run('Object.isFrozen(Object.prototype)'));
  });
});

describe('__HOST_INVOKE__', () => {
  const built = build();

  test('settles through the reply scripts and drops both callbacks', async () => {
    const { window, posted, run } = makePage({ scripts: built.page });
    const answered = window.__HOST_INVOKE__('greet', { names: run("new Map([['a', 1]])") });
    const sent = posted.at(-1);
    assert.deepEqual(sent.names, { a: 1 });
    assert.equal(sent.cmd, 'greet');
    run(build({ reply: [[sent.callback, { ok: "it's" }]] }).reply[0]);
    assert.deepEqual(plain(await answered), { ok: "it's" });
    assert.equal(window[`_${sent.callback}`], undefined);
    assert.equal(window[`_${sent.error}`], undefined);

    const refused = window.__HOST_INVOKE__({ cmd: 'other' });
    const second = posted.at(-1);
    run(build({ reply: [[second.error, 'not implemented']] }).reply[0]);
    await assert.rejects(refused, (reason) => reason === 'not implemented');
    assert.equal(window[`_${second.callback}`], undefined);
  });

  test('rejects a command that is neither text nor object and posts nothing', async () => {
    const { window, posted } = makePage({ scripts: built.page });
    const before = posted.length;
    await assert.rejects(window.__HOST_INVOKE__(42), { message: 'Invalid argument type.' });
    assert.equal(posted.length, before);
  });

  test('queues calls made before __HOST_IPC__ exists and sends them in order', async () => {
    // The first look at `parent` (the IPC part) sees a subframe, the next ones the top frame.
    let looks = 0;
    const page = makePage({
      scripts: built.page,
      parentOf: (window) => (looks++ === 0 ? { location: {} } : window),
    });
    assert.equal(page.window.__HOST_IPC__, undefined);
    page.window.__HOST_INVOKE__('first');
    page.window.__HOST_INVOKE__('second');
    const sent = [];
    await new Promise((resolve) => setTimeout(resolve, 120));
    const arrived = Date.now();
    page.window.__HOST_IPC__ = (message) =>
      sent.push([message.__hostModule ? message.message.cmd : message.cmd, Date.now()]);
    await new Promise((resolve) => setTimeout(resolve, 80));
    assert.deepEqual(sent.map(([cmd]) => cmd), ['isNotificationPermissionGranted', '__initialized', 'first', 'second']);
    assert.ok(sent[0][1] - arrived <= 60, `sent ${sent[0][1] - arrived} ms after __HOST_IPC__`);
  });

  test('convertFileSrc follows the system', () => {
    const windows = makePage({ scripts: build({ os: 'windows' }).page }).window;
    assert.equal(
      windows.__HOST__.convertFileSrc('C:\\Users\\me\\My File.png'),
      'https://asset.localhost/C%3A%5CUsers%5Cme%5CMy%20File.png',
    );
    const linux = makePage({ scripts: built.page }).window;
    assert.equal(linux.__HOST__.convertFileSrc('/home/me/a b.png', 'stream'), 'stream://localhost/%2Fhome%2Fme%2Fa%20b.png');
  });
});

describe('replaced browser behaviour', () => {
  const built = build();
  const lastModule = (posted) => {
    const m = posted.at(-1);
    return [m.__hostModule, m.message];
  };
  const anchor = (target, href = 'https://example.org/') => ({ tagName: 'A', href, target, parentElement: null });

  test('links that open a new context go to the Shell module', () => {
    const page = makePage({ scripts: built.page });
    const click = (target) => {
      let prevented = false;
      const before = page.posted.length;
      page.fire('body', 'click', { target, preventDefault: () => (prevented = true) });
      return { prevented, sent: page.posted.length > before };
    };
    const inner = { tagName: 'SPAN', parentElement: anchor('_blank') };
    assert.deepEqual(click(inner), { prevented: true, sent: true });
    assert.deepEqual(lastModule(page.posted), ['Shell', { cmd: 'open', path: 'https://example.org/' }]);
    assert.deepEqual(click(anchor('')), { prevented: false, sent: false });
    assert.deepEqual(click(anchor('_blank', 'ftp://example.org/')), { prevented: false, sent: false });

    const based = makePage({ scripts: built.page, base: { target: '_blank' } });
    based.fire('body', 'click', { target: anchor(''), preventDefault() {} });
    assert.deepEqual(lastModule(based.posted), ['Shell', { cmd: 'open', path: 'https://example.org/' }]);
  });

  test('drag regions start dragging or toggle maximisation with the primary button only', () => {
    const page = makePage({ scripts: built.page });
    const region = { hasAttribute: (name) => name === 'data-host-drag-region' };
    const press = (button, detail, target = region) => {
      const before = page.posted.length;
      page.fire('document', 'mousedown', { target, button, detail, preventDefault() {}, stopImmediatePropagation() {} });
      return page.posted.length > before ? page.posted.at(-1).message.data.cmd.type : null;
    };
    assert.equal(press(0, 1), 'startDragging');
    assert.equal(press(0, 2), '__toggleMaximize');
    assert.equal(press(2, 1), null);
    assert.equal(press(0, 3), null);
    assert.equal(press(0, 1, { hasAttribute: () => false }), null);
  });

  test('the devtools hotkey asks the Window module', () => {
    const page = makePage({ scripts: built.page, readyState: 'loading' });
    page.fire('window', 'DOMContentLoaded', {});
    page.fire('window', 'keydown', { ctrlKey: true, shiftKey: true, code: 'KeyI' });
    assert.deepEqual(lastModule(page.posted), ['Window', { cmd: 'manage', data: { cmd: { type: '__toggleDevtools' } } }]);
  });

  test('Notification, alert and confirm go to their modules; the permission is read-only', async () => {
    const page = makePage({ scripts: built.page });
    const { Notification } = page.window;
    assert.equal(Notification.permission, 'default');
    assert.throws(() => (Notification.permission = 'granted'), { message: 'Readonly property' });
    assert.ok(Object.getOwnPropertyDescriptor(Notification, 'permission').enumerable);
    page.run(build({ reply: [[page.posted[0].callback, true]] }).reply[0]);
    await flush();
    assert.equal(Notification.permission, 'granted');

    const options = { body: 'b' };
    new Notification('t', options);
    assert.deepEqual(lastModule(page.posted), ['Notification', { cmd: 'notification', options: { body: 'b', title: 't' } }]);
    assert.ok(Object.isFrozen(options));
    page.window.alert(12);
    assert.deepEqual(lastModule(page.posted), ['Dialog', { cmd: 'messageDialog', message: '12' }]);
    assert.ok(page.window.confirm('sure?') instanceof page.window.Promise);
    assert.deepEqual(lastModule(page.posted), ['Dialog', { cmd: 'confirmDialog', message: 'sure?' }]);
  });
});

describe('events in the page', () => {
  test('the dispatcher calls matching listeners last-registered first with one shared event', () => {
    const built = build({
      listen: [
        ['e', null, 1, 901],
        ['e', 'main', 2, 902],
        ['e', 'splashscreen', 3, 903],
        ['other', null, 4, 901],
      ],
      deliver: [['e', 'main', { n: 1 }], ['e', null, null], ['none', null, 1]],
      unlisten: [['e', 2], ['e', 99], ['missing', 1]],
    });
    const page = makePage({ scripts: built.page });
    const calls = [];
    for (const id of [901, 902, 903]) {
      page.window[`_${id}`] = (event) => calls.push({ handler: id, id: event.id, event });
    }
    built.listen.forEach(page.run);
    const listeners = page.window[built.listenersObject];
    assert.equal(Object.getPrototypeOf(listeners), null);
    assert.equal(Object.getOwnPropertyDescriptor(listeners, 'e').writable, false);
    assert.equal(Object.getOwnPropertyDescriptor(page.window, built.listenersObject).enumerable, false);

    page.run(built.deliver[0]);
    assert.deepEqual(calls.map((c) => [c.handler, c.id]), [[902, 2], [901, 1]]);
    assert.equal(calls[0].event, calls[1].event);
    assert.deepEqual(plain(calls[0].event), { event: 'e', windowLabel: 'main', payload: { n: 1 }, id: 1 });

    calls.length = 0;
    page.run(built.deliver[1]);
    assert.deepEqual(calls.map((c) => c.id), [3, 2, 1]);

    calls.length = 0;
    built.unlisten.forEach(page.run);
    page.run(built.deliver[1]);
    page.run(built.deliver[2]);
    assert.deepEqual(calls.map((c) => c.id), [3, 1]);
  });

  test('window list updates replace and filter __windows', () => {
    const built = build({ labels: ['main', 'splashscreen'], replaced: ['main', 'help'], removed: 'main' });
    const page = makePage({ scripts: built.page });
    page.run(built.windowsReplaced);
    assert.deepEqual(plain(page.window.__HOST_METADATA__.__windows), [{ label: 'main' }, { label: 'help' }]);
    page.run(built.windowRemoved);
    assert.deepEqual(plain(page.window.__HOST_METADATA__.__windows), [{ label: 'help' }]);
  });
});

describe('the window namespace', () => {
  const built = build({ labels: ['main', 'help'], label: 'main' });
  const open = () => {
    const page = makePage({ scripts: built.page });
    const api = page.window.__HOST__.window;
    const last = () => page.posted.at(-1);
    // Settles the call of a posted message as the host's reply script would.
    const answer = (message, value) => page.window[`_${message.callback}`](value);
    const refuse = (message, value) => page.window[`_${message.error}`](value);
    return { page, api, last, answer, refuse };
  };
  const managed = (message) => [message.__hostModule, plain(message.message)];

  test('handle methods send manage messages for their label with the payload forms', () => {
    const { page, api, last } = open();
    const help = api.WebviewWindow.getByLabel('help');
    const icon = page.run('new Uint8Array([1, 2, 3, 4])');
    const cases = [
      [() => help.setSize(new api.LogicalSize(400.5, 300)), { type: 'setSize', payload: { type: 'Logical', data: { width: 400.5, height: 300 } } }],
      [() => help.setMinSize(null), { type: 'setMinSize', payload: null }],
      [() => help.setMaxSize(new api.PhysicalSize(9, 8)), { type: 'setMaxSize', payload: { type: 'Physical', data: { width: 9, height: 8 } } }],
      [() => help.setPosition(new api.PhysicalPosition(-3, 4)), { type: 'setPosition', payload: { type: 'Physical', data: { x: -3, y: 4 } } }],
      [() => help.setCursorPosition(new api.LogicalPosition(1, 2)), { type: 'setCursorPosition', payload: { type: 'Logical', data: { x: 1, y: 2 } } }],
      [() => help.requestUserAttention(api.UserAttentionType.Critical), { type: 'requestUserAttention', payload: { type: 'Critical' } }],
      [() => help.requestUserAttention(api.UserAttentionType.Informational), { type: 'requestUserAttention', payload: { type: 'Informational' } }],
      [() => help.requestUserAttention(null), { type: 'requestUserAttention', payload: null }],
      [() => help.setIcon('icons/32x32.png'), { type: 'setIcon', payload: { icon: 'icons/32x32.png' } }],
      [() => help.setIcon(icon), { type: 'setIcon', payload: { icon: [1, 2, 3, 4] } }],
      [() => help.setIcon({ rgba: icon, width: 1, height: 1 }), { type: 'setIcon', payload: { icon: { rgba: [1, 2, 3, 4], width: 1, height: 1 } } }],
      [() => help.setAlwaysOnTop(true), { type: 'setAlwaysOnTop', payload: true }],
      [() => help.setTitle('Hilfe'), { type: 'setTitle', payload: 'Hilfe' }],
      [() => help.setCursorIcon('grab'), { type: 'setCursorIcon', payload: 'grab' }],
      [() => help.toggleMaximize(), { type: 'toggleMaximize' }],
      [() => help.close(), { type: 'close' }],
      [() => help.isFocused(), { type: 'isFocused' }],
    ];
    for (const [call, cmd] of cases) {
      call();
      assert.deepEqual(managed(last()), ['Window', { cmd: 'manage', data: { label: 'help', cmd } }], JSON.stringify(cmd));
    }
    api.currentMonitor();
    assert.deepEqual(managed(last()), ['Window', { cmd: 'manage', data: { cmd: { type: 'currentMonitor' } } }]);
  });

  test('sizes and positions are checked before anything is sent', async () => {
    const { page, api } = open();
    const before = page.posted.length;
    const sizeText = 'the `size` argument must be either a LogicalSize or a PhysicalSize instance';
    const positionText = 'the `position` argument must be either a LogicalPosition or a PhysicalPosition instance';
    await assert.rejects(api.appWindow.setSize({ width: 1, height: 2 }), { message: sizeText });
    await assert.rejects(api.appWindow.setSize(null), { message: sizeText });
    await assert.rejects(api.appWindow.setMinSize({ type: 'Metric' }), { message: sizeText });
    await assert.rejects(api.appWindow.setMaxSize(7), { message: sizeText });
    await assert.rejects(api.appWindow.setPosition({ x: 1, y: 2 }), { message: positionText });
    await assert.rejects(api.appWindow.setCursorPosition(undefined), { message: positionText });
    assert.equal(page.posted.length, before);
  });

  test('answers become physical sizes, positions and monitors', async () => {
    const { api, last, answer } = open();
    const size = api.appWindow.innerSize();
    answer(last(), { width: 800, height: 600 });
    const got = await size;
    assert.ok(got instanceof api.PhysicalSize);
    assert.deepEqual(plain(got), { type: 'Physical', width: 800, height: 600 });
    assert.deepEqual(plain(got.toLogical(2)), { type: 'Logical', width: 400, height: 300 });
    const where = api.appWindow.outerPosition();
    answer(last(), { x: -10, y: 4 });
    assert.deepEqual(plain((await where).toLogical(2)), { type: 'Logical', x: -5, y: 2 });

    const record = { name: null, size: { width: 1280, height: 800 }, position: { x: 0, y: 0 }, scaleFactor: 2 };
    const monitors = api.availableMonitors();
    answer(last(), [record]);
    const [monitor] = await monitors;
    assert.ok(monitor.size instanceof api.PhysicalSize && monitor.position instanceof api.PhysicalPosition);
    assert.deepEqual(plain(monitor), {
      name: null,
      scaleFactor: 2,
      position: { type: 'Physical', x: 0, y: 0 },
      size: { type: 'Physical', width: 1280, height: 800 },
    });
    const none = api.primaryMonitor();
    answer(last(), null);
    assert.equal(await none, null);
  });

  test('handles come from the window list; without it appWindow is main', async () => {
    const { page, api, last, answer } = open();
    assert.equal(api.appWindow.label, 'main');
    assert.equal(api.getCurrent().label, 'main');
    assert.deepEqual(plain(api.getAll().map((w) => w.label)), ['main', 'help']);
    assert.equal(api.WebviewWindow.getByLabel('nope'), null);
    page.run(build({ replaced: ['main', 'help', 'late'] }).windowsReplaced);
    assert.equal(api.WebviewWindow.getByLabel('late').label, 'late');

    const focused = api.WebviewWindow.getFocusedWindow();
    answer(last(), false);
    await flush();
    assert.equal(last().message.data.label, 'help');
    answer(last(), true);
    assert.equal((await focused).label, 'help');

    const warnings = [];
    const warn = console.warn;
    console.warn = (text) => warnings.push(text);
    try {
      const bare = makePage({ scripts: [built.page[0], built.page[2]] });
      assert.equal(bare.window.__HOST__.window.appWindow.label, 'main');
    } finally {
      console.warn = warn;
    }
    assert.equal(warnings.length, 1);
    assert.match(warnings[0], /__HOST_METADATA__/);
  });

  test('a new WebviewWindow asks for its window and tells its own listeners how it went', async () => {
    const { page, api, last, answer, refuse } = open();
    const before = page.posted.length;
    const made = new api.WebviewWindow('report', { url: 'report.html', width: 300 });
    const asked = last();
    assert.deepEqual(managed(asked), ['Window', { cmd: 'createWebview', data: { options: { url: 'report.html', width: 300, label: 'report' } } }]);
    const heard = [];
    await made.listen('host://created', (event) => heard.push(plain(event)));
    await made.once('host://error', (event) => heard.push(plain(event)));
    assert.equal(page.posted.length, before + 1, 'local events never reach the host');
    answer(asked, null);
    await flush();
    assert.deepEqual(heard, [{ event: 'host://created', id: -1, windowLabel: 'report' }]);

    const taken = new api.WebviewWindow('main');
    const refused = last();
    const errors = [];
    await taken.listen('host://error', (event) => errors.push(event.payload));
    refuse(refused, 'a window with label `main` already exists');
    await flush();
    assert.deepEqual(errors, ['a window with label `main` already exists']);

    const count = page.posted.length;
    new api.WebviewWindow('main', { skip: true });
    assert.equal(page.posted.length, count);
  });

  test('onCloseRequested closes the window unless the handler prevents it', async () => {
    const { page, api, last, answer } = open();
    const help = api.WebviewWindow.getByLabel('help');
    let prevent = true;
    const requests = [];
    const registered = help.onCloseRequested(async (event) => {
      requests.push(event.windowLabel);
      if (prevent) event.preventDefault();
    });
    const listen = last();
    assert.deepEqual(managed(listen)[1], { cmd: 'listen', event: 'host://close-requested', windowLabel: 'help', handler: listen.message.handler });
    answer(listen, 41);
    const stop = await registered;

    const request = { event: 'host://close-requested', windowLabel: 'help', payload: null, id: 41 };
    const before = page.posted.length;
    await page.window[`_${listen.message.handler}`](request);
    assert.equal(page.posted.length, before, 'a prevented request sends nothing');

    // Let go: the listener steps aside, the window is asked to close, and the listener returns.
    prevent = false;
    const handled = page.window[`_${listen.message.handler}`](request);
    await flush();
    assert.deepEqual(managed(last())[1], { cmd: 'unlisten', event: 'host://close-requested', eventId: 41 });
    assert.equal(page.window[`_${listen.message.handler}`], undefined);
    answer(last(), null);
    await flush();
    assert.deepEqual(managed(last())[1], { cmd: 'manage', data: { label: 'help', cmd: { type: 'close' } } });
    answer(last(), null);
    await flush();
    const again = last();
    assert.equal(again.message.cmd, 'listen');
    answer(again, 42);
    await handled;
    assert.deepEqual(requests, ['help', 'help']);

    const stopped = stop();
    assert.deepEqual(managed(last())[1], { cmd: 'unlisten', event: 'host://close-requested', eventId: 42 });
    answer(last(), null);
    await stopped;
  });
});
