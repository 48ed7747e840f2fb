// End-to-end harness: a virtual display with a window manager, the real shell laid out beside
// a test backend, and X tools to watch what a user would see.
//
//   const display = await startDisplay();
//   const shell = await launchShell({ display, pages: { 'index.html': '<p>hi</p>' } });
//   await shell.waitFor(() => shell.visibleWindow('Tarvuno'));
//   await shell.stop(); await display.stop();
import { execFile, execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { promisify } from 'node:util';

const run = promisify(execFile);
const here = path.dirname(new URL(import.meta.url).pathname);

// A setting the suites take from the environment, where ctest puts it (tests/e2e/CMakeLists.txt);
// run by hand, a suite that lacks one says which.
export function setting(name, what) {
  const value = process.env[name];
  if (!value) {
    throw new Error(`${name} is not set: it names ${what}. ctest sets it (tests/e2e/CMakeLists.txt); ` +
      'to run one file by hand, set it as README.md ("Writing pages") shows');
  }
  return value;
}

export const shellBinary = () => setting('TARVUNO_SHELL', 'the shell to test, build/debug/src/app/tarvuno-shell');
export const apiPort = Number(process.env.TARVUNO_TEST_API_PORT ?? 9981);

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A fresh folder under the system's temporary directory, removed when the test process ends:
// every shell of a suite has stopped by then.
const folders = [];
export function temporaryFolder(prefix) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  folders.push(folder);
  return folder;
}
process.on('exit', () => {
  for (const folder of folders) {
    try {
      fs.rmSync(folder, { recursive: true, force: true, maxRetries: 5, retryDelay: 50 });
    } catch {
      // A process of a failed case may still be writing there; the folder stays then.
    }
  }
});

// An X tool that does not answer in time (a server held up by a grab, say) is killed, so that a
// waiting probe asks again instead of hanging the suite.
const xToolTimeout = 10000;

// What an X tool prints, or '' when it fails. A window that goes away while the tool looks at it
// fails the tool with an X error (BadWindow), which says nothing of the windows asked about: then
// the tool runs again.
async function xTool(tool, toolArgs, env) {
  for (let attempt = 1; ; ++attempt) {
    try {
      return (await run(tool, toolArgs, { env, timeout: xToolTimeout })).stdout;
    } catch (error) {
      if (attempt === 5 || !String(error.stderr).includes('X Error of failed request')) return '';
    }
  }
}

export async function waitFor(probe, { timeout = 20000, interval = 100, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(interval);
  }
}

// Xvfb on a free display number, once it has named it.
async function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let said = '';
  xvfb.stderr.on('data', (chunk) => { said += chunk; });
  const number = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => {
      xvfb.kill();
      reject(new Error('Xvfb did not name its display in time'));
    }, 20000);
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve(text.trim());
      }
    });
    xvfb.on('exit', (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`Xvfb did not start (${signal ?? `exit code ${code}`}): ${said.trim()}`));
    });
  });
  return { xvfb, display: `:${number}` };
}

// A virtual display with a window manager. Under load a fresh Xvfb now and then ends before it
// names a display, or accepts connections and never reads them; a display that does not come up
// with its window manager is replaced by a new one.
export async function startDisplay() {
  let failure;
  for (let attempt = 1; attempt <= 3; attempt++) {
    let started;
    try {
      started = await startXvfb();
    } catch (error) {
      failure = error;
      continue;
    }
    const { xvfb, display } = started;
    const env = { ...process.env, DISPLAY: display };
    try {
      const wm = await startWindowManager(env);
      return {
        display,
        env,
        async stop() {
          await Promise.all([ended(wm), ended(xvfb)]);
        },
      };
    } catch (error) {
      failure = error;
      await ended(xvfb);
    }
  }
  throw failure;
}

// Stops a helper process and waits until it is gone, so the next suite starts on a clean slate.
function ended(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  const gone = new Promise((resolve) => child.once('exit', resolve));
  child.kill();
  return gone;
}

// openbox on the display, once it has announced itself; a start that does not come up in time
// is tried again, and what it said is kept for the error.
async function startWindowManager(env) {
  let said = '';
  for (let attempt = 1; attempt <= 2; attempt++) {
    const wm = spawn('openbox', ['--sm-disable'], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    wm.stderr.on('data', (chunk) => { said += chunk; });
    const up = await waitFor(async () => {
      const { stdout } = await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env, timeout: 3000 }).catch(() => ({ stdout: '' }));
      return stdout.includes('window id');
    }, { what: 'the window manager', timeout: 10000 }).catch(() => false);
    if (up) return wm;
    wm.kill();
  }
  throw new Error(`the window manager did not come up on ${env.DISPLAY}: ${said.trim()}`);
}

