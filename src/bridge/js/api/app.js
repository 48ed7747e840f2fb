
  api.app = {
    getName: () => sendToModule('App', { cmd: 'getAppName' }),
    getVersion: () => sendToModule('App', { cmd: 'getAppVersion' }),
    getHostVersion: () => sendToModule('App', { cmd: 'getHostVersion' }),
    show: () => sendToModule('App', { cmd: 'show' }),
    hide: () => sendToModule('App', { cmd: 'hide' }),
  };
