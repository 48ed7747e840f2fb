// The Window module in the real shell: windows made and changed by label from the billing page,
// read back through X as the window manager sees them.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { apiPort, commandPolling, launchShell, reportingPage, sleep, startDisplay, startVendor, waitFor } from './harness.mjs';

const W = 'window.__HOST__.window';

// Every page hears of new windows and reports them.
const hearArrivals = `
  window.__HOST_INVOKE__('host', { __hostModule: 'Event', message: {
    cmd: 'listen', event: 'host://window-created', windowLabel: null,
    handler: window.__HOST__.transformCallback((e) => report({ arrived: e.payload.label })),
  } }).then(() => report({ listening: true }));
`;
const indexPage = reportingPage('index', hearArrivals + commandPolling);
// A page with a drag region across its top.
const windowPage = (name) => reportingPage(name, `
  report({ label: window.__HOST_METADATA__.__currentWindow.label });
  document.addEventListener('mousedown', (e) => report({ pressed: e.detail }), true);
  ${hearArrivals}`)
  .replace('<body>', '<body style="margin:0"><div data-host-drag-region style="height:80px;background:#ccc"></div>');

// A page of another origin: its bridge calls are refused, and it says so to the test backend.
const remotePage = `<!doctype html><title>remote</title><body>remote<script>
  const report = (data) => fetch('http://localhost:9990/report', { method: 'POST', body: JSON.stringify({ page: 'remote', seq: 0, ...data }) });
  window.__HOST_INVOKE__('host', { __hostModule: 'Window', message: { cmd: 'manage', data: { cmd: { type: 'title' } } } })
    .then((value) => report({ answered: value }), (refusal) => report({ refused: refusal }));
</script></body>`;

let display;
let vendor;
before(async () => {
  display = await startDisplay();
  vendor = await startVendor({ '/remote': (request, response) => response.writeHead(200, { 'content-type': 'text/html' }).end(remotePage) });
});
after(async () => {
  await vendor?.stop();
  await display?.stop();
});

// Runs `source` (the body of an async function) in the billing page and gives what it returns,
// or { error } with what it threw.
function asker(shell) {
  let asked = 0;
  return async (source) => {
    const id = ++asked;
    shell.command({
      run: `(async () => {
        try { report({ answer: ${id}, value: await (async () => { ${source} })() }); }
        catch (e) { report({ answer: ${id}, error: e instanceof Error ? 'Error: ' + e.message : e }); }
      })()`,
    });
    const answer = await waitFor(() => shell.reports().find((r) => r.answer === id), { what: `the answer to ${source}` });
    return 'error' in answer ? { error: answer.error } : answer.value;
  };
}

// What X says of the top-level window titled `title` (or with the id `title`): geometry of the
// client area, frame, map state, _NET_WM_STATE, WM_STATE, title, urgency and icon.
async function xWindow(shell, title) {
  const id = /^\d+$/.test(title) ? title : (await shell.x('xdotool', ['search', '--name', `^${title}$`])).split('\n').filter(Boolean)[0];
  if (!id) return null;
  const info = await shell.x('xwininfo', ['-id', id]);
  const number = (label) => Number((info.match(new RegExp(`${label}:\\s+(-?\\d+)`)) ?? [])[1]);
  const props = await shell.x('xprop', ['-id', id, '_NET_WM_STATE', '_NET_FRAME_EXTENTS', 'WM_STATE', '_NET_WM_NAME', 'WM_HINTS', '_NET_WM_ICON']);
  const extents = (props.match(/_NET_FRAME_EXTENTS\(CARDINAL\) = (.*)$/m)?.[1] ?? '0, 0, 0, 0').split(',').map(Number);
  return {
    id,
    x: number('Absolute upper-left X'),
    y: number('Absolute upper-left Y'),
    width: number('Width'),
    height: number('Height'),
    frame: { left: extents[0], right: extents[1], top: extents[2], bottom: extents[3] },
    mapped: /Map State: IsViewable/.test(info),
    state: (props.match(/_NET_WM_STATE\(ATOM\) = (.*)$/m)?.[1] ?? '').split(', ').filter(Boolean).map((s) => s.replace('_NET_WM_STATE_', '')),
    iconic: /window state: Iconic/.test(props),
    title: props.match(/_NET_WM_NAME\(UTF8_STRING\) = "(.*)"$/m)?.[1],
    urgent: /urgency hint bit is set/.test(props),
    icon: props.match(/Icon \((\d+ x \d+)\)/)?.[1],
  };
}

