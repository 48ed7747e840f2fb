
  // Events through the Event module. A window label of null listens to events of every window;
  // the window handles use these helpers with their own label.
  function unlistenEvent(event, eventId) {
    return sendToModule('Event', { cmd: 'unlisten', event, eventId });
  }

  // Resolves to a function that stops listening. A `once` listener stops itself at its first
  // event, by the id that event carries, and is called no more.
  async function listenEvent(event, windowLabel, handler, once = false) {
    let called = false;
    const handlerId = window.__HOST__.transformCallback((delivered) => {
      if (once) {
        if (called) return;
        called = true;
        forget();
        unlistenEvent(event, delivered.id).catch(() => {});
      }
      handler(delivered);
    });
    const forget = () => Reflect.deleteProperty(window, `_${handlerId}`);
    let eventId;
    try {
      eventId = await sendToModule('Event', { cmd: 'listen', event, windowLabel, handler: handlerId });
    } catch (reason) {
      forget();
      throw reason;
    }
    return () => {
      forget();
      return unlistenEvent(event, eventId);
    };
  }

  function onceEvent(event, windowLabel, handler) {
    return listenEvent(event, windowLabel, handler, true);
  }

  // Without a window label the event goes to every window.
  function emitEvent(event, windowLabel, payload) {
    return sendToModule('Event', { cmd: 'emit', event, windowLabel, payload });
  }

  const HostEvent = Object.freeze({
    WINDOW_RESIZED: 'host://resize',
    WINDOW_MOVED: 'host://move',
    WINDOW_CLOSE_REQUESTED: 'host://close-requested',
    WINDOW_CREATED: 'host://window-created',
    WINDOW_DESTROYED: 'host://destroyed',
    WINDOW_FOCUS: 'host://focus',
    WINDOW_BLUR: 'host://blur',
    WINDOW_SCALE_FACTOR_CHANGED: 'host://scale-change',
    WINDOW_THEME_CHANGED: 'host://theme-changed',
    WINDOW_FILE_DROP: 'host://file-drop',
    WINDOW_FILE_DROP_HOVER: 'host://file-drop-hover',
    WINDOW_FILE_DROP_CANCELLED: 'host://file-drop-cancelled',
    MENU: 'host://menu',
    CHECK_UPDATE: 'host://update',
    UPDATE_AVAILABLE: 'host://update-available',
    INSTALL_UPDATE: 'host://update-install',
    STATUS_UPDATE: 'host://update-status',
    DOWNLOAD_PROGRESS: 'host://update-download-progress',
  });

  api.event = {
    listen: (event, handler) => listenEvent(event, null, handler),
    once: (event, handler) => onceEvent(event, null, handler),
    emit: (event, payload) => emitEvent(event, undefined, payload),
    HostEvent,
  };
