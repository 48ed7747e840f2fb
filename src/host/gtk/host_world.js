// The host's private script, in a script world of its own and only in the top-level document:
// the one holder of the channel to the host. It forwards what the page posts through
// `window.ipc`, cancelling each event to say it was taken, and announces itself for texts posted
// before it ran. It reports the pointer (a press of the primary button alone, and each move),
// which the host uses to let undecorated windows be resized by their edges. Each text starts
// with the character of its kind, which the host fills in. No frame and no page script can reach
// the channel itself.
(function () {
  const kinds = __HOST_CHANNEL_KINDS__;
  const channel = window.webkit.messageHandlers.ipc;
  document.addEventListener('__tarvuno_ipc__', (event) => {
    event.preventDefault();
    channel.postMessage(kinds.pageMessage + String(event.detail));
  }, true);
  document.dispatchEvent(new CustomEvent('__tarvuno_ipc_ready__'));
  window.addEventListener('mousedown', (event) => {
    if (event.buttons === 1) channel.postMessage(kinds.pointerPress);
  }, true);
  window.addEventListener('mousemove', () => channel.postMessage(kinds.pointerMove), true);
})();
