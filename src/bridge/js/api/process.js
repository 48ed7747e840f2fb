
  // The process module is not offered by this host: its calls are refused there.
  api.process = {
    exit: (exitCode = 0) => sendToModule('Process', { cmd: 'exit', exitCode }),
    relaunch: () => sendToModule('Process', { cmd: 'relaunch' }),
  };
