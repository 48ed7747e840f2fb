// Adds the run's invoke key to every bridge message. A subframe may hold a page of any origin,
// so it never gets the key.
(function () {
  if (window.location !== window.parent.location) return;
  const invokeKey = __SLOT_INVOKE_KEY__;
  Object.defineProperty(window, '__HOST_IPC__', {
    value: Object.freeze((message) => {
      message.__HOST_INVOKE_KEY__ = invokeKey;
      window.__HOST_POST_MESSAGE__(message);
    }),
  });
})()
