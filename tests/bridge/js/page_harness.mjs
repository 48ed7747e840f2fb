// A stand-in window for the page scripts, which are taken exactly as the bridge builds them.
import { execFileSync } from 'node:child_process';
import { webcrypto } from 'node:crypto';
import vm from 'node:vm';

export function build(request = {}) {
  const dump = process.env.BRIDGE_PAGE_SCRIPTS_DUMP;
  return JSON.parse(execFileSync(dump, [JSON.stringify(request)], { encoding: 'utf8' }));
}

// A window with just enough of a browser for the scripts: posted texts are collected, and
// event listeners of window, document and body are kept to be fired by the tests.
// `globals` adds to or replaces what the window has (`reportError`, `console`).
export function makePage({ scripts, subframe = false, parentOf, readyState = 'complete', base = null, globals = {} }) {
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
    ...globals,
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
export const plain = (value) => JSON.parse(JSON.stringify(value));
export const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