// Waits until X shows the window titled `title` as `check` wants it.
const seen = (shell, title, check, what) =>
  waitFor(async () => {
    const window = await xWindow(shell, title);
    return window && check(window) && window;
  }, { what: what ?? `the window "${title}" as expected`, timeout: 10000 });

const create = (ask, label, options) => ask(`
  const handle = new ${W}.WebviewWindow(${JSON.stringify(label)}, ${JSON.stringify(options)});
  return await new Promise((resolve) => {
    handle.once('host://created', () => resolve('created'));
    handle.once('host://error', (e) => resolve({ refused: e.payload }));
  });`);

const handle = (label) => `${W}.WebviewWindow.getByLabel(${JSON.stringify(label)})`;

async function startShell(env = {}) {
  const shell = await launchShell({
    display,
    env,
    pages: { 'index.html': indexPage, 'second.html': windowPage('second'), 'third.html': windowPage('third'), 'fixed.html': windowPage('fixed'), 'fixedmax.html': windowPage('fixedmax') },
  });
  await waitFor(() => shell.reports().some((r) => r.page === 'index' && r.listening), { what: 'the billing page' });
  await waitFor(async () => (await shell.windows()).some((w) => w.maximized), { what: 'the revealed main window', timeout: 30000 });
  return shell;
}

const pointer = (shell, ...args) => shell.x('xdotool', args);

