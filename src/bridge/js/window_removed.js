if (window.__HOST_METADATA__) {
  window.__HOST_METADATA__.__windows = window.__HOST_METADATA__.__windows.filter(
    (window) => window.label !== __SLOT_WINDOW_LABEL__,
  );
}