async function assertPortFree(port) {
  await new Promise((resolve, reject) => {
    const probe = http.createServer();
    probe.once('error', () => reject(new Error(`port ${port} is busy: is a backend of an earlier run still up?`)));
    probe.listen(port, '127.0.0.1', () => probe.close(resolve));
  });
}

// The display, window manager and vendor server of the suite in the calling file, started
// before its first test and stopped after its last.
export function suiteDisplay() {
  const suite = {};
  before(async () => {
    suite.display = await startDisplay();
    suite.vendor = await startVendor();
  });
  after(async () => {
    await suite.vendor?.stop();
    await suite.display?.stop();
  });
  return suite;
}

// Serves the vendor side (splash page, release endpoint) on the API port the test build uses.
export async function startVendor(routes = {}) {
  const server = http.createServer((request, response) => {
    const pathname = new URL(request.url, 'http://x').pathname;
    const route = routes[pathname];
    if (typeof route === 'function') return route(request, response);
    if (pathname === '/splashscreen') {
      return response.writeHead(200, { 'content-type': 'text/html' })
        .end('<!doctype html><title>splash</title><body style="background:#0f766e">splash</body>');
    }
    if (pathname === '/release') return response.writeHead(204).end();
    response.writeHead(404).end();
  });
  await new Promise((resolve) => server.listen(apiPort, '127.0.0.1', resolve));
  return { stop: () => new Promise((resolve) => server.close(resolve)) };
}

// A page that reports its address to the test backend once it has loaded.
export function reportingPage(name, script = '') {
  return `<!doctype html><title>${name}</title><body>${name}<script>
    let reported = 0;
    const report = (data) => fetch('/report', { method: 'POST', body: JSON.stringify({ page: '${name}', seq: reported++, ...data }) });
    report({ loaded: location.href });
    ${script}
  </script></body>`;
}

// Page script: runs each command the test leaves with `shell.command({ run: 'js source' })`.
export const commandPolling = `
  setInterval(async () => {
    const answer = await fetch('/command');
    if (answer.status !== 200) return;
    const { run } = await answer.json();
    try { await (0, eval)(run); } catch (error) { report({ commandError: String(error) }); }
  }, 100);
`;

// Lays out the shell and the test backend in a fresh folder and starts the shell.
// `backend`: false leaves `tarvuno` out; otherwise { firstOutput: 'stdout' | 'stderr' | 'none' }.
// `sidecar`: a program laid out as `tarvuno` in place of the backend script, which it must start
// itself (as node on backend.mjs in its folder) when the shell starts it as the backend.
// `streams`: 'piped' (the test reads standard output and error), 'unread-stdout' (standard
// output is a pipe whose reading end is closed before the shell starts) or 'closed' (the shell
// starts with descriptors 0 to 2 closed).
// `portHeld`: the test itself holds port 9990 on purpose, so it is not checked to be free.
export async function launchShell({ display, pages = {}, backend = {}, args = [], env = {}, sidecar = null, streams = 'piped', portHeld = false } = {}) {
  if (backend !== false && !portHeld) await assertPortFree(9990);
  const dir = temporaryFolder('tarvuno-e2e-');
  const shellPath = path.join(dir, 'tarvuno-shell');
  fs.copyFileSync(shellBinary(), shellPath);
  fs.chmodSync(shellPath, 0o755);
  // The shell's web-process extension lives beside it.
  const extensions = path.join(path.dirname(shellBinary()), 'web-extensions');
  if (fs.existsSync(extensions)) fs.symlinkSync(extensions, path.join(dir, 'web-extensions'));
  const pagesDir = path.join(dir, 'pages');
  fs.mkdirSync(pagesDir);
  const allPages = { 'index.html': reportingPage('index'), ...pages };
  for (const [name, content] of Object.entries(allPages)) {
    fs.mkdirSync(path.dirname(path.join(pagesDir, name)), { recursive: true });
    fs.writeFileSync(path.join(pagesDir, name), content);
  }
  const files = {
    pidFile: path.join(dir, 'backend.pid'),
    stdinFile: path.join(dir, 'backend.stdin'),
    stdinEndFile: path.join(dir, 'backend.stdin-end'),
    firstOutputFile: path.join(dir, 'backend.first-output'),
    reportFile: path.join(dir, 'reports.jsonl'),
    commandFile: path.join(dir, 'command.json'),
  };
  if (backend !== false) {
    const config = path.join(dir, 'backend.json');
    fs.writeFileSync(config, JSON.stringify({ firstOutput: 'stdout', pagesDir, ...files, ...backend }));
    const script = path.join(dir, 'tarvuno');
    const backendScript = fs.readFileSync(path.join(here, 'fixtures/backend.mjs'), 'utf8');
    if (sidecar) {
      fs.writeFileSync(path.join(dir, 'backend.mjs'), backendScript);
      fs.copyFileSync(sidecar, script);
    } else {
      fs.writeFileSync(script, `#!/usr/bin/env node\n${backendScript}`);
    }
    fs.chmodSync(script, 0o755);
    env = { TARVUNO_TEST_BACKEND: config, ...env };
  }
  const home = path.join(dir, 'home');
  fs.mkdirSync(home);
  const runtimeDir = path.join(dir, 'runtime');
  fs.mkdirSync(runtimeDir, { mode: 0o700 });
  // A developer's own dev mode settings stay out of the shells under test.
  const { TARVUNO_DEV_URL, TARVUNO_DEV_NO_BACKEND, ...inherited } = display.env;
  const shellEnv = {
    ...inherited,
    HOME: home,
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_STATE_HOME: path.join(home, '.local/state'),
    XDG_RUNTIME_DIR: runtimeDir,
    NO_AT_BRIDGE: '1',
    ...env,
  };
  return startProcess({ dir, shellPath, args, env: shellEnv, files, display, streams });
}

