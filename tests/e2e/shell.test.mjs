// The Shell module in the real shell: a page runs the test sidecar (fixtures/sidecar.cpp) laid
// out as `tarvuno` beside the shell, streams its output, writes to it, kills it, runs it to
// completion, and opens links through a default handler registered for the test's login.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { commandPolling, launchShell, processAlive, reportingPage, setting, suiteDisplay, temporaryFolder, waitFor } from './harness.mjs';

const suite = suiteDisplay();

// Page helpers the test's commands use.
const helpers = `
  const { Command } = window.__HOST__.shell;
  const sidecar = (steps, options = {}) =>
    Command.sidecar('bin/tarvuno', null, { ...options, env: { TARVUNO_SIDECAR: steps, ...options.env } });
  // Everything a spawned command tells its listeners, in order, once it has closed.
  const collect = (command) => new Promise((resolve) => {
    const seen = [];
    command.stdout.on('data', (line) => seen.push(['out', line]));
    command.stderr.on('data', (line) => seen.push(['err', line]));
    command.on('error', (text) => seen.push(['error', text]));
    command.on('close', (payload) => { seen.push(['close', payload]); resolve(seen); });
  });
  const shellCall = (message) => window.__HOST_INVOKE__('host', { __hostModule: 'Shell', message });
`;

// A desktop that knows one handler for web and mail links, and a `firefox` on PATH; both record
// what they were started with, one file per start, which appears once it is whole.
function prepareDesktop() {
  const root = temporaryFolder('tarvuno-e2e-desktop-');
  const opened = path.join(root, 'opened');
  const bin = path.join(root, 'bin');
  const applications = path.join(root, 'data', 'applications');
  const config = path.join(root, 'config');
  for (const dir of [opened, bin, applications, config]) fs.mkdirSync(dir, { recursive: true });
  const recorder = path.join(root, 'record');
  fs.writeFileSync(recorder, [
    '#!/bin/sh', `start=$(mktemp "${root}/start.XXXXXX")`, `printf '%s\\0' "$@" > "$start"`,
    `mv "$start" "${opened}/"`, '',
  ].join('\n'));
  fs.chmodSync(recorder, 0o755);
  fs.writeFileSync(path.join(bin, 'firefox'), `#!/bin/sh\nexec "${recorder}" firefox "$@"\n`);
  fs.chmodSync(path.join(bin, 'firefox'), 0o755);
  const schemes = ['x-scheme-handler/http', 'x-scheme-handler/https', 'x-scheme-handler/mailto'];
  fs.writeFileSync(path.join(applications, 'test-recorder.desktop'), [
    '[Desktop Entry]', 'Type=Application', 'Name=Test recorder', `Exec=${recorder} default %u`,
    `MimeType=${schemes.join(';')};`, 'NoDisplay=true', '',
  ].join('\n'));
  fs.writeFileSync(path.join(config, 'mimeapps.list'),
    ['[Default Applications]', ...schemes.map((s) => `${s}=test-recorder.desktop`), ''].join('\n'));
  return {
    env: { XDG_DATA_HOME: path.join(root, 'data'), XDG_CONFIG_HOME: config, PATH: `${bin}:${process.env.PATH}` },
    // Each start as the list of its arguments.
    starts: () => fs.readdirSync(opened).map((name) =>
      fs.readFileSync(path.join(opened, name), 'utf8').split('\0').slice(0, -1)),
    remove: () => fs.rmSync(root, { recursive: true, force: true }),
  };
}

