// In the top-level document's page world, first of all, where the page console goes to the
// host's log: what the page writes to its console, its uncaught errors and its unhandled
// rejections, each with where it came from. Each entry goes out as an event of the document,
// which only the host's console script (page_console_world.js) takes, by cancelling it; entries
// nobody took wait, in order, until that script announces itself.
(function () {
  const waiting = [];
  const dispatch = (entry) =>
    !document.dispatchEvent(new CustomEvent('__tarvuno_console__', { detail: entry, cancelable: true }));
  const send = (kind, text, source) => {
    const entry = JSON.stringify({ kind, text, source });
    if (waiting.length > 0 || !dispatch(entry)) waiting.push(entry);
  };
  document.addEventListener('__tarvuno_console_ready__', () => {
    while (waiting.length > 0 && dispatch(waiting[0])) waiting.shift();
  });

  const describe = (value) => {
    if (typeof value === 'string') return value;
    if (value instanceof Error) return `${value.name}: ${value.message}`;
    try {
      const json = JSON.stringify(value);
      if (json !== undefined) return json;
    } catch (error) {
      // A cycle, say: the value's own text below.
    }
    return String(value);
  };
  // "url:line:column" of a frame of a stack such as "name@url:line:column".
  const location = (frame) => {
    const at = frame.lastIndexOf('@');
    const place = at < 0 ? frame : frame.slice(at + 1);
    return /:\d+:\d+$/.test(place) ? place : '';
  };
  // Where the caller of the function that asks sits.
  const caller = () => {
    const frames = (new Error().stack || '').split('\n');
    return frames.length > 2 ? location(frames[2]) : '';
  };

  for (const kind of ['log', 'info', 'debug', 'warn', 'error']) {
    const original = console[kind];
    if (typeof original !== 'function') continue;
    console[kind] = function (...values) {
      send(kind, values.map(describe).join(' '), caller());
      return original.apply(this, values);
    };
  }
  window.addEventListener('error', (event) => {
    // Resources that fail to load raise plain events on their elements, not errors of scripts.
    if (!(event instanceof ErrorEvent)) return;
    const where = event.filename ? `${event.filename}:${event.lineno}:${event.colno}` : '';
    send('uncaught', event.error !== undefined && event.error !== null ? describe(event.error) : event.message, where);
  });
  window.addEventListener('unhandledrejection', (event) => {
    const reason = event.reason;
    const frames = reason instanceof Error && reason.stack ? reason.stack.split('\n') : [];
    send('rejection', describe(reason), frames.length > 0 ? location(frames[0]) : '');
  });
})();
