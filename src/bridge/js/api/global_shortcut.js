
  // The global-shortcut module is not offered by this host: its calls are refused there.
  api.globalShortcut = {
    register: (shortcut) => sendToModule('GlobalShortcut', { cmd: 'register', shortcut }),
    registerAll: (shortcuts) => sendToModule('GlobalShortcut', { cmd: 'registerAll', shortcuts }),
    isRegistered: (shortcut) => sendToModule('GlobalShortcut', { cmd: 'isRegistered', shortcut }),
    unregister: (shortcut) => sendToModule('GlobalShortcut', { cmd: 'unregister', shortcut }),
    unregisterAll: () => sendToModule('GlobalShortcut', { cmd: 'unregisterAll' }),
  };