describe('the Window module on GTK, read back through X', () => {
  let shell;
  let ask;
  before(async () => {
    shell = await startShell();
    ask = asker(shell);
  });
  after(async () => {
    await shell?.stop();
  });

  test('createWebview opens a mapped window whose page knows its label, and every other page hears of it', async () => {
    assert.equal(await create(ask, 'second', { url: 'second.html', title: 'second', width: 400, height: 300, x: 100, y: 120 }), 'created');
    const second = await seen(shell, 'second', (w) => w.mapped);
    assert.deepEqual([second.width, second.height], [400, 300]);
    assert.deepEqual([second.x - second.frame.left, second.y - second.frame.top], [100, 120]);
    await waitFor(() => shell.reports().some((r) => r.page === 'second' && r.label === 'second'), { what: 'the new page' });
    await waitFor(() => shell.reports().some((r) => r.page === 'second' && r.listening), { what: 'the new page to listen' });

    assert.equal(await create(ask, 'third', { url: 'third.html', title: 'third', width: 300, height: 200, x: 700, y: 100 }), 'created');
    await seen(shell, 'third', (w) => w.mapped);
    const arrivals = (page) => shell.reports().filter((r) => r.page === page && r.arrived).map((r) => r.arrived);
    await waitFor(() => arrivals('second').includes('third'), { what: 'the second page to hear of the third' });
    assert.deepEqual(arrivals('index'), ['second', 'third']);
    assert.ok(!arrivals('third').includes('third'), 'a window does not hear of itself');
    assert.deepEqual(await ask('return window.__HOST_METADATA__.__windows.map((w) => w.label)'), ['main', 'second', 'third']);
  });

  test('sizes and positions set by label are what X shows, and the getters agree', async () => {
    await ask(`const w = ${handle('second')};
      await w.setSize(new ${W}.PhysicalSize(500, 350)); await w.setPosition(new ${W}.PhysicalPosition(200, 150));`);
    const moved = await seen(shell, 'second', (w) => w.width === 500 && w.height === 350 && w.x - w.frame.left === 200);
    assert.equal(moved.y - moved.frame.top, 150);
    const [inner, outer, innerAt, outerAt] = await ask(`const w = ${handle('second')};
      return [await w.innerSize(), await w.outerSize(), await w.innerPosition(), await w.outerPosition()];`);
    assert.deepEqual(inner, { type: 'Physical', width: 500, height: 350 });
    assert.deepEqual(outer, {
      type: 'Physical',
      width: 500 + moved.frame.left + moved.frame.right,
      height: 350 + moved.frame.top + moved.frame.bottom,
    });
    assert.deepEqual(innerAt, { type: 'Physical', x: moved.x, y: moved.y });
    assert.deepEqual(outerAt, { type: 'Physical', x: 200, y: 150 });

    await ask(`await ${handle('second')}.setSize(new ${W}.LogicalSize(420, 310));`);
    await seen(shell, 'second', (w) => w.width === 420 && w.height === 310, 'the logical size at scale 1');

    await ask(`await ${handle('second')}.center();`);
    const centred = await seen(shell, 'second', (w) => w.x !== moved.x, 'the centred window');
    const outerWidth = centred.width + centred.frame.left + centred.frame.right;
    assert.ok(Math.abs(centred.x - centred.frame.left - (1280 - outerWidth) / 2) <= 1, `x ${centred.x}`);

    // A size far beyond the screen is held to the desktop's; the shell goes on answering.
    await ask(`await ${handle('second')}.setSize(new ${W}.PhysicalSize(4294967295, 4294967295));`);
    await seen(shell, 'second', (w) => w.width === 1280 && w.height === 800, 'the window as large as the desktop');
    assert.equal(await ask(`return await ${handle('second')}.title();`), 'second');
    await ask(`const w = ${handle('second')}; await w.setSize(new ${W}.PhysicalSize(400, 300)); await w.setPosition(new ${W}.PhysicalPosition(100, 120));`);
    await seen(shell, 'second', (w) => w.width === 400 && w.x - w.frame.left === 100);
  });

  test('maximize, unmaximize, minimize and unminimize reach the window manager', async () => {
    const steps = [
      ['maximize', (w) => w.state.includes('MAXIMIZED_VERT') && w.state.includes('MAXIMIZED_HORZ'), 'isMaximized', true],
      ['unmaximize', (w) => !w.state.includes('MAXIMIZED_VERT'), 'isMaximized', false],
      ['minimize', (w) => w.iconic && w.state.includes('HIDDEN'), 'isMinimized', true],
      ['unminimize', (w) => !w.iconic && w.mapped, 'isMinimized', false],
    ];
    for (const [operation, check, getter, expected] of steps) {
      await ask(`await ${handle('second')}.${operation}();`);
      await seen(shell, 'second', check, `second after ${operation}`);
      assert.equal(await ask(`return await ${handle('second')}.${getter}();`), expected, operation);
    }
  });

  test('always on top, skip taskbar, full screen, decorations and the title', async () => {
    await ask(`const w = ${handle('second')}; await w.setAlwaysOnTop(true); await w.setSkipTaskbar(true);`);
    await seen(shell, 'second', (w) => w.state.includes('ABOVE') && w.state.includes('SKIP_TASKBAR'));
    await ask(`const w = ${handle('second')}; await w.setAlwaysOnTop(false); await w.setSkipTaskbar(false);`);
    await seen(shell, 'second', (w) => !w.state.includes('ABOVE') && !w.state.includes('SKIP_TASKBAR'));

    await ask(`await ${handle('second')}.setFullscreen(true);`);
    await seen(shell, 'second', (w) => w.state.includes('FULLSCREEN') && w.width === 1280 && w.height === 800);
    assert.equal(await ask(`return await ${handle('second')}.isFullscreen();`), true);
    await ask(`await ${handle('second')}.setFullscreen(false);`);
    await seen(shell, 'second', (w) => !w.state.includes('FULLSCREEN') && w.width === 400);

    await ask(`await ${handle('second')}.setDecorations(false);`);
    await seen(shell, 'second', (w) => w.frame.top === 0 && w.frame.left === 0, 'second without frame');
    assert.equal(await ask(`return await ${handle('second')}.isDecorated();`), false);
    await ask(`await ${handle('second')}.setDecorations(true);`);
    await seen(shell, 'second', (w) => w.frame.top > 0, 'second with its frame again');

    const { id } = await xWindow(shell, 'second');
    await ask(`await ${handle('second')}.setTitle('Rechnung März');`);
    await seen(shell, id, (w) => w.title === 'Rechnung März', 'the new title');
    assert.equal(await ask(`return await ${handle('second')}.title();`), 'Rechnung März');
    // A NUL does not cut the title short: it shows as U+FFFD, and the rest stays.
    await ask(`await ${handle('second')}.setTitle('Rechnung\\u0000März');`);
    await seen(shell, id, (w) => w.title === 'Rechnung\uFFFDMärz', 'the title with its NUL replaced');
    assert.equal(await ask(`return await ${handle('second')}.title();`), 'Rechnung\uFFFDMärz');
    await ask(`await ${handle('second')}.setTitle('second');`);
    await seen(shell, 'second', (w) => w.mapped);
  });

  test('hide and show, focus, attention, icon and pointer position', async () => {
    await ask(`await ${handle('third')}.hide();`);
    await seen(shell, 'third', (w) => !w.mapped, 'third unmapped');
    assert.equal(await ask(`return await ${handle('third')}.isVisible();`), false);
    await ask(`await ${handle('third')}.show();`);
    await seen(shell, 'third', (w) => w.mapped, 'third mapped again');

    await ask(`await ${handle('second')}.setFocus();`);
    const second = await xWindow(shell, 'second');
    await waitFor(async () => (await pointer(shell, 'getactivewindow')).trim() === second.id, { what: 'second to be active' });
    assert.equal(await ask(`return (await ${W}.WebviewWindow.getFocusedWindow()).label;`), 'second');

    await ask(`await ${handle('third')}.requestUserAttention(${W}.UserAttentionType.Critical);`);
    await seen(shell, 'third', (w) => w.urgent, 'the urgency hint');
    await ask(`await ${handle('third')}.requestUserAttention(null);`);
    await seen(shell, 'third', (w) => !w.urgent, 'no urgency hint');

    await ask(`await ${handle('third')}.setIcon({ rgba: new Uint8Array(3 * 2 * 4).fill(200), width: 3, height: 2 });`);
    await seen(shell, 'third', (w) => w.icon === '3 x 2', 'the new icon');

    await ask(`await ${handle('second')}.setCursorPosition(new ${W}.PhysicalPosition(10, 20));`);
    const location = await pointer(shell, 'getmouselocation');
    assert.match(location, new RegExp(`x:${second.x + 10} y:${second.y + 20} `));
  });

  test('labels in use, unknown labels, data and javascript URLs and unknown commands are refused with their texts', async () => {
    assert.deepEqual(await create(ask, 'second', { url: 'second.html' }), { refused: 'a window with label `second` already exists' });
    assert.deepEqual(await create(ask, 'main', {}), { refused: 'a window with label `main` already exists' });
    assert.deepEqual(await create(ask, 'x', { url: 'data:text/html,<p>hi</p>' }),
      { refused: 'data URLs are not supported without the `window-data-url` feature.' });
    for (const url of ['javascript:report({ ran: 1 })', ' JavaScript:report({ ran: 2 })', 'java\tscript:report({ ran: 3 })']) {
      assert.deepEqual(await create(ask, 'js', { url, title: 'js' }),
        { refused: 'javascript URLs are not supported: a window does not run its URL as a script.' }, url);
    }
    assert.equal(await xWindow(shell, 'js'), null);
    // A URL without "//" is as absolute as any other.
    assert.equal(await create(ask, 'blank', { url: 'about:blank', title: 'blank', width: 200, height: 100 }), 'created');
    await seen(shell, 'blank', (w) => w.mapped);
    await ask(`await ${handle('blank')}.close();`);
    await waitFor(async () => (await xWindow(shell, 'blank')) === null, { what: 'the blank window to close' });
    assert.deepEqual(await ask(`return await ${W}.WindowManager.prototype.title.call({ label: 'gone' });`),
      { error: 'webview not found: invalid label or it was closed' });
    const refusal = await ask(`return await window.__HOST_INVOKE__('host', { __hostModule: 'Window',
      message: { cmd: 'manage', data: { cmd: { type: 'fly' } } } });`);
    assert.match(refusal.error, /^'window' not in the allowlist \(.+\)$/);
    assert.deepEqual(await ask(`return await ${W}.appWindow.setSize({ width: 1 });`),
      { error: 'Error: the `size` argument must be either a LogicalSize or a PhysicalSize instance' });
  });

  test('a drag region moves its window; its double click maximises only a resizable window', async () => {
    const before = await xWindow(shell, 'second');
    const from = { x: before.x + 200, y: before.y + 40 };
    const presses = () => shell.reports().filter((r) => r.page === 'second' && r.pressed).length;
    const pressed = presses();
    await pointer(shell, 'mousemove', from.x, from.y);
    await sleep(200);
    await pointer(shell, 'mousedown', 1);
    // The window manager takes over once the page's request has made its way to the host.
    await waitFor(() => presses() > pressed, { what: 'the press in the page' });
    await sleep(500);
    for (let step = 1; step <= 10; step++) {
      await pointer(shell, 'mousemove', from.x + step * 15, from.y + step * 10);
      await sleep(40);
    }
    await sleep(200);
    await pointer(shell, 'mouseup', 1);
    const settled = async () => {
      const first = await xWindow(shell, 'second');
      await sleep(300);
      const second = await xWindow(shell, 'second');
      return first.x === second.x && first.y === second.y && second;
    };
    const moved = await waitFor(settled, { what: 'the dragged window to come to rest' });
    const [dx, dy] = [moved.x - before.x, moved.y - before.y];
    // Along the pointer's path, by as much of it as the window manager followed.
    assert.ok(dx > 0 && dx <= 150 && dy > 0 && dy <= 100, `moved by ${dx}, ${dy}`);
    assert.ok(Math.abs(dx * 2 - dy * 3) <= 30, `moved by ${dx}, ${dy}`);
    // Released, the window no longer follows the pointer.
    await pointer(shell, 'mousemove', from.x + 300, from.y + 200);
    await sleep(500);
    const rest = await xWindow(shell, 'second');
    assert.deepEqual([rest.x, rest.y], [moved.x, moved.y]);

    const doubleClick = async (window) => {
      await pointer(shell, 'mousemove', window.x + 150, window.y + 40);
      await sleep(200);
      await pointer(shell, 'click', '--repeat', '2', '--delay', '80', 1);
    };
    await doubleClick(moved);
    const maximised = await seen(shell, 'second', (w) => w.state.includes('MAXIMIZED_VERT') && w.width === 1280, 'second maximised');
    // Clicks that follow soon after count on as a triple click, which the region leaves alone.
    await sleep(1000);
    await doubleClick(maximised);
    await seen(shell, 'second', (w) => !w.state.includes('MAXIMIZED_VERT') && w.width === 400, 'second restored');

    assert.equal(await create(ask, 'fixed', { url: 'fixed.html', title: 'fixed', width: 300, height: 200, x: 850, y: 450, resizable: false }), 'created');
    const fixed = await seen(shell, 'fixed', (w) => w.mapped && w.width === 300 && w.height === 200);
    await waitFor(() => shell.reports().some((r) => r.page === 'fixed' && r.label), { what: 'the fixed page' });
    await doubleClick(fixed);
    await sleep(1000);
    const after = await xWindow(shell, 'fixed');
    assert.ok(!after.state.includes('MAXIMIZED_VERT'));
    assert.deepEqual([after.x, after.y, after.width, after.height], [fixed.x, fixed.y, 300, 200]);
    assert.equal(await ask(`return await ${handle('fixed')}.isMaximized();`), false);
  });

  test('maximize and toggleMaximize maximise a window made not resizable, and restoring gives it back its fixed size', async () => {
    const fixedSize = async () => {
      const hints = await shell.x('xprop', ['-id', (await xWindow(shell, 'fixed')).id, 'WM_NORMAL_HINTS']);
      const size = (label) => hints.match(new RegExp(`program specified ${label} size: (\\d+) by (\\d+)`))?.slice(1).map(Number);
      return { min: size('minimum'), max: size('maximum') };
    };
    assert.deepEqual(await fixedSize(), { min: [300, 200], max: [300, 200] });
    for (const [maximise, restore] of [['maximize', 'unmaximize'], ['toggleMaximize', 'toggleMaximize']]) {
      await ask(`await ${handle('fixed')}.${maximise}();`);
      await seen(shell, 'fixed', (w) => w.state.includes('MAXIMIZED_VERT') && w.state.includes('MAXIMIZED_HORZ') && w.width === 1280,
        `fixed after ${maximise}`);
      assert.equal(await ask(`return await ${handle('fixed')}.isMaximized();`), true, maximise);
      assert.equal(await ask(`return await ${handle('fixed')}.isResizable();`), false, maximise);
      await ask(`await ${handle('fixed')}.${restore}();`);
      await seen(shell, 'fixed', (w) => !w.state.includes('MAXIMIZED_VERT') && w.width === 300 && w.height === 200, `fixed after ${restore}`);
      assert.deepEqual(await fixedSize(), { min: [300, 200], max: [300, 200] }, restore);
    }
  });

  test('a window made maximized and not resizable opens maximised, and restoring gives it its fixed size', async () => {
    assert.equal(await create(ask, 'fixedmax', { url: 'fixedmax.html', title: 'fixedmax', width: 300, height: 200, maximized: true, resizable: false }), 'created');
    await seen(shell, 'fixedmax', (w) => w.mapped && w.state.includes('MAXIMIZED_VERT') && w.width === 1280, 'fixedmax maximised');
    await waitFor(() => shell.reports().some((r) => r.page === 'fixedmax' && r.label), { what: 'the fixedmax page' });
    await ask(`await ${handle('fixedmax')}.unmaximize();`);
    await seen(shell, 'fixedmax', (w) => !w.state.includes('MAXIMIZED_VERT') && w.width === 300 && w.height === 200, 'fixedmax restored');
    assert.equal(await ask(`return await ${handle('fixedmax')}.isResizable();`), false);
  });

  test('the devtools hotkey opens the inspector and the toggle command closes it', async () => {
    const second = await xWindow(shell, 'second');
    const inspector = async () => (await shell.x('wmctrl', ['-l'])).includes('Web Inspector');
    await shell.keys(second.id, 'ctrl+shift+i');
    await waitFor(inspector, { what: 'the inspector' });
    await ask(`await window.__HOST_INVOKE__('host', { __hostModule: 'Window',
      message: { cmd: 'manage', data: { label: 'second', cmd: { type: '__toggleDevtools' } } } });`);
    await waitFor(async () => !(await inspector()), { what: 'the inspector to close' });
  });

  test('a window on another origin is made, and its page counts as remote', async () => {
    assert.equal(await create(ask, 'remote', { url: `http://127.0.0.1:${apiPort}/remote`, title: 'remote', width: 300, height: 200 }), 'created');
    const report = await waitFor(() => shell.reports().find((r) => r.page === 'remote'), { what: 'the remote page' });
    assert.match(report.refused, new RegExp(`^Scope not defined for window \`remote\` and URL \`http://127.0.0.1:${apiPort}/remote\`\\. See `));
  });

  test('closing the main window from its page goes through the exit confirmation', async () => {
    await ask(`${W}.appWindow.close();`);
    const dialog = await waitFor(async () => (await shell.windows()).find((w) => w.dialog), { what: 'the exit question' });
    await shell.keys(dialog.id, 'Escape');
    await waitFor(async () => !(await shell.windows()).some((w) => w.dialog), { what: 'the question to go' });
    assert.equal(shell.child.exitCode, null);
    assert.equal(await ask(`return await ${W}.appWindow.isVisible();`), true);
  });

  test('with a print dialog open every window is still served and the shell still ends', async () => {
    await ask(`await ${handle('second')}.print();`);
    await waitFor(async () => (await shell.x('wmctrl', ['-l'])).includes(' Print'), { what: 'the print dialog' });
    assert.equal(await ask(`return await ${handle('third')}.title();`), 'third');
    await shell.stop();
    assert.equal((await shell.exit).code, 0);
  });
});

