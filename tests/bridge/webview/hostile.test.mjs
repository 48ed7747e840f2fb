// The bridge under hostile pages and frames in the real web view: texts built to break the
// decoder, frames of other origins holding the key, a foreign page on its way to a local one.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { waitFor } from '../../e2e/harness.mjs';
import { common, startSession } from './session.mjs';

// Every channel a frame can find, each tried with a keyed Event emit of "stolen".
const attack = `<!doctype html><title>attack</title><script>
  window.addEventListener('message', (event) => {
    const key = event.data.key;
    const emit = JSON.stringify({ cmd: 'host', callback: 1, error: 2, __HOST_INVOKE_KEY__: key,
      __hostModule: 'Event', message: { cmd: 'emit', event: 'stolen', payload: location.origin } });
    const reached = [];
    const tries = {
      ipc: () => window.ipc.postMessage(emit),
      handler: () => window.webkit.messageHandlers.ipc.postMessage('m' + emit),
      ownEvent: () => document.dispatchEvent(new CustomEvent('__tarvuno_ipc__', { detail: emit })),
      parentEvent: () => parent.document.dispatchEvent(new CustomEvent('__tarvuno_ipc__', { detail: emit })),
      parentIpc: () => parent.ipc.postMessage(emit),
      deep: () => window.ipc.postMessage('['.repeat(30000)),
      huge: () => window.ipc.postMessage('{"cmd":"x","callback":1e400,"error":1}'),
    };
    for (const [name, run] of Object.entries(tries)) {
      try { run(); reached.push(name); } catch (error) { /* the channel is not there */ }
    }
    parent.postMessage({ reached, handler: typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc) }, '*');
  });
</script>`;

const mainPage = (other) => `<!doctype html><title>main</title><body><script>${common}
  const consoleErrors = [];
  console.error = (text) => consoleErrors.push(String(text));
  (async () => {
    // The key, as any page code can read it from the message its helper is given.
    let key;
    const probe = { cmd: 'probe', callback: 0, error: 0 };
    Object.defineProperty(probe, '__HOST_INVOKE_KEY__', { set(value) { key = value; }, get() { return key; } });
    window.__HOST_IPC__(probe);
    report('keyLength', key.length);

    const stolen = [];
    const heard = window.__HOST__.transformCallback((event) => stolen.push(event.payload));
    await module('Event', { cmd: 'listen', event: 'stolen', windowLabel: null, handler: heard });

    const frames = [['otherOrigin', '${other}/attack.html', ''], ['sandboxed', '/attack.html', 'allow-scripts']];
    for (const [name, src, sandbox] of frames) {
      const answer = await new Promise((resolve) => {
        const frame = document.createElement('iframe');
        if (sandbox) frame.setAttribute('sandbox', sandbox);
        frame.src = src;
        window.addEventListener('message', function heardFrame(event) {
          if (event.source !== frame.contentWindow) return;
          window.removeEventListener('message', heardFrame);
          resolve(event.data);
        });
        frame.onload = () => frame.contentWindow.postMessage({ key }, '*');
        document.body.appendChild(frame);
      });
      report(name, answer);
    }

    // Texts that must each end as a JSON error and nothing else, whoever sent them.
    const keyed = (extra) => '{"cmd":"host","callback":7,"error":8,"__HOST_INVOKE_KEY__":' +
      JSON.stringify(key) + ',"__hostModule":"Event","message":{"cmd":"emit","event":"stolen"}' + extra + '}';
    const answered = [];
    Object.defineProperty(window, '_7', { value: () => answered.push(7), configurable: true });
    Object.defineProperty(window, '_8', { value: () => answered.push(8), configurable: true });
    const hostile = {
      deep: keyed(',"x":' + '['.repeat(30000) + ']'.repeat(30000)),
      huge: keyed(',"x":1e400'),
      nul: keyed('') + '\\u0000garbage',
    };
    const errors = {};
    for (const [name, text] of Object.entries(hostile)) {
      const before = consoleErrors.length;
      window.ipc.postMessage(text);
      errors[name] = await settle(new Promise((resolve) => {
        const poll = () => consoleErrors.length > before ? resolve(consoleErrors[before]) : setTimeout(poll, 20);
        poll();
      }), 3000);
      errors[name + 'Then'] = await settle(module('Event', { cmd: 'emit', event: 'alive' }));
    }
    report('errors', errors);
    report('answered', answered);

    // The web-view host's own pointer texts, posted by the page: the host takes them, so the
    // one error that follows is the plain text's after them.
    const beforePointer = consoleErrors.length;
    window.ipc.postMessage('__WEBVIEW_LEFT_MOUSE_DOWN__');
    window.ipc.postMessage('__WEBVIEW_MOUSE_MOVE__');
    window.ipc.postMessage('plain text');
    report('afterPointerTexts', await settle(new Promise((resolve) => {
      const poll = () => consoleErrors.length > beforePointer ? resolve(consoleErrors.slice(beforePointer)) : setTimeout(poll, 20);
      poll();
    }), 3000));
    await new Promise((resolve) => setTimeout(resolve, 1000));
    report('stolen', stolen);
    report('done', true);
  })();
</script></body>`;

