// The global API object `__HOST__` as pages use it: the messages each namespace sends, and how
// listeners, dialogs, notifications and the updater follow the host's answers.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { build, flush, makePage, plain } from './page_harness.mjs';

const built = build({ labels: ['main', 'help'], label: 'main' });
const page = () => makePage({ scripts: built.page });

// The module message a call posted last.
const lastSent = ({ posted }) => {
  const message = posted.at(-1);
  return { module: message.__hostModule, message: plain(message.message), envelope: message };
};
const answer = ({ window }, message, value) => window[`_${message.callback}`](value);
const refuse = ({ window }, message, value) => window[`_${message.error}`](value);

// Plays the host for a page's `listen`: the listen script the host would evaluate, then the id.
function acceptListen(target, eventId) {
  const { envelope, message } = lastSent(target);
  assert.equal(message.cmd, 'listen');
  const [script] = build({ listen: [[message.event, message.windowLabel, eventId, message.handler]] }).listen;
  target.run(script);
  answer(target, envelope, eventId);
  return message;
}
const deliver = (target, event, payload) =>
  target.run(build({ deliver: [[event, null, payload]] }).deliver[0]);

describe('the messages of every namespace', () => {
  const cases = [
    ['app.getName()', 'App', { cmd: 'getAppName' }],
    ['app.getVersion()', 'App', { cmd: 'getAppVersion' }],
    ['app.getHostVersion()', 'App', { cmd: 'getHostVersion' }],
    ['app.show()', 'App', { cmd: 'show' }],
    ['app.hide()', 'App', { cmd: 'hide' }],
    ['dialog.ask("Delete?")', 'Dialog', { cmd: 'askDialog', message: 'Delete?', buttonLabels: ['Yes', 'No'] }],
    ['dialog.ask(42, "Rentals")', 'Dialog', { cmd: 'askDialog', message: '42', title: 'Rentals', buttonLabels: ['Yes', 'No'] }],
    [
      'dialog.ask("Stop?", { title: 7, type: "warning", okLabel: "Stop", cancelLabel: "Keep" })',
      'Dialog',
      { cmd: 'askDialog', message: 'Stop?', title: '7', type: 'warning', buttonLabels: ['Stop', 'Keep'] },
    ],
    ['dialog.confirm("Sure?", { okLabel: "Go" })', 'Dialog', { cmd: 'confirmDialog', message: 'Sure?', buttonLabels: ['Go', 'Cancel'] }],
    [
      'dialog.message("Done", { title: "T", type: "info", okLabel: "Fine" })',
      'Dialog',
      { cmd: 'messageDialog', message: 'Done', title: 'T', type: 'info', buttonLabel: 'Fine' },
    ],
    ['dialog.open()', 'Dialog', { cmd: 'openDialog', options: {} }],
    ['dialog.save({ defaultPath: "a.pdf" })', 'Dialog', { cmd: 'saveDialog', options: { defaultPath: 'a.pdf' } }],
    ['event.emit("rental-ended", { id: 3 })', 'Event', { cmd: 'emit', event: 'rental-ended', payload: { id: 3 } }],
    ['notification.sendNotification("Hi")', 'Notification', { cmd: 'notification', options: { title: 'Hi' } }],
    [
      'notification.sendNotification({ title: "Due", body: "Room 4", sound: "Mail" })',
      'Notification',
      { cmd: 'notification', options: { title: 'Due', body: 'Room 4', sound: 'Mail' } },
    ],
    ['invoke("host", { __hostModule: "App", message: { cmd: "getAppName" } })', 'App', { cmd: 'getAppName' }],
    ['host.invoke("host", { __hostModule: "App", message: { cmd: "hide" } })', 'App', { cmd: 'hide' }],
    ['cli.getMatches()', 'Cli', { cmd: 'cliMatches' }],
    ['clipboard.writeText("x")', 'Clipboard', { cmd: 'writeText', data: 'x' }],
    ['fs.readTextFile("a.txt")', 'Fs', { cmd: 'readTextFile', path: 'a.txt', options: {} }],
    ['globalShortcut.register("Ctrl+K")', 'GlobalShortcut', { cmd: 'register', shortcut: 'Ctrl+K' }],
    ['http.fetch("https://example.org/")', 'Http', { cmd: 'httpRequest', options: { url: 'https://example.org/' } }],
    ['os.platform()', 'Os', { cmd: 'platform' }],
    ['path.join("a", "b")', 'Path', { cmd: 'join', paths: ['a', 'b'] }],
    ['process.exit(3)', 'Process', { cmd: 'exit', exitCode: 3 }],
    ['shell.open("https://example.org/")', 'Shell', { cmd: 'open', path: 'https://example.org/' }],
    ['shell.open("mailto:a@b.c", "firefox")', 'Shell', { cmd: 'open', path: 'mailto:a@b.c', with: 'firefox' }],
  ];

  test('each call posts its module command with the key, under the command `host`', () => {
    const target = page();
    for (const [call, module, message] of cases) {
      target.run(`__HOST__.${call}`);
      const sent = lastSent(target);
      assert.deepEqual([sent.module, sent.message], [module, message], call);
      assert.equal(sent.envelope.cmd, 'host', call);
      assert.equal(sent.envelope.__HOST_INVOKE_KEY__, built.key, call);
    }
  });

  test('open and save freeze their options; the calls answer with the reply', async () => {
    const target = page();
    const options = target.run('globalThis.options = { title: "x" }');
    target.run('__HOST__.dialog.open(options)');
    assert.ok(Object.isFrozen(options));
    const version = target.run('__HOST__.app.getVersion()');
    answer(target, lastSent(target).envelope, '1.0.1');
    assert.equal(await version, '1.0.1');
    const hidden = target.run('__HOST__.app.hide()');
    refuse(target, lastSent(target).envelope, "'app > hide' not in the allowlist");
    await assert.rejects(hidden, (reason) => reason === "'app > hide' not in the allowlist");
  });

  test('HostEvent names every reserved event', () => {
    const names = plain(page().run('__HOST__.event.HostEvent'));
    assert.equal(Object.keys(names).length, 18);
    assert.equal(names.WINDOW_CLOSE_REQUESTED, 'host://close-requested');
    assert.equal(names.WINDOW_THEME_CHANGED, 'host://theme-changed');
    assert.equal(names.DOWNLOAD_PROGRESS, 'host://update-download-progress');
    assert.ok(Object.values(names).every((name) => name.startsWith('host://')));
  });

  test('in a subframe every call rejects with the page\'s own error and nothing is posted', async () => {
    const frame = makePage({ scripts: built.page, subframe: true });
    assert.equal(typeof frame.window.__HOST__.app.getName, 'function');
    for (const call of ['app.getName()', 'event.listen("e", () => {})', 'dialog.ask("q")', 'updater.checkUpdate()']) {
      await assert.rejects(frame.run(`__HOST__.${call}`), (error) => error instanceof frame.window.TypeError, call);
    }
    assert.deepEqual(frame.posted, []);
  });
});

