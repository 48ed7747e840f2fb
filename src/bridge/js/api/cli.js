
  // The command-line module is not offered by this host: its calls are refused there.
  api.cli = {
    getMatches: () => sendToModule('Cli', { cmd: 'cliMatches' }),
  };
