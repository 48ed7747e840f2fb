// The host's own script, first in every frame: a frozen `window.ipc` that hands text to the
// host, and the pointer reports the host uses to let undecorated windows be resized by their
// edges.
(function () {
  const channel = window.webkit.messageHandlers.ipc;
  const post = (message) => channel.postMessage(String(message));
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({ postMessage: post }),
    enumerable: false,
    writable: false,
    configurable: false,
  });
  if (window !== window.top) return;
  window.addEventListener('mousedown', (event) => {
    if (event.buttons === 1) post('__WEBVIEW_LEFT_MOUSE_DOWN__');
  }, true);
  window.addEventListener('mousemove', () => post('__WEBVIEW_MOUSE_MOVE__'), true);
})();
