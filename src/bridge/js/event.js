// The event emit function: hands one event to this page's listeners, the last registered first.
(function () {
  const listenersName = __SLOT_LISTENERS_OBJECT__;
  Object.defineProperty(window, __SLOT_EVENT_EMIT_FUNCTION__, {
    value: (event) => {
      const listeners = window[listenersName] && window[listenersName][event.event];
      if (!listeners) return;
      for (let i = listeners.length - 1; i >= 0; i--) {
        const listener = listeners[i];
        if (!listener) continue;
        if (
          listener.windowLabel === null ||
          event.windowLabel === null ||
          listener.windowLabel === event.windowLabel
        ) {
          event.id = listener.id;
          listener.handler(event);
        }
      }
    },
  });
})()
