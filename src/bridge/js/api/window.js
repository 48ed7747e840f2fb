
  // `window`: handles on the application's windows by label, and the sizes, positions and
  // monitors the Window module answers with.
  {
    const manage = (label, type, payload) =>
      sendToModule('Window', {
        cmd: 'manage',
        data: { label, cmd: payload === undefined ? { type } : { type, payload } },
      });

    // These two never reach the host: they tell this page how its own `createWebview` went.
    const localEvents = ['host://created', 'host://error'];

    class LogicalSize {
      constructor(width, height) {
        this.type = 'Logical';
        this.width = width;
        this.height = height;
      }
    }

    class PhysicalSize {
      constructor(width, height) {
        this.type = 'Physical';
        this.width = width;
        this.height = height;
      }
      toLogical(scaleFactor) {
        return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor);
      }
    }

    class LogicalPosition {
      constructor(x, y) {
        this.type = 'Logical';
        this.x = x;
        this.y = y;
      }
    }

    class PhysicalPosition {
      constructor(x, y) {
        this.type = 'Physical';
        this.x = x;
        this.y = y;
      }
      toLogical(scaleFactor) {
        return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor);
      }
    }

    const UserAttentionType = Object.freeze({ Critical: 1, Informational: 2 });

    const isUnitValue = (value) => !!value && (value.type === 'Logical' || value.type === 'Physical');
    const sizeOnly = 'the `size` argument must be either a LogicalSize or a PhysicalSize instance';
    const positionOnly = 'the `position` argument must be either a LogicalPosition or a PhysicalPosition instance';
    const sizePayload = (size) => ({ type: size.type, data: { width: size.width, height: size.height } });
    const positionPayload = (position) => ({ type: position.type, data: { x: position.x, y: position.y } });
    const physicalSize = ({ width, height }) => new PhysicalSize(width, height);
    const physicalPosition = ({ x, y }) => new PhysicalPosition(x, y);
    const monitorFrom = (monitor) =>
      monitor
        ? {
            name: monitor.name,
            scaleFactor: monitor.scaleFactor,
            position: physicalPosition(monitor.position),
            size: physicalSize(monitor.size),
          }
        : null;

    // The icon as the host takes it (`rgba`, `width`, `height`, the pixels as an array); a path
    // or bare bytes are passed on as they are, and the host refuses them.
    const iconPayload = (icon) => {
      if (typeof icon === 'string') return icon;
      if (icon && typeof icon === 'object' && 'rgba' in icon) {
        return { rgba: Array.from(icon.rgba), width: icon.width, height: icon.height };
      }
      return Array.from(icon);
    };

    class CloseRequestedEvent {
      constructor(event) {
        this.event = event.event;
        this.windowLabel = event.windowLabel;
        this.id = event.id;
        this._preventDefault = false;
      }
      preventDefault() {
        this._preventDefault = true;
      }
      isPreventDefault() {
        return this._preventDefault;
      }
    }

    class WebviewWindowHandle {
      constructor(label) {
        this.label = label;
        this.listeners = Object.create(null);
      }

      // Listeners and events through the Event module, for this handle's window.
      async listen(event, handler) {
        if (localEvents.includes(event)) return this._listenHere(event, handler);
        return listenEvent(event, this.label, handler);
      }

      async once(event, handler) {
        if (!localEvents.includes(event)) return onceEvent(event, this.label, handler);
        const unlisten = this._listenHere(event, (e) => {
          unlisten();
          handler(e);
        });
        return unlisten;
      }

      async emit(event, payload) {
        if (!localEvents.includes(event)) return emitEvent(event, this.label, payload);
        for (const handler of [...(this.listeners[event] || [])]) {
          handler({ event, id: -1, windowLabel: this.label, payload });
        }
      }

      _listenHere(event, handler) {
        const handlers = (this.listeners[event] ||= []);
        handlers.push(handler);
        return () => {
          const at = handlers.indexOf(handler);
          if (at !== -1) handlers.splice(at, 1);
        };
      }
    }

    class WindowManager extends WebviewWindowHandle {
      async scaleFactor() { return manage(this.label, 'scaleFactor'); }
      async innerPosition() { return manage(this.label, 'innerPosition').then(physicalPosition); }
      async outerPosition() { return manage(this.label, 'outerPosition').then(physicalPosition); }
      async innerSize() { return manage(this.label, 'innerSize').then(physicalSize); }
      async outerSize() { return manage(this.label, 'outerSize').then(physicalSize); }
      async isFullscreen() { return manage(this.label, 'isFullscreen'); }
      async isMinimized() { return manage(this.label, 'isMinimized'); }
      async isMaximized() { return manage(this.label, 'isMaximized'); }
      async isFocused() { return manage(this.label, 'isFocused'); }
      async isDecorated() { return manage(this.label, 'isDecorated'); }
      async isResizable() { return manage(this.label, 'isResizable'); }
      async isMaximizable() { return manage(this.label, 'isMaximizable'); }
      async isMinimizable() { return manage(this.label, 'isMinimizable'); }
      async isClosable() { return manage(this.label, 'isClosable'); }
      async isVisible() { return manage(this.label, 'isVisible'); }
      async title() { return manage(this.label, 'title'); }
      async theme() { return manage(this.label, 'theme'); }
      async center() { return manage(this.label, 'center'); }

      async requestUserAttention(requestType) {
        let attention = null;
        if (requestType) {
          attention = { type: requestType === UserAttentionType.Critical ? 'Critical' : 'Informational' };
        }
        return manage(this.label, 'requestUserAttention', attention);
      }

      async setResizable(resizable) { return manage(this.label, 'setResizable', resizable); }
      async setMaximizable(maximizable) { return manage(this.label, 'setMaximizable', maximizable); }
      async setMinimizable(minimizable) { return manage(this.label, 'setMinimizable', minimizable); }
      async setClosable(closable) { return manage(this.label, 'setClosable', closable); }
      async setTitle(title) { return manage(this.label, 'setTitle', title); }
      async maximize() { return manage(this.label, 'maximize'); }
      async unmaximize() { return manage(this.label, 'unmaximize'); }
      async toggleMaximize() { return manage(this.label, 'toggleMaximize'); }
      async minimize() { return manage(this.label, 'minimize'); }
      async unminimize() { return manage(this.label, 'unminimize'); }
      async show() { return manage(this.label, 'show'); }
      async hide() { return manage(this.label, 'hide'); }
      async close() { return manage(this.label, 'close'); }
      async setDecorations(decorations) { return manage(this.label, 'setDecorations', decorations); }
      async setAlwaysOnTop(alwaysOnTop) { return manage(this.label, 'setAlwaysOnTop', alwaysOnTop); }
      async setContentProtected(protect) { return manage(this.label, 'setContentProtected', protect); }
      async setFullscreen(fullscreen) { return manage(this.label, 'setFullscreen', fullscreen); }
      async setSkipTaskbar(skip) { return manage(this.label, 'setSkipTaskbar', skip); }
      async setFocus() { return manage(this.label, 'setFocus'); }

      async setSize(size) {
        if (!isUnitValue(size)) throw new Error(sizeOnly);
        return manage(this.label, 'setSize', sizePayload(size));
      }
      async setMinSize(size) {
        if (size !== null && size !== undefined && !isUnitValue(size)) throw new Error(sizeOnly);
        return manage(this.label, 'setMinSize', size ? sizePayload(size) : null);
      }
      async setMaxSize(size) {
        if (size !== null && size !== undefined && !isUnitValue(size)) throw new Error(sizeOnly);
        return manage(this.label, 'setMaxSize', size ? sizePayload(size) : null);
      }
      async setPosition(position) {
        if (!isUnitValue(position)) throw new Error(positionOnly);
        return manage(this.label, 'setPosition', positionPayload(position));
      }
      async setCursorPosition(position) {
        if (!isUnitValue(position)) throw new Error(positionOnly);
        return manage(this.label, 'setCursorPosition', positionPayload(position));
      }

      async setIcon(icon) { return manage(this.label, 'setIcon', { icon: iconPayload(icon) }); }
      async setCursorGrab(grab) { return manage(this.label, 'setCursorGrab', grab); }
      async setCursorVisible(visible) { return manage(this.label, 'setCursorVisible', visible); }
      async setCursorIcon(icon) { return manage(this.label, 'setCursorIcon', icon); }
      async setIgnoreCursorEvents(ignore) { return manage(this.label, 'setIgnoreCursorEvents', ignore); }
      async startDragging() { return manage(this.label, 'startDragging'); }
      async print() { return manage(this.label, 'print'); }

      // The handler decides whether a close request of this window goes ahead. Its listener holds
      // every close of the window, so before closing it steps aside; it comes back when the
      // window stays open after all (the application may still have kept it).
      async onCloseRequested(handler) {
        let unlisten = null;
        let stopped = false;
        const register = async () => {
          const registered = await this.listen('host://close-requested', async (event) => {
            const request = new CloseRequestedEvent(event);
            await handler(request);
            if (request.isPreventDefault() || stopped) return;
            const stepAside = unlisten;
            unlisten = null;
            if (stepAside) await stepAside();
            try {
              await this.close();
            } finally {
              if (!stopped) await register();
            }
          });
          if (stopped) {
            await registered();
          } else {
            unlisten = registered;
          }
        };
        await register();
        return async () => {
          stopped = true;
          const current = unlisten;
          unlisten = null;
          if (current) await current();
        };
      }
    }

    const metadata = () => window.__HOST_METADATA__;

    class WebviewWindow extends WindowManager {
      constructor(label, options = {}) {
        super(label);
        if (!options || !options.skip) {
          sendToModule('Window', { cmd: 'createWebview', data: { options: { ...options, label } } })
            .then(() => this.emit('host://created'))
            .catch((error) => this.emit('host://error', error));
        }
      }

      static getByLabel(label) {
        return getAll().some((w) => w.label === label) ? new WebviewWindow(label, { skip: true }) : null;
      }

      static async getFocusedWindow() {
        for (const handle of getAll()) {
          if (await handle.isFocused()) return handle;
        }
        return null;
      }
    }

    function getCurrent() {
      return new WebviewWindow(metadata().__currentWindow.label, { skip: true });
    }

    function getAll() {
      return metadata().__windows.map((w) => new WebviewWindow(w.label, { skip: true }));
    }

    let appWindow;
    if (metadata()) {
      appWindow = new WebviewWindow(metadata().__currentWindow.label, { skip: true });
    } else {
      console.warn('window.__HOST_METADATA__ is missing: appWindow refers to the window labelled "main"');
      appWindow = new WebviewWindow('main', { skip: true });
    }

    api.window = {
      WebviewWindow,
      WebviewWindowHandle,
      WindowManager,
      CloseRequestedEvent,
      LogicalSize,
      PhysicalSize,
      LogicalPosition,
      PhysicalPosition,
      UserAttentionType,
      appWindow,
      getCurrent,
      getAll,
      currentMonitor: () => manage(undefined, 'currentMonitor').then(monitorFrom),
      primaryMonitor: () => manage(undefined, 'primaryMonitor').then(monitorFrom),
      availableMonitors: () => manage(undefined, 'availableMonitors').then((all) => all.map(monitorFrom)),
    };
  }
