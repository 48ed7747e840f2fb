// The global API object of pages, `window.__HOST__`. Each file of this folder adds one namespace
// to `api`; the build joins them between this prelude and `epilogue.js`.
const __HOST_IIFE__ = (function () {
  const api = {};

  // A call of the host, settled by its answer. A subframe has no call helper, so there the
  // call rejects with the page's own error.
  function invoke(cmd, args = {}) {
    return new Promise((resolve, reject) => {
      window.__HOST_INVOKE__(cmd, args).then(resolve, reject);
    });
  }

  function sendToModule(module, message) {
    return invoke('host', { __hostModule: module, message });
  }
