// The host's private script, in a script world of its own and only in the top-level document:
// the one holder of the channel to the host. It forwards what the page posts through
// `window.ipc` ("m" and the text), cancelling each event to say it was taken, and announces
// itself for texts posted before it ran. It reports the pointer ("d" for a press of the primary
// button alone, "v" for a move), which the host uses to let undecorated windows be resized by
// their edges. No frame and no page script can reach the channel itself.
(function () {
  const channel = window.webkit.messageHandlers.ipc;
  document.addEventListener('__tarvuno_ipc__', (event) => {
    event.preventDefault();
    channel.postMessage('m' + String(event.detail));
  }, true);
  document.dispatchEvent(new CustomEvent('__tarvuno_ipc_ready__'));
  window.addEventListener('mousedown', (event) => {
    if (event.buttons === 1) channel.postMessage('d');
  }, true);
  window.addEventListener('mousemove', () => channel.postMessage('v'), true);
})();