describe('events', () => {
  test('listen registers a global listener and resolves to a function that unregisters it', async () => {
    const target = page();
    const seen = [];
    target.window.seen = seen;
    const listening = target.run('__HOST__.event.listen("tick", (e) => seen.push(e.payload))');
    await flush();
    const message = acceptListen(target, 41);
    assert.equal(message.windowLabel, null);
    const unlisten = await listening;
    deliver(target, 'tick', 1);
    assert.deepEqual(plain(seen), [1]);

    unlisten();
    assert.deepEqual(lastSent(target).message, { cmd: 'unlisten', event: 'tick', eventId: 41 });
    assert.equal(target.window[`_${message.handler}`], undefined);
  });

  test('once unregisters itself after the first delivery and ignores a failed unregistration', async () => {
    const target = page();
    const seen = [];
    target.window.seen = seen;
    const listening = target.run('__HOST__.event.once("tick", (e) => seen.push([e.id, e.payload]))');
    await flush();
    acceptListen(target, 7);
    await listening;
    deliver(target, 'tick', 'first');
    const unlisten = lastSent(target);
    assert.deepEqual(unlisten.message, { cmd: 'unlisten', event: 'tick', eventId: 7 });
    refuse(target, unlisten.envelope, 'failed to send message to the webview');
    deliver(target, 'tick', 'second');
    await flush();
    assert.deepEqual(plain(seen), [[7, 'first']]);
  });

  test('a refused listen rejects and leaves no callback behind', async () => {
    const target = page();
    const before = Object.getOwnPropertyNames(target.window).filter((n) => /^_\d+$/.test(n)).length;
    const listening = target.run('__HOST__.event.listen("bad name", () => {})');
    await flush();
    refuse(target, lastSent(target).envelope, 'Event name must include only alphanumeric characters');
    await assert.rejects(listening);
    const after = Object.getOwnPropertyNames(target.window).filter((n) => /^_\d+$/.test(n)).length;
    assert.equal(after, before);
  });
});

describe('notification permission', () => {
  test('is read from Notification.permission once the host has answered, and asked for before', async () => {
    const target = page();
    const asking = target.run('__HOST__.notification.isPermissionGranted()');
    await flush();
    const sent = lastSent(target);
    assert.deepEqual(sent.message, { cmd: 'isNotificationPermissionGranted' });
    answer(target, sent.envelope, true);
    assert.equal(await asking, true);

    answer(target, target.posted[0], true);
    await flush();
    const posts = target.posted.length;
    assert.equal(await target.run('__HOST__.notification.isPermissionGranted()'), true);
    assert.equal(target.posted.length, posts);

    const requesting = target.run('__HOST__.notification.requestPermission()');
    await flush();
    assert.deepEqual(lastSent(target).message, { cmd: 'requestNotificationPermission' });
    answer(target, lastSent(target).envelope, 'granted');
    assert.equal(await requesting, 'granted');
  });
});