function spawnShell({ dir, cwd = dir, shellPath, args, env, streams }) {
  if (streams === 'closed') {
    return spawn('/bin/sh', ['-c', 'exec "$0" "$@" <&- >&- 2>&-', shellPath, ...args], { cwd, env, stdio: 'ignore' });
  }
  if (streams === 'unread-stdout') {
    const fifo = path.join(dir, 'unread-stdout');
    if (!fs.existsSync(fifo)) execFileSync('mkfifo', [fifo]);
    const reader = fs.openSync(fifo, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK);
    const writer = fs.openSync(fifo, fs.constants.O_WRONLY);
    fs.closeSync(reader);
    try {
      return spawn(shellPath, args, { cwd, env, stdio: ['ignore', writer, 'pipe'] });
    } finally {
      fs.closeSync(writer);
    }
  }
  return spawn(shellPath, args, { cwd, env, stdio: ['ignore', 'pipe', 'pipe'] });
}

function startProcess({ dir, cwd, shellPath, args, env, files, display, streams = 'piped' }) {
  const child = spawnShell({ dir, cwd, shellPath, args, env, streams });
  const shell = {
    dir,
    files,
    env,
    child,
    stdout: '',
    stderr: '',
    exit: new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal }))),
    waitFor,
    // Starts another launch of the same shell (same folder, same login), from `options.cwd` or
    // the shell's folder.
    relaunch(extraArgs = [], options = {}) {
      return startProcess({ dir, cwd: options.cwd, shellPath, args: extraArgs, env: { ...env, ...options.env }, files, display });
    },
    x: (tool, toolArgs) => xTool(tool, toolArgs, display.env),
    async windows(name = 'Tarvuno') {
      const ids = (await shell.x('xdotool', ['search', '--onlyvisible', '--name', `^${name}$`])).split('\n').filter(Boolean);
      return Promise.all(ids.map((id) => describeWindow(shell, id)));
    },
    // Asks the window manager to close a window, as its close box does.
    requestClose: (id) => shell.x('wmctrl', ['-i', '-c', id]),
    // Focuses a window and types keys into it through the X server.
    async keys(id, ...keys) {
      await shell.x('xdotool', ['windowactivate', '--sync', id]);
      await shell.x('xdotool', ['key', '--clearmodifiers', ...keys]);
    },
    // Ends the shell as a session would; a shell that does not end is a failure, not a hang.
    // Its backend must end with it, and is gone when this returns: the next launch needs the port.
    async stop() {
      const backend = shell.backendPid();
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        let timer;
        const ended = await Promise.race([
          shell.exit,
          new Promise((resolve) => { timer = setTimeout(resolve, 15000, null); }),
        ]);
        clearTimeout(timer);
        if (!ended) {
          child.kill('SIGKILL');
          if (backend && processAlive(backend)) process.kill(backend, 'SIGKILL');
          throw new Error('the shell did not end on SIGTERM');
        }
      }
      if (!backend) return;
      try {
        await waitFor(() => !processAlive(backend), { what: 'the backend to end with the shell', timeout: 5000 });
      } finally {
        if (processAlive(backend)) process.kill(backend, 'SIGKILL');
      }
    },
    reports() {
      if (!fs.existsSync(files.reportFile)) return [];
      // The backend may be appending a report right now: only whole lines are read.
      const text = fs.readFileSync(files.reportFile, 'utf8');
      // Reports travel on separate requests; the page numbers them so they read in page order.
      return text.slice(0, text.lastIndexOf('\n') + 1).split('\n').filter(Boolean).map((line) => JSON.parse(line))
        .sort((a, b) => a.page.localeCompare(b.page) || a.seq - b.seq);
    },
    // Leaves a command for a page that polls GET /command (see `commandPolling`).
    // It appears whole: the backend may look for it while it is being written.
    command(value) {
      fs.writeFileSync(`${files.commandFile}.new`, JSON.stringify(value));
      fs.renameSync(`${files.commandFile}.new`, files.commandFile);
    },
    backendPid() {
      return fs.existsSync(files.pidFile) ? Number(fs.readFileSync(files.pidFile, 'utf8')) : null;
    },
    // Where the shell logs, and what its log holds so far, the rotated files first.
    logFile: path.join(env.XDG_STATE_HOME ?? path.join(env.HOME, '.local/state'), 'com.tarvuno/logs/tarvuno.log'),
    log() {
      return ['.3', '.2', '.1', ''].map((suffix) => shell.logFile + suffix)
        .filter((file) => fs.existsSync(file)).map((file) => fs.readFileSync(file, 'utf8')).join('');
    },
    // The log once it holds `entry` (a text or a pattern). Entries reach the file from a writer
    // thread of the shell's own, some time after they reach stderr.
    async logged(entry) {
      const holds = (log) => (typeof entry === 'string' ? log.includes(entry) : entry.test(log));
      return waitFor(() => { const log = shell.log(); return holds(log) && log; }, { what: `${entry} in the log` })
        .catch((error) => { throw new Error(`${error.message}; it holds:\n${shell.log()}`); });
    },
    // The text a person can copy from the page a window shows: all of it selected and copied with
    // the keyboard, then read from the clipboard.
    async pageText(id) {
      await shell.keys(id, 'ctrl+a', 'ctrl+c');
      return shell.x('xclip', ['-o', '-selection', 'clipboard']);
    },
  };
  child.stdout?.on('data', (chunk) => { shell.stdout += chunk; });
  child.stderr?.on('data', (chunk) => { shell.stderr += chunk; });
  return shell;
}

