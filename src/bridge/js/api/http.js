
  // The HTTP module is not offered by this host: its calls are refused there.
  api.http = {
    getClient: (options) => sendToModule('Http', { cmd: 'createClient', options }),
    fetch: (url, options = {}) =>
      sendToModule('Http', { cmd: 'httpRequest', options: { ...options, url } }),
  };