describe('updater', () => {
  // Runs a request up to its start event: every listen it makes is accepted with the next id.
  async function started(target, call, listens) {
    const request = target.run(call);
    const accepted = [];
    for (let i = 0; i < listens; i++) {
      await flush();
      accepted.push(acceptListen(target, 100 + i).event);
    }
    await flush();
    const start = lastSent(target);
    answer(target, start.envelope, null);
    return { request, accepted, start: start.message };
  }
  const unlistened = (target) =>
    target.posted.filter((m) => m.message?.cmd === 'unlisten').map((m) => m.message.eventId).sort();

  test('checkUpdate emits the check once it listens, and ends with the first answer', async () => {
    const upToDate = page();
    const check = await started(upToDate, '__HOST__.updater.checkUpdate()', 2);
    assert.deepEqual(check.accepted, ['host://update-available', 'host://update-status']);
    assert.deepEqual(check.start, { cmd: 'emit', event: 'host://update' });
    deliver(upToDate, 'host://update-status', { status: 'DOWNLOADED', error: null });
    deliver(upToDate, 'host://update-status', { status: 'UPTODATE', error: null });
    assert.deepEqual(plain(await check.request), { shouldUpdate: false });
    assert.deepEqual(unlistened(upToDate), [100, 101]);

    const available = page();
    const offered = await started(available, '__HOST__.updater.checkUpdate()', 2);
    const manifest = { version: '1.0.2', date: null, body: 'notes' };
    deliver(available, 'host://update-available', manifest);
    assert.deepEqual(plain(await offered.request), { shouldUpdate: true, manifest });

    const failing = page();
    const failed = await started(failing, '__HOST__.updater.checkUpdate()', 2);
    deliver(failing, 'host://update-status', { status: 'ERROR', error: 'Could not fetch a valid release JSON from the remote' });
    await assert.rejects(failed.request, (reason) => reason === 'Could not fetch a valid release JSON from the remote');
    assert.deepEqual(unlistened(failing), [100, 101]);
  });

  test('installUpdate asks for the installation and ends with DONE; onUpdaterEvent hands over the status', async () => {
    const target = page();
    const install = await started(target, '__HOST__.updater.installUpdate()', 1);
    assert.deepEqual(install.accepted, ['host://update-status']);
    assert.deepEqual(install.start, { cmd: 'emit', event: 'host://update-install' });
    deliver(target, 'host://update-status', { status: 'PENDING', error: null });
    deliver(target, 'host://update-status', { status: 'DONE', error: null });
    assert.equal(await install.request, undefined);

    const statuses = [];
    target.window.statuses = statuses;
    const following = target.run('__HOST__.updater.onUpdaterEvent((s) => statuses.push(s.status))');
    await flush();
    acceptListen(target, 9);
    await following;
    deliver(target, 'host://update-status', { status: 'UPTODATE', error: null });
    assert.deepEqual(plain(statuses), ['UPTODATE']);
  });
});

