
  // The clipboard module is not offered by this host: its calls are refused there.
  api.clipboard = {
    writeText: (text) => sendToModule('Clipboard', { cmd: 'writeText', data: text }),
    readText: () => sendToModule('Clipboard', { cmd: 'readText' }),
  };