// How many top-level windows get mapped on the display while `action` runs, as the window
// manager maps a frame for each. Override-redirect windows (menus, tooltips, the toolkit's
// invisible helper windows) do not count.
export async function windowsMappedDuring(display, action) {
  const xev = spawn('xev', ['-root', '-event', 'substructure'], { env: display.env, stdio: ['ignore', 'pipe', 'ignore'] });
  let events = '';
  xev.stdout.on('data', (chunk) => { events += chunk; });
  const maps = () => (events.match(/^MapNotify event[^\n]*\n[^\n]*override NO/gm) ?? []).length;
  const destroys = () => (events.match(/^DestroyNotify event/gm) ?? []).length;
  // A marker window, seen mapped and gone, shows that every event before it has been seen.
  const marker = async () => {
    const [mapped, destroyed] = [maps(), destroys()];
    const window = spawn('xmessage', ['marker'], { env: display.env, stdio: 'ignore' });
    await waitFor(() => maps() > mapped, { what: 'the marker window' });
    window.kill();
    await waitFor(() => destroys() > destroyed, { what: 'the marker window to go' });
  };
  try {
    await marker();
    const before = maps();
    await action();
    await marker();
    return maps() - before - 1;
  } finally {
    await ended(xev);
  }
}

// Geometry and window-manager state of one top-level window.
async function describeWindow(shell, id) {
  const info = await shell.x('xwininfo', ['-id', id]);
  const number = (label) => Number((info.match(new RegExp(`${label}:\\s+(-?\\d+)`)) ?? [])[1]);
  const state = await shell.x('xprop', ['-id', id, '_NET_WM_STATE']);
  const extents = await shell.x('xprop', ['-id', id, '_NET_FRAME_EXTENTS']);
  const frame = (extents.match(/= (.*)$/m)?.[1] ?? '0, 0, 0, 0').split(',').map((n) => Number(n.trim()));
  const type = await shell.x('xprop', ['-id', id, '_NET_WM_WINDOW_TYPE']);
  return {
    id,
    x: number('Absolute upper-left X'),
    y: number('Absolute upper-left Y'),
    width: number('Width'),
    height: number('Height'),
    maximized: state.includes('_NET_WM_STATE_MAXIMIZED_VERT') && state.includes('_NET_WM_STATE_MAXIMIZED_HORZ'),
    decorated: frame.some((n) => n > 0),
    dialog: type.includes('_NET_WM_WINDOW_TYPE_DIALOG'),
  };
}

// A process that has ended but not been reaped yet (its parent may be gone) counts as ended.
// Its main thread turns zombie before the others have ended and closed its descriptors (a port
// it listened on is still taken then), so the process has ended once every thread has.
export function processAlive(pid) {
  const zombie = (stat) => stat.slice(stat.lastIndexOf(')') + 2)[0] === 'Z';
  try {
    process.kill(pid, 0);
    return fs.readdirSync(`/proc/${pid}/task`).some((thread) => {
      try {
        return !zombie(fs.readFileSync(`/proc/${pid}/task/${thread}/stat`, 'utf8'));
      } catch {
        return false;
      }
    });
  } catch {
    return false;
  }
}
