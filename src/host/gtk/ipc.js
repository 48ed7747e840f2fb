// The host's own script in every frame's page world, first of all: a frozen `window.ipc` whose
// `postMessage` hands a text to the host. The text goes out as an event of the frame's own
// document, which only the host's private script of the top-level document hears; that script
// takes the event by cancelling it. The two worlds' scripts start in no fixed order, so texts
// nobody took wait, in order, until the private script announces itself.
(function () {
  const waiting = [];
  const dispatch = (text) =>
    !document.dispatchEvent(new CustomEvent('__tarvuno_ipc__', { detail: text, cancelable: true }));
  const post = (message) => {
    const text = String(message);
    if (waiting.length > 0 || !dispatch(text)) waiting.push(text);
  };
  document.addEventListener('__tarvuno_ipc_ready__', () => {
    while (waiting.length > 0 && dispatch(waiting[0])) waiting.shift();
  });
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({ postMessage: post }),
    enumerable: false,
    writable: false,
    configurable: false,
  });
})();