describe('shell module', () => {
  let shell;
  let desktop;
  let asked = 0;

  // Runs `expression` (awaited) in the page and answers what it gave or the rejection it met.
  async function ask(expression, { timeout = 20000 } = {}) {
    const tag = `answer-${asked++}`;
    await waitFor(() => !fs.existsSync(shell.files.commandFile), { what: 'the page to take the last command' });
    shell.command({
      run: `(async () => {
        try { report({ tag: '${tag}', value: await (${expression}) }); }
        catch (error) { report({ tag: '${tag}', rejected: error instanceof Error ? 'Error: ' + error.message : error }); }
      })()`,
    });
    const answer = await waitFor(() => shell.reports().find((r) => r.tag === tag), { what: expression.slice(0, 80), timeout });
    return answer;
  }
  const value = async (expression, options) => {
    const answer = await ask(expression, options);
    assert.ok(!('rejected' in answer), `rejected: ${JSON.stringify(answer.rejected)}`);
    return answer.value;
  };
  const rejection = async (expression) => {
    const answer = await ask(expression);
    assert.ok('rejected' in answer, `resolved: ${JSON.stringify(answer.value)}`);
    return answer.rejected;
  };

  before(async () => {
    desktop = prepareDesktop();
    shell = await launchShell({
      display: suite.display,
      sidecar: setting('TARVUNO_TEST_SIDECAR', 'the test sidecar, build/debug/tests/e2e/tarvuno-test-sidecar'),
      env: desktop.env,
      pages: {
        'index.html': reportingPage('index', helpers + commandPolling),
        'second.html': reportingPage('second', helpers + commandPolling),
      },
    });
    await waitFor(() => shell.reports().find((r) => r.page === 'index'), { what: 'the page' });
  });

  after(async () => {
    await shell?.stop();
    desktop?.remove();
  });

  test('the page gets the pid of a started sidecar and hears each of its lines, then its termination', async () => {
    // The child's events may reach the page before its pid does.
    const events = await value(`(async () => {
      const seen = [];
      let terminated;
      const ended = new Promise((resolve) => { terminated = resolve; });
      const onEventFn = window.__HOST__.transformCallback((event) => {
        seen.push(event);
        if (event.event === 'Terminated') terminated();
      });
      const pid = await shellCall({ cmd: 'execute', program: 'bin/tarvuno', args: null, onEventFn,
        options: { sidecar: true, env: { TARVUNO_SIDECAR: 'out=one;err=two;out=three;exit=3' } } });
      await ended;
      return { pid, seen };
    })()`);
    assert.equal(typeof events.pid, 'number');
    const out = events.seen.filter((e) => e.event === 'Stdout').map((e) => e.payload);
    const others = events.seen.filter((e) => e.event !== 'Stdout' && e.event !== 'Terminated');
    assert.deepEqual(out, ['one\n', 'three\n']);
    assert.deepEqual(others, [{ event: 'Stderr', payload: 'two\n' }]);
    assert.deepEqual(events.seen.at(-1), { event: 'Terminated', payload: { code: 3, signal: null } });
    assert.deepEqual(Object.keys(events.seen.at(-1)), ['event', 'payload']);
  });

  test('output that is not UTF-8 is an error event, and the lines after it still arrive', async () => {
    const events = await value(`(async () => {
      const command = sidecar('out=before;hex=c3280a;out=after');
      const closed = collect(command);
      await command.spawn();
      return closed;
    })()`);
    assert.deepEqual(events, [
      ['out', 'before\n'],
      ['error', 'invalid utf-8 sequence of 1 bytes from index 0'],
      ['out', 'after\n'],
      ['close', { code: 0, signal: null }],
    ]);
  });

  test('a listener that throws is reported as an error of the page, and the lines after it still arrive', async () => {
    const outcome = await value(`(async () => {
      const errors = [];
      const onError = (event) => { errors.push(event.message); event.preventDefault(); };
      window.addEventListener('error', onError);
      const command = sidecar('out=first;out=second;out=third');
      const lines = [];
      command.stdout.on('data', (line) => {
        lines.push(line);
        if (line === 'first\\n') throw new Error('listener failed');
      });
      const closed = collect(command);
      await command.spawn();
      await closed;
      window.removeEventListener('error', onError);
      return { lines, errors };
    })()`);
    assert.deepEqual(outcome.lines, ['first\n', 'second\n', 'third\n']);
    assert.deepEqual(outcome.errors.map((m) => m.replace(/^Error: /, '')), ['listener failed']);
  });

  test('stdinWrite takes a string and a byte array of every value; killChild twice answers null both times', async () => {
    const echoed = await value(`(async () => {
      const command = sidecar('echo=262;stall');
      const lines = [];
      command.stdout.on('data', (line) => lines.push(line));
      const closed = collect(command);
      const child = await command.spawn();
      const written = [await child.write('hello\\n'), await child.write(Uint8Array.from({ length: 256 }, (_, i) => i))];
      while (lines.length === 0) await new Promise((resolve) => setTimeout(resolve, 20));
      const kills = [await child.kill(), await child.kill()];
      const events = await closed;
      const afterwards = await child.write('late');
      return { written, line: lines[0], kills, last: events.at(-1), afterwards };
    })()`);
    const bytes = Buffer.concat([Buffer.from('hello\n'), Buffer.from(Array.from({ length: 256 }, (_, i) => i))]);
    assert.deepEqual(echoed.written, [null, null]);
    assert.equal(echoed.line, `${bytes.toString('hex')}\n`);
    assert.deepEqual(echoed.kills, [null, null]);
    assert.deepEqual(echoed.last, ['close', { code: null, signal: 9 }]);
    assert.equal(echoed.afterwards, null);
  });

  test('a write a child never reads holds up only that child, which can still be killed', async () => {
    const outcome = await value(`(async () => {
      const stalled = await sidecar('stall').spawn();
      const pending = stalled.write('x'.repeat(4 << 20)).then(() => 'written', (error) => error);
      const echo = sidecar('echo=3');
      const lines = [];
      echo.stdout.on('data', (line) => lines.push(line));
      const closed = collect(echo);
      const other = await echo.spawn();
      await other.write('abc');
      await closed;
      const killed = await stalled.kill();
      return { other: lines, killed, pending: await pending };
    })()`);
    assert.deepEqual(outcome.other, ['616263\n']);
    assert.equal(outcome.killed, null);
    assert.match(outcome.pending, /^Broken pipe \(os error 32\)$/);
  });

  test('the backend the shell started is out of reach of stdinWrite and killChild', async () => {
    const backend = shell.backendPid();
    const before = fs.readFileSync(shell.files.stdinFile, 'utf8');
    const answers = await value(`Promise.all([
      shellCall({ cmd: 'stdinWrite', pid: ${backend}, buffer: 'to the backend' }),
      shellCall({ cmd: 'killChild', pid: ${backend} }),
    ])`);
    assert.deepEqual(answers, [null, null]);
    assert.ok(processAlive(backend));
    assert.equal(fs.readFileSync(shell.files.stdinFile, 'utf8'), before);
  });

  test('executeAndReturn decodes by the encoding given and is strict UTF-8 without one', async () => {
    const run = (steps, options = {}) => `sidecar(${JSON.stringify(steps)}, ${JSON.stringify(options)}).execute()`;
    assert.deepEqual(await value(run('hex=80e90a;err=warn;exit=7', { encoding: 'latin1' })),
      { code: 7, signal: null, stdout: '\u20ac\u00e9\n', stderr: 'warn\n' });
    assert.equal((await value(run('hex=836583588367', { encoding: ' Shift_JIS ' }))).stdout, '\u30c6\u30b9\u30c8');
    assert.equal(await rejection(run('hex=c328')), 'invalid utf-8 sequence of 1 bytes from index 0');
    assert.equal(await rejection(run('hex=e282')), 'incomplete utf-8 byte sequence from index 0');
    assert.equal((await value(run('hex=c328', { encoding: 'utf-8' }))).stdout, '\ufffd(');
    assert.equal(await rejection(run('exit=0', { encoding: 'utf-9' })), 'unknown encoding utf-9');
  });

  test('env null starts the child with nothing, env {} with the inherited environment; cwd sets its directory', async () => {
    const describeWith = async (options) =>
      (await value(`Command.sidecar('bin/tarvuno', ['a', 'b'], ${JSON.stringify(options)}).execute()`)).stdout.split('\n');
    const empty = await describeWith({ env: null });
    assert.deepEqual(empty, [`cwd ${shell.dir}`, '']);
    const inherited = await describeWith({ env: {} });
    assert.ok(inherited.includes(`env HOME=${shell.env.HOME}`), inherited.join('\n'));
    assert.ok(inherited.includes(`env PATH=${shell.env.PATH}`));
    const elsewhere = temporaryFolder('tarvuno-e2e-cwd-');
    try {
      const moved = await describeWith({ cwd: elsewhere, env: null });
      assert.deepEqual(moved, [`cwd ${elsewhere}`, '']);
    } finally {
      fs.rmSync(elsewhere, { recursive: true });
    }
  });

  test('requests outside the scope are refused with their texts', async () => {
    const refused = (program, args, options) =>
      rejection(`new Command(${JSON.stringify(program)}, ${JSON.stringify(args)}, ${JSON.stringify(options)}).execute()`);
    assert.match(await refused('bin/tarvuno', [], {}), /^'shell > execute' not in the allowlist \(.+\)$/);
    assert.match(await refused('bin/tarvuno', [], { sidecar: false }), /^'shell > execute' not in the allowlist/);
    assert.equal(await refused('bin/tarvuno.exe', [], { sidecar: true }), 'Scoped command bin/tarvuno.exe not found');
    assert.equal(await refused('tarvuno', [], { sidecar: true }), 'sidecar not configured under `external_programs`: tarvuno');
    assert.equal(await refused('bin\\tarvuno', [], { sidecar: true }), 'sidecar not configured under `external_programs`: bin\\tarvuno');
    assert.equal(await rejection(`shellCall({ cmd: 'executeAndReturn', program: 'bin/tarvuno', args: 'x', options: { sidecar: true } })`),
      'Scoped command bin/tarvuno received arguments in an unexpected format');
    assert.equal(await rejection(`shellCall({ cmd: 'execute', program: 'bin/tarvuno', args: null, options: { sidecar: true } })`),
      'missing field `onEventFn`');
  });

  test('twenty children of ten thousand lines each: every line once, in order per child, each terminated last', async () => {
    const summary = await value(`Promise.all(Array.from({ length: 20 }, async () => {
      const command = sidecar('lines=10000');
      let count = 0, inOrder = true, afterClose = 0, closed = null;
      command.stdout.on('data', (line) => {
        if (closed) afterClose++;
        if (line !== 'line ' + count + '\\n') inOrder = false;
        count++;
      });
      const done = new Promise((resolve) => command.on('close', (payload) => { closed = payload; resolve(); }));
      const child = await command.spawn();
      await done;
      return { pid: child.pid, count, inOrder, afterClose, closed };
    }))`, { timeout: 120000 });
    assert.equal(new Set(summary.map((s) => s.pid)).size, 20);
    for (const child of summary) {
      assert.deepEqual({ ...child, pid: 0 }, { pid: 0, count: 10000, inOrder: true, afterClose: 0, closed: { code: 0, signal: null } });
    }
  });

  test('a hundred executeAndReturn waiting on their children stop neither replies nor other output', async () => {
    const go = path.join(shell.dir, 'go');
    await value(`(window.waiting = Array.from({ length: 100 }, () => sidecar('wait=${go};out=done').execute()), null)`);
    const meanwhile = await value(`(async () => {
      const command = sidecar('out=still streaming');
      const closed = collect(command);
      await command.spawn();
      const emitted = await window.__HOST_INVOKE__('host', { __hostModule: 'Event', message: { cmd: 'emit', event: 'ping' } });
      return { events: await closed, emitted };
    })()`);
    assert.deepEqual(meanwhile, { events: [['out', 'still streaming\n'], ['close', { code: 0, signal: null }]], emitted: null });
    fs.writeFileSync(go, '');
    const outputs = await value(`Promise.all(window.waiting).then((all) => [...new Set(all.map((o) => o.stdout))])`, { timeout: 60000 });
    assert.deepEqual(outputs, ['done\n']);
  });

  test('a page that reloads while its child streams loses the events, and the child is not held up', async () => {
    // A listener that takes its time: heard to the end, these lines would keep the page busy
    // for many minutes. Left alone, the child's million lines go through the shell in seconds;
    // the wait allows for a machine busy with other suites.
    const pid = await value(`(async () => {
      const command = sidecar('lines=1000000');
      command.stdout.on('data', () => { const until = performance.now() + 0.1; while (performance.now() < until); });
      const child = await command.spawn();
      setTimeout(() => location.reload(), 50);
      return child.pid;
    })()`);
    await waitFor(() => shell.reports().filter((r) => r.page === 'index' && r.loaded).length >= 2, { what: 'the reloaded page' });
    await waitFor(() => !processAlive(pid), { what: 'the child to finish its output', timeout: 45000 });
  });

  test('open hands https and mailto links to the default handler, and a named program gets the path as one argument', async () => {
    const mail = 'mailto:billing@example.com?subject=Rent%20due';
    const odd = 'https://example.com/a" --new-window "b;$(touch /tmp/x)';
    assert.deepEqual(await value(`Promise.all([
      window.__HOST__.shell.open('https://example.com/invoice?id=7'),
      window.__HOST__.shell.open(${JSON.stringify(mail)}),
      window.__HOST__.shell.open(${JSON.stringify(odd)}, 'Firefox'),
    ])`), [null, null, null]);
    const starts = await waitFor(() => desktop.starts().length === 3 && desktop.starts(), { what: 'three starts' });
    const sorted = starts.map((s) => JSON.stringify(s)).sort();
    assert.deepEqual(sorted, [
      JSON.stringify(['default', 'https://example.com/invoice?id=7']),
      JSON.stringify(['default', mail]),
      JSON.stringify(['firefox', odd]),
    ].sort());
  });

  test('open refuses by the program name first, then by the open pattern, and reports launch failures', async () => {
    const open = (target, program) => rejection(`window.__HOST__.shell.open(${JSON.stringify(target)}, ${JSON.stringify(program)})`);
    const pattern = '^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+';
    assert.equal(await open('file:///etc/passwd', 'opera'), 'unknown program name: opera');
    assert.equal(await open('https://x'),
      `shell error: failed to open: Scoped command argument at position 0 was found, but failed regex validation ${pattern}`);
    assert.match(await open('https://example.com', 'chromium'),
      /^shell error: failed to open: Scoped shell IO error: No such file or directory \(os error 2\)$/);
  });

  test('a NUL, an empty variable name or one holding "=" is refused before anything starts, and so is a NUL in a path to open', async () => {
    const run = (options) => rejection(`sidecar('out=started', ${JSON.stringify(options)}).execute()`);
    const cannot = 'which the program cannot receive';
    assert.equal(await run({ cwd: `${shell.dir}\u0000/elsewhere` }), `The working directory holds a NUL character, ${cannot}`);
    assert.equal(await run({ env: { 'LANG\u0000PATH': 'C' } }), `An environment variable name holds a NUL character, ${cannot}`);
    assert.equal(await run({ env: { LANG: 'C\u0000PATH=/x' } }), `The value of environment variable LANG holds a NUL character, ${cannot}`);
    assert.equal(await run({ env: { '': '1' } }), 'Environment variable names cannot be empty');
    assert.equal(await run({ env: { 'PATH=/x': '1' } }),
      'The environment variable name PATH=/x holds "=", which the program would read as the end of the name');
    assert.equal(await rejection(`window.__HOST__.shell.open('https://example.com/guide\\u0000.pdf')`),
      `shell error: failed to open: Argument at position 0 holds a NUL character, ${cannot}`);
  });

  test('a link that opens a new browsing context goes to the default handler; a plain link navigates', async () => {
    await value(`(() => {
      document.body.insertAdjacentHTML('beforeend',
        '<a id="blank" target="_blank" href="https://example.com/help"><span id="inner">help</span></a>' +
        '<a id="plain" href="/second.html">next</a>');
      document.getElementById('inner').click();
      return null;
    })()`);
    await waitFor(() => desktop.starts().some((s) => s[1] === 'https://example.com/help'), { what: 'the opened link' });
    assert.ok(shell.reports().every((r) => r.page !== 'second'));
    shell.command({ run: `document.getElementById('plain').click()` });
    await waitFor(() => shell.reports().find((r) => r.page === 'second'), { what: 'the second page' });
  });

  // Last: it ends the shell.
  test('children that pages started end with the shell', async () => {
    const pid = await value(`sidecar('stall').spawn().then((child) => child.pid)`);
    assert.ok(processAlive(pid));
    await shell.stop();
    await waitFor(() => !processAlive(pid), { what: 'the child to end', timeout: 5000 });
  });
});
