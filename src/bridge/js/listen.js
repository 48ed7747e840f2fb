(function () {
  const name = __SLOT_LISTENERS_OBJECT__;
  if (window[name] === undefined) {
    Object.defineProperty(window, name, { value: Object.create(null) });
  }
  const listeners = window[name];
  const event = __SLOT_EVENT__;
  if (listeners[event] === undefined) Object.defineProperty(listeners, event, { value: [] });
  listeners[event].push({
    id: __SLOT_ID__,
    windowLabel: __SLOT_WINDOW_LABEL__,
    handler: window[__SLOT_HANDLER__],
  });
})()
