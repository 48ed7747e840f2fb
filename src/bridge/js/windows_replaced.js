if (window.__HOST_METADATA__) {
  window.__HOST_METADATA__.__windows = __SLOT_WINDOW_LABELS__.map((label) => ({ label }));
}
