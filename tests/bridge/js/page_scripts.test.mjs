// The page scripts exactly as the bridge builds them, run against a stand-in window.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { build, flush, makePage, plain } from './page_harness.mjs';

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

describe('batched replies', () => {
  test('each value reaches the callback in order, as its own reply would, whatever one of them throws', () => {
    const reported = [];
    const warned = [];
    const page = makePage({
      scripts: build().page,
      globals: { reportError: (error) => reported.push(error), console: { ...console, warn: (text) => warned.push(text) } },
    });
    const seen = [];
    page.window._7 = (value) => {
      seen.push(value);
      if (value.n === 2) throw new Error('listener failed');
      if (value.n === 4) delete page.window._7;
    };
    const values = [1, 2, 3, 4, 5, 6].map((n) => ({ n }));
    page.run(build({ batch: [[7, values]] }).batch[0]);
    assert.deepEqual(plain(seen), values.slice(0, 4));
    assert.deepEqual(reported.map((e) => e.message), ['listener failed']);
    assert.equal(warned.length, 2, 'the values after the callback went are warned about, one each');
    assert.match(warned[0], /Couldn't find callback id 7 in window/);
  });

  test("a big batch goes through the page's JSON.parse and arrives intact", () => {
    const page = makePage({ scripts: build().page });
    const values = Array.from({ length: 2000 }, (_, i) => ({ event: 'Stdout', payload: `it's \\ "${i}"\n\u2028` }));
    const [script] = build({ batch: [[9, values]] }).batch;
    assert.ok(script.endsWith(',true)'), 'the values go as text for JSON.parse');
    const seen = [];
    page.window._9 = (value) => seen.push(value);
    page.run(script);
    assert.deepEqual(plain(seen), values);
  });
});