describe('shell', () => {
  const lastMessage = (page) => {
    const sent = page.posted.at(-1);
    assert.equal(sent.__hostModule, 'Shell');
    return sent;
  };
  const answer = (page, id, value) => page.run(build({ reply: [[id, value]] }).reply[0]);

  test('Command keeps its arguments as a list and its options; sidecar sets the flag', () => {
    const { Command } = makePage({ scripts: built.page }).window.__HOST__.shell;
    assert.deepEqual(plain(new Command('p').args), []);
    assert.deepEqual(plain(new Command('p', 'one').args), ['one']);
    assert.deepEqual(plain(new Command('p', ['a', 'b']).options), {});
    const options = { cwd: '/srv' };
    const sidecar = Command.sidecar('bin/tarvuno', 'x', options);
    assert.deepEqual(plain(sidecar.options), { cwd: '/srv', sidecar: true });
    assert.deepEqual(plain(sidecar.args), ['x']);
  });

  test('spawn sends execute with a lasting callback whose events reach the emitters; the reply is a Child', async () => {
    const page = makePage({ scripts: built.page });
    const { Command, Child } = page.window.__HOST__.shell;
    const command = Command.sidecar('bin/tarvuno', ['a'], { env: { A: '1' } });
    const heard = [];
    command.stdout.on('data', (line) => heard.push(['out', line]));
    command.stderr.on('data', (line) => heard.push(['err', line]));
    command.on('error', (text) => heard.push(['error', text]));
    command.on('close', (payload) => heard.push(['close', plain(payload)]));
    const spawned = command.spawn();
    const sent = lastMessage(page);
    const { onEventFn, ...message } = sent.message;
    assert.deepEqual(message, { cmd: 'execute', program: 'bin/tarvuno', args: ['a'], options: { env: { A: '1' }, sidecar: true } });
    assert.ok(Object.isFrozen(command.args));

    // Events may come before the reply, in any number of scripts.
    const events = build({ batch: [
      [onEventFn, [{ event: 'Stdout', payload: 'one\n' }, { event: 'Stderr', payload: 'two\n' }]],
      [onEventFn, [{ event: 'Error', payload: 'bad' }, { event: 'Terminated', payload: { code: 0, signal: null } }]],
    ] }).batch;
    page.run(events[0]);
    answer(page, sent.callback, 4242);
    const child = await spawned;
    page.run(events[1]);
    assert.ok(child instanceof Child);
    assert.equal(child.pid, 4242);
    assert.deepEqual(heard, [['out', 'one\n'], ['err', 'two\n'], ['error', 'bad'], ['close', { code: 0, signal: null }]]);
    assert.equal(typeof page.window[`_${onEventFn}`], 'function', 'the page decides when to drop it');
  });

  test('a Child writes strings as they are and bytes as numbers, and kills by its pid', () => {
    const page = makePage({ scripts: built.page });
    const child = new page.window.__HOST__.shell.Child(77);
    child.write('h\u00e9');
    assert.deepEqual(plain(lastMessage(page).message), { cmd: 'stdinWrite', pid: 77, buffer: 'h\u00e9' });
    child.write(Uint8Array.from([0, 128, 255]));
    assert.deepEqual(plain(lastMessage(page).message), { cmd: 'stdinWrite', pid: 77, buffer: [0, 128, 255] });
    child.kill();
    assert.deepEqual(plain(lastMessage(page).message), { cmd: 'killChild', pid: 77 });
  });

  test('execute runs to completion and open names its program only when given one', async () => {
    const page = makePage({ scripts: built.page });
    const { Command, open } = page.window.__HOST__.shell;
    const done = new Command('bin/tarvuno', [], { sidecar: true }).execute();
    const sent = lastMessage(page);
    assert.deepEqual(plain(sent.message), { cmd: 'executeAndReturn', program: 'bin/tarvuno', args: [], options: { sidecar: true } });
    const output = { code: 0, signal: null, stdout: 'x', stderr: '' };
    answer(page, sent.callback, output);
    assert.deepEqual(plain(await done), output);

    open('https://example.org/');
    assert.deepEqual(plain(lastMessage(page).message), { cmd: 'open', path: 'https://example.org/' });
    open('https://example.org/', 'firefox');
    assert.deepEqual(plain(lastMessage(page).message), { cmd: 'open', path: 'https://example.org/', with: 'firefox' });
  });

  test('the emitter: once, off and the listener count', () => {
    const { EventEmitter } = makePage({ scripts: built.page }).window.__HOST__.shell;
    const emitter = new EventEmitter();
    const calls = [];
    const kept = (v) => calls.push(['kept', v]);
    emitter.on('data', kept).once('data', (v) => calls.push(['once', v]));
    assert.equal(emitter.listenerCount('data'), 2);
    assert.equal(emitter.emit('data', 1), true);
    assert.equal(emitter.emit('data', 2), true);
    emitter.off('data', kept);
    assert.equal(emitter.emit('data', 3), true);
    assert.equal(emitter.emit('other', 4), false);
    assert.deepEqual(calls, [['kept', 1], ['once', 1], ['kept', 2]]);
    assert.equal(emitter.removeAllListeners().listenerCount('data'), 0);
  });

  test('in a subframe the calls reject with the page\'s own error', async () => {
    const { window } = makePage({ scripts: built.page, subframe: true });
    const { Command } = window.__HOST__.shell;
    await assert.rejects(Command.sidecar('bin/tarvuno').spawn(), (error) => error.name === 'TypeError');
    await assert.rejects(Command.sidecar('bin/tarvuno').execute(), (error) => error.name === 'TypeError');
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
    page.window[`_${listen.message.handler}`](request);
    await flush();
    assert.equal(page.posted.length, before, 'a prevented request sends nothing');

    // Let go: the listener steps aside, the window is asked to close, and the listener returns.
    prevent = false;
    page.window[`_${listen.message.handler}`](request);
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
    await flush();
    assert.deepEqual(requests, ['help', 'help']);

    const stopped = stop();
    assert.deepEqual(managed(last())[1], { cmd: 'unlisten', event: 'host://close-requested', eventId: 42 });
    answer(last(), null);
    await stopped;
  });
});
