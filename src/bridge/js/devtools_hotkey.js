// Ctrl+Shift+I opens or closes the developer tools of this window.
(function () {
  function toggleDevtools(event) {
    if (!(event.ctrlKey && event.shiftKey && event.code === 'KeyI')) return;
    if (!window.__HOST_INVOKE__) return;
    window.__HOST_INVOKE__('host', {
      __hostModule: 'Window',
      message: { cmd: 'manage', data: { cmd: { type: '__toggleDevtools' } } },
    });
  }
  function listen() {
    window.addEventListener('keydown', toggleDevtools, true);
  }
  if (document.readyState === 'complete' || document.readyState === 'interactive') {
    listen();
  } else {
    window.addEventListener('DOMContentLoaded', listen, true);
  }
})()
