
  return api;
})();
window.__HOST__ = __HOST_IIFE__
