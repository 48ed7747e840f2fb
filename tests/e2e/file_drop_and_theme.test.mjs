// File drags and theme changes reach the page as window events of the main window.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { commandPolling, launchShell, reportingPage, shellBinary, sleep, startDisplay, startVendor, temporaryFolder, waitFor } from './harness.mjs';

const dragSource = process.env.TARVUNO_DRAG_SOURCE
  ?? path.join(path.dirname(shellBinary()), '../../tests/e2e/tarvuno-drag-source');

const watched = ['host://file-drop-hover', 'host://file-drop', 'host://file-drop-cancelled', 'host://theme-changed'];

// The billing page listens to the window events of its own window and reports each one.
const listeningPage = reportingPage('index', `
  Promise.all(${JSON.stringify(watched)}.map((event) => window.__HOST_INVOKE__('host', {
    __hostModule: 'Event',
    message: {
      cmd: 'listen', event, windowLabel: 'main',
      handler: window.__HOST__.transformCallback((e) => report({ event: e.event, windowLabel: e.windowLabel, payload: e.payload })),
    },
  }))).then(() => report({ listening: true }));
  ${commandPolling}
`);

// A page in a window with a theme of its own: it reports its colour scheme and every theme
// change its window hears.
const ownThemePage = reportingPage('own', `
  window.__HOST_INVOKE__('host', {
    __hostModule: 'Event',
    message: { cmd: 'listen', event: 'host://theme-changed', windowLabel: 'own',
      handler: window.__HOST__.transformCallback((e) => report({ ownThemeChanged: e.payload })) },
  }).then(() => report({ ownListening: getComputedStyle(document.documentElement).colorScheme }));
`);

const events = (shell) => shell.reports().filter((r) => r.event).map(({ event, payload }) => ({ event, payload }));

// An XSETTINGS manager on the display, the way a desktop session tells GTK its theme.
function startSettings(env, folder) {
  const config = path.join(folder, 'xsettingsd.conf');
  const write = (theme) => fs.writeFileSync(config, `Net/ThemeName "${theme}"\n`);
  write('Adwaita');
  const daemon = spawn('xsettingsd', ['-c', config], { env, stdio: 'ignore' });
  return {
    async setTheme(theme) {
      write(theme);
      daemon.kill('SIGHUP');
    },
    stop: () => daemon.kill(),
  };
}

let display;
let vendor;
let settings;
let shell;
let source;
let files;
let folder;

// Starts the drag source with `items` and puts its window where the drags begin.
async function startSource(items) {
  source?.kill();
  source = spawn(dragSource, items, { env: display.env, stdio: 'ignore' });
  const id = await waitFor(async () => (await shell.x('xdotool', ['search', '--onlyvisible', '--name', '^drag-source$'])).split('\n').filter(Boolean)[0],
    { what: 'the drag source window' });
  await shell.x('xdotool', ['windowmove', '--sync', id, 900, 80]);
  const info = await shell.x('xwininfo', ['-id', id]);
  const number = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  source.center = { x: number('Absolute upper-left X') + number('Width') / 2, y: number('Absolute upper-left Y') + number('Height') / 2 };
}
before(async () => {
  display = await startDisplay();
  vendor = await startVendor();
  folder = temporaryFolder('tarvuno-drop-');
  settings = startSettings(display.env, folder);
  // A name that only survives a proper file-URI decoding, and a plain one.
  files = [path.join(folder, 'Rechnung März 100%.pdf'), path.join(folder, 'plain.txt')];
  for (const file of files) fs.writeFileSync(file, 'x');

  shell = await launchShell({ display, pages: { 'index.html': listeningPage, 'own.html': ownThemePage } });
  await waitFor(() => shell.reports().some((r) => r.listening), { what: 'the page to listen' });
  await waitFor(async () => (await shell.windows()).some((w) => w.maximized), { what: 'the maximized main window', timeout: 30000 });

  await startSource(files);
});
after(async () => {
  source?.kill();
  await shell?.stop();
  settings?.stop();
  await vendor.stop();
  await display.stop();
});

const pointer = (...args) => shell.x('xdotool', args);

// Presses on the drag source and moves in small steps to `to`, as a hand does.
async function dragTo(from, to) {
  await pointer('mousemove', from.x, from.y);
  await sleep(100);
  await pointer('mousedown', 1);
  for (let step = 1; step <= 20; step++) {
    await pointer('mousemove', Math.round(from.x + ((to.x - from.x) * step) / 20), Math.round(from.y + ((to.y - from.y) * step) / 20));
    await sleep(30);
  }
  await sleep(300);
}

async function moveBack(from, to) {
  for (let step = 1; step <= 20; step++) {
    await pointer('mousemove', Math.round(from.x + ((to.x - from.x) * step) / 20), Math.round(from.y + ((to.y - from.y) * step) / 20));
    await sleep(30);
  }
  await sleep(300);
}

const overShell = { x: 300, y: 400 };

