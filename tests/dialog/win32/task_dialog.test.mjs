// Task dialogs of the Windows build, shown by a real Windows program under Wine and answered
// the way a user does: with the keyboard and the window manager's close action (xdotool).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';

const session = process.env.TARVUNO_WINE_SESSION;
const state = process.env.TARVUNO_WINE_STATE;
const probe = process.env.DIALOG_PROBE;
const display = readFileSync(`${state}/display`, 'utf8').trim();

function xdotool(...args) {
  return execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display }, encoding: 'utf8', timeout: 10000 });
}

function within(promise, what, timeout = 20000) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`no ${what} within ${timeout} ms`)), timeout); }),
  ]).finally(() => clearTimeout(timer));
}

// Runs the probe and collects its lines; `until(line)` resolves once such a line has come.
function launchProbe(args) {
  const child = spawn(session, ['run', state, probe, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  const lines = [];
  let buffered = '';
  let stderr = '';
  const waiters = [];
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => {
    buffered += chunk;
    let end;
    while ((end = buffered.indexOf('\n')) >= 0) {
      lines.push(buffered.slice(0, end).replace(/\r$/, ''));
      buffered = buffered.slice(end + 1);
    }
    for (const waiter of [...waiters]) waiter();
  });
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  // Whether `seen()` holds, checked as each line comes, within `timeout`.
  const seenWithin = (seen, timeout) => new Promise((resolve) => {
    const done = (result) => {
      clearTimeout(timer);
      waiters.splice(waiters.indexOf(check), 1);
      resolve(result);
    };
    const check = () => { if (seen()) done(true); };
    const timer = setTimeout(() => done(false), timeout);
    waiters.push(check);
    check();
  });
  return {
    lines,
    exited,
    stderr: () => stderr,
    kill: () => child.kill('SIGKILL'),
    // Whether more than `seen` focus lines have come within `timeout`.
    moved(seen, timeout) {
      return seenWithin(() => lines.filter((line) => line.startsWith('focus ')).length > seen, timeout);
    },
    async until(match, timeout = 20000) {
      if (!(await seenWithin(() => lines.includes(match), timeout))) {
        throw new Error(`no line ${match} in ${JSON.stringify(lines)}: ${stderr}`);
      }
    },
  };
}

// The X window of the dialog whose title begins with `name` (ASCII), once it is mapped.
async function findWindow(name) {
  for (let attempt = 0; attempt < 100; attempt++) {
    try {
      return xdotool('search', '--onlyvisible', '--name', `^${name}`).trim().split('\n')[0];
    } catch {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
  throw new Error(`no window named ${name} on ${display}`);
}

// Shows a dialog, waits until it is on screen, presses `keys` in it and returns what the probe
// reported before and after.
async function answer({ buttons, kind, title, message, owned = false, keys }) {
  const shown = launchProbe([buttons, kind, title, message, ...(owned ? ['owned'] : [])]);
  try {
    await shown.until('shown');
    // The keys go to the dialog once it has the keyboard, as a user's would.
    xdotool('windowactivate', '--sync', await findWindow(title.split(' — ')[0]));
    await shown.until('foreground');
    // Wine can drop a key pressed just as a dialog takes the focus, most of all under load: a
    // Tab is pressed again until the focus is seen to move, the closing key until the probe ends.
    for (const key of keys.slice(0, -1)) {
      const moves = shown.lines.filter((line) => line.startsWith('focus ')).length;
      for (let attempt = 0; attempt < 5; attempt++) {
        xdotool('key', '--clearmodifiers', key);
        if (await shown.moved(moves, 2000)) break;
      }
    }
    let code;
    for (let attempt = 0; attempt < 5 && code === undefined; attempt++) {
      xdotool('key', '--clearmodifiers', keys.at(-1));
      code = await Promise.race([shown.exited, new Promise((resolve) => setTimeout(resolve, 3000))]);
    }
    assert.equal(code ?? await within(shown.exited, `exit after ${keys.join(' ')}: ${JSON.stringify(shown.lines)}`), 0,
      shown.stderr());
    // The last lines may still be in the pipe when the process has ended.
    await shown.until('done', 5000);
    const report = (prefix) => shown.lines.filter((line) => line.startsWith(prefix)).map((line) => line.slice(prefix.length));
    return {
      title: report('title ')[0],
      icon: report('icon ')[0],
      texts: report('text '),
      buttons: report('button '),
      owner: report('owner ')[0],
      ownerEnabled: report('owner enabled ')[0],
      ownerEnabledAfter: report('owner enabled after ')[0],
      pressed: report('pressed ')[0],
    };
  } finally {
    shown.kill();
  }
}

// Wine's task dialog ends on Esc only when it has a Cancel button; the close action (Alt+F4,
// which openbox turns into a close request) dismisses every form.
const cases = [
  { buttons: 'ok', kind: 'info', keys: ['Return'], labels: ['OK'], pressed: 'Ok true' },
  { buttons: 'okcancel', kind: 'warning', keys: ['Tab', 'Return'], labels: ['OK', 'Cancel'], pressed: 'Cancel false' },
  { buttons: 'okcancel', kind: 'error', keys: ['Escape'], labels: ['OK', 'Cancel'], pressed: 'Cancel false' },
  { buttons: 'yesno', kind: 'info', keys: ['Return'], labels: ['&Yes', '&No'], pressed: 'Yes true' },
  { buttons: 'yesno', kind: 'warning', keys: ['Tab', 'Return'], labels: ['&Yes', '&No'], pressed: 'No false' },
  { buttons: 'yesno', kind: 'error', keys: ['alt+F4'], labels: ['&Yes', '&No'], pressed: 'Dismissed false' },
  { buttons: 'custom:Save & Exit', kind: 'info', keys: ['Return'], labels: ['Save && Exit'], pressed: 'FirstCustom true' },
  { buttons: 'custom:Pasang:Nanti', kind: 'warning', keys: ['Tab', 'Return'], labels: ['Pasang', 'Nanti'], pressed: 'SecondCustom false' },
  { buttons: 'custom:Pasang:Nanti', kind: 'error', keys: ['alt+F4'], labels: ['Pasang', 'Nanti'], pressed: 'Dismissed false' },
];

for (const [index, c] of cases.entries()) {
  test(`${c.buttons} (${c.kind}) answered with ${c.keys.join(' ')} gives ${c.pressed}`, async () => {
    const title = `Probe ${index} — Pembaruan ✓`;
    const seen = await answer({ ...c, title, message: 'Baris satu\nbaris dua' });
    assert.equal(seen.title, title);
    assert.equal(seen.icon, c.kind);
    assert.deepEqual(seen.texts, ['Baris satu\\nbaris dua']);
    assert.deepEqual(seen.buttons, c.labels);
    assert.equal(seen.owner, 'none');
    assert.equal(seen.pressed, c.pressed);
  });
}

test('a dialog with an owner is modal to it until answered', async () => {
  const seen = await answer({ buttons: 'yesno', kind: 'info', title: 'Owned probe — Keluar', message: 'Keluar?', owned: true, keys: ['Return'] });
  assert.equal(seen.owner, 'probe');
  assert.equal(seen.ownerEnabled, 'no');
  assert.equal(seen.pressed, 'Yes true');
  assert.equal(seen.ownerEnabledAfter, 'yes');
});
