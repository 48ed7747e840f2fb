(function () {
  __SLOT_FREEZE_PROTOTYPE__;
  __SLOT_DEVTOOLS_HOTKEY__;
  __SLOT_PATTERN__;
  __SLOT_IPC__;
  __SLOT_GLOBAL_API__;
  __SLOT_CORE__;
  __SLOT_EVENT__;
  if (window.__HOST_INVOKE__) {
    window.__HOST_INVOKE__('__initialized', { url: window.location.href });
  }
})();