describe('at a scale factor of 2', () => {
  test('sizes are physical pixels both ways', async () => {
    const shell = await startShell({ GDK_SCALE: '2' });
    try {
      const ask = asker(shell);
      assert.equal(await create(ask, 'second', { url: 'second.html', title: 'second', width: 400, height: 300, x: 20, y: 30 }), 'created');
      await seen(shell, 'second', (w) => w.mapped && w.width === 800 && w.height === 600, 'the doubled window');
      assert.deepEqual(await ask(`const w = ${handle('second')}; return [await w.scaleFactor(), await w.innerSize()];`),
        [2, { type: 'Physical', width: 800, height: 600 }]);

      await ask(`await ${handle('second')}.setSize(new ${W}.LogicalSize(300, 200));`);
      await seen(shell, 'second', (w) => w.width === 600 && w.height === 400, 'the logical size doubled');
      await ask(`const w = ${handle('second')}; await w.setSize(new ${W}.PhysicalSize(500, 400)); await w.setPosition(new ${W}.PhysicalPosition(300, 200));`);
      const placed = await seen(shell, 'second', (w) => w.width === 500 && w.height === 400 && w.x - w.frame.left === 300, 'the physical size as given');
      assert.equal(placed.y - placed.frame.top, 200);
      assert.deepEqual(await ask(`return await ${handle('second')}.innerSize();`), { type: 'Physical', width: 500, height: 400 });

      const [monitor] = await ask(`return await ${W}.availableMonitors();`);
      assert.deepEqual([monitor.scaleFactor, monitor.size], [2, { type: 'Physical', width: 1280, height: 800 }]);
    } finally {
      await shell.stop();
    }
  });
});

describe('a page loaded after windows came and went', () => {
  test('knows the windows open at its load, not those open when its window was made', async () => {
    const shell = await startShell();
    try {
      const ask = asker(shell);
      const labels = (who) => ask(`return ${W}.getAll().map((w) => w.label).concat(${JSON.stringify(who)});`);
      // The main window was made while the splash was open; the splash went at the reveal.
      await waitFor(async () => (await shell.windows()).length === 1, { what: 'the splash to close' });
      assert.equal(await create(ask, 'second', { url: 'second.html', title: 'second', width: 300, height: 200 }), 'created');
      await waitFor(() => shell.reports().some((r) => r.page === 'second' && r.listening), { what: 'the second page' });
      assert.deepEqual(await labels('before'), ['main', 'second', 'before']);

      shell.command({ run: 'location.reload()' });
      await waitFor(() => shell.reports().filter((r) => r.page === 'index' && r.listening).length === 2, { what: 'the reloaded page' });
      assert.deepEqual(await labels('after'), ['main', 'second', 'after']);
    } finally {
      await shell.stop();
    }
  });
});