describe('file drop and theme events', () => {
  test('dropping files reports one hover and the drop with their paths, and the page stays', async () => {
    const before = events(shell).length;
    await dragTo(source.center, overShell);
    await pointer('mouseup', 1);
    await waitFor(() => events(shell).some((e) => e.event === 'host://file-drop'), { what: 'the drop' });
    await sleep(500);
    assert.deepEqual(events(shell).slice(before), [
      { event: 'host://file-drop-hover', payload: files },
      { event: 'host://file-drop', payload: files },
    ]);
    // A page that still answers is the billing page: the web view did not open the file.
    shell.command({ run: 'report({ address: location.href })' });
    const { address } = await waitFor(() => shell.reports().find((r) => r.address), { what: 'the page to answer' });
    assert.equal(address, 'http://localhost:9990/');
    assert.ok(shell.reports().filter((r) => r.event).every((r) => r.windowLabel === 'main'));
  });

  test('a drag that goes back to its source and is released there reports the hover and a cancel', async () => {
    const before = events(shell).length;
    await dragTo(source.center, overShell);
    await waitFor(() => events(shell).length > before, { what: 'the hover' });
    await moveBack(overShell, source.center);
    await pointer('mouseup', 1);
    await waitFor(() => events(shell).some((e, i) => i >= before && e.event === 'host://file-drop-cancelled'), { what: 'the cancel' });
    await sleep(500);
    assert.deepEqual(events(shell).slice(before), [
      { event: 'host://file-drop-hover', payload: files },
      { event: 'host://file-drop-cancelled', payload: null },
    ]);
  });

  test('a dropped file whose name is not UTF-8 arrives with the bad bytes replaced, and the shell lives', async () => {
    // "café" in Latin-1, as an old archive or another system may have named it.
    const latin1 = Buffer.concat([Buffer.from(`${folder}/caf`), Buffer.from([0xe9]), Buffer.from('.txt')]);
    fs.writeFileSync(latin1, 'x');
    await startSource([`file://${folder}/caf%E9.txt`, files[1]]);
    const before = events(shell).length;
    await dragTo(source.center, overShell);
    await pointer('mouseup', 1);
    await waitFor(() => events(shell).some((e, i) => i >= before && e.event === 'host://file-drop'), { what: 'the drop' });
    const dropped = events(shell).slice(before).find((e) => e.event === 'host://file-drop');
    assert.deepEqual(dropped.payload, [`${folder}/caf\uFFFD.txt`, files[1]]);
    assert.equal(shell.child.exitCode, null);
  });

  test('the theme follows the desktop setting, and a change between light themes says nothing', async () => {
    const themes = () => events(shell).filter((e) => e.event === 'host://theme-changed').map((e) => e.payload);
    const steps = [
      { theme: 'Adwaita-dark', expect: ['dark'] },
      { theme: 'HighContrastInverse-dark', expect: ['dark'] },
      { theme: 'Adwaita', expect: ['dark', 'light'] },
      { theme: 'HighContrast', expect: ['dark', 'light'] },
      { theme: 'Adwaita:dark', expect: ['dark', 'light', 'dark'] },
    ];
    for (const { theme, expect } of steps) {
      await settings.setTheme(theme);
      // A silent step has nothing to wait for; give GTK time to read the new settings.
      await sleep(700);
      await waitFor(() => themes().length === expect.length, { what: `the theme after ${theme}` });
      assert.deepEqual(themes(), expect, theme);
    }
  });

  test('a window with a theme of its own keeps it, and neither it nor any other window hears of the other\'s', async () => {
    const themes = () => events(shell).filter((e) => e.event === 'host://theme-changed').map((e) => e.payload);
    // A light desktop, whichever theme the earlier cases left.
    await settings.setTheme('Adwaita');
    await sleep(700);
    const heard = themes().length;
    let asked = 0;
    const ask = async (source) => {
      const id = ++asked;
      shell.command({ run: `(async () => report({ answer: ${id}, value: await (async () => { ${source} })() }))()` });
      return (await waitFor(() => shell.reports().find((r) => r.answer === id), { what: `the answer to ${source}` })).value;
    };
    const W = 'window.__HOST__.window';
    await ask(`new ${W}.WebviewWindow('own', { url: 'own.html', title: 'own', theme: 'dark', width: 300, height: 200 }); return 1;`);
    const { ownListening } = await waitFor(() => shell.reports().find((r) => r.ownListening), { what: 'the own page' });
    assert.equal(ownListening, 'dark');
    const both = `return [await ${W}.appWindow.theme(), await ${W}.WebviewWindow.getByLabel('own').theme()];`;
    assert.deepEqual(await ask(both), ['light', 'dark']);
    assert.equal(await ask('return getComputedStyle(document.documentElement).colorScheme;'), 'normal');

    await settings.setTheme('Adwaita-dark');
    await waitFor(() => themes().length === heard + 1, { what: 'the main window to hear the dark desktop' });
    assert.deepEqual(await ask(both), ['dark', 'dark']);
    await settings.setTheme('Adwaita');
    await waitFor(() => themes().length === heard + 2, { what: 'the main window to hear the light desktop' });
    await sleep(700);
    assert.deepEqual(themes().slice(heard), ['dark', 'light']);
    assert.deepEqual(await ask(both), ['light', 'dark']);
    assert.deepEqual(shell.reports().filter((r) => r.ownThemeChanged), []);
    await ask(`await ${W}.WebviewWindow.getByLabel('own').close(); return 1;`);
  });
});
