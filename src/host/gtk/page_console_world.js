// The host's console script, in the host's script world and only in the top-level document:
// it takes each entry the page world's console script (page_console.js) sends, cancelling its
// event to say it was taken, and hands it to the host on the channel with the character of its
// kind, which the host fills in. It announces itself for entries sent before it ran.
(function () {
  const kinds = __HOST_CHANNEL_KINDS__;
  const channel = window.webkit.messageHandlers.ipc;
  document.addEventListener('__tarvuno_console__', (event) => {
    event.preventDefault();
    channel.postMessage(kinds.pageConsole + String(event.detail));
  }, true);
  document.dispatchEvent(new CustomEvent('__tarvuno_console_ready__'));
})();
