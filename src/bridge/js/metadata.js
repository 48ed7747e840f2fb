// The application's windows as this page first sees them; the host replaces `__windows` when
// windows come and go.
Object.defineProperty(window, '__HOST_METADATA__', {
  value: {
    __windows: __SLOT_WINDOW_LABELS__.map((label) => ({ label })),
    __currentWindow: { label: __SLOT_CURRENT_LABEL__ },
  },
});