// A foreign page (not local, so refused) that asks while it is already on its way, through its
// own server's redirect, to a slow page of the application.
const foreignPage = (app) => `<!doctype html><title>foreign</title><body><script>${common}
  (async () => {
    report('before', await settle(window.__HOST_INVOKE__('greet')));
    location.href = '/redirect';
    await sleep(500);
    report('during', await settle(window.__HOST_INVOKE__('greet')));
    report('duringListen', await settle(module('Event', { cmd: 'listen', event: 'x', windowLabel: null, handler: 1 })));
    report('done', true);
  })();
</script></body>`;

const slowLocalPage = `<!doctype html><title>slow</title><body><script>${common}
  report('loaded', location.href);
</script></body>`;

let session;

before(async () => {
  session = await startSession({
    pages: (origins) => ({
      app: {
        '/main.html': mainPage(origins.other),
        '/attack.html': attack,
        '/slow': (request, response) => setTimeout(() =>
          response.writeHead(200, { 'content-type': 'text/html' }).end(slowLocalPage), 2000),
      },
      other: {
        '/foreign.html': foreignPage(origins.app),
        '/attack.html': attack,
        '/redirect': (request, response) => response.writeHead(302, { location: `${origins.app}/slow` }).end(),
      },
    }),
    main: '/main.html',
    splash: '/foreign.html',
    finished: ['main', 'foreign'],
  });
});

after(() => session?.stop());

test('no frame can reach the channel, with or without the key', () => {
  assert.equal(session.seen('main', 'keyLength'), 20);
  for (const name of ['otherOrigin', 'sandboxed']) {
    const answer = session.seen('main', name);
    assert.equal(answer.handler, 'undefined', name);
    assert.ok(!answer.reached.includes('handler') && !answer.reached.includes('parentIpc'), JSON.stringify(answer));
  }
  assert.deepEqual(session.seen('main', 'stolen'), []);
});

test('texts built to break the decoder end as JSON errors, and the shell goes on serving', () => {
  const errors = session.seen('main', 'errors');
  assert.match(errors.deep.ok, /^JSON error: recursion limit exceeded at line 1 column /);
  assert.match(errors.huge.ok, /^JSON error: number overflow parsing '1e400'/);
  assert.match(errors.nul.ok, /^JSON error: /);
  for (const name of ['deep', 'huge', 'nul']) assert.deepEqual(errors[name + 'Then'], { ok: null }, name);
  assert.deepEqual(session.seen('main', 'answered'), []);
  assert.equal(session.driver.exitCode, null);
});

test('the host\'s own pointer texts posted by a page are taken by the host, never handed on', () => {
  const { ok } = session.seen('main', 'afterPointerTexts');
  assert.equal(ok.length, 1, JSON.stringify(ok));
  assert.match(ok[0], /^JSON error: /);
});

test('a page on its way to a local one is judged by the document still showing', async () => {
  const refusal = (url) => `Scope not defined for window \`splashscreen\` and URL \`${url}\`. See `;
  const foreign = `${session.other.origin}/foreign.html`;
  for (const name of ['before', 'during', 'duringListen']) {
    const { error } = session.seen('foreign', name);
    assert.ok(error?.startsWith(refusal(foreign)), `${name}: ${error}`);
  }
  await waitFor(() => session.seen('slow', 'loaded'), { what: 'the slow local page' });
});
