// The host's own script in every frame's page world, first of all: a frozen `window.ipc` whose
// `postMessage` hands a text to the host. The text goes out as an event of the frame's own
// document, which only the host's private script of the top-level document hears.
(function () {
  const post = (message) => {
    document.dispatchEvent(new CustomEvent('__tarvuno_ipc__', { detail: String(message) }));
  };
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({ postMessage: post }),
    enumerable: false,
    writable: false,
    configurable: false,
  });
})();
