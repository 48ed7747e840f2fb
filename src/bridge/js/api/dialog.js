
  // Texts of the dialog options travel as strings; missing ones stay missing.
  const dialogText = (value) => (value === undefined || value === null ? undefined : String(value));
  // A string in place of the options is the title.
  const dialogOptions = (options) => (typeof options === 'string' ? { title: options } : options || {});

  function question(cmd, message, options, okLabel, cancelLabel) {
    const given = dialogOptions(options);
    return sendToModule('Dialog', {
      cmd,
      message: String(message),
      title: dialogText(given.title),
      type: given.type,
      buttonLabels: [dialogText(given.okLabel) ?? okLabel, dialogText(given.cancelLabel) ?? cancelLabel],
    });
  }

  api.dialog = {
    ask: (message, options) => question('askDialog', message, options, 'Yes', 'No'),
    confirm: (message, options) => question('confirmDialog', message, options, 'Ok', 'Cancel'),
    message: (message, options) => {
      const given = dialogOptions(options);
      return sendToModule('Dialog', {
        cmd: 'messageDialog',
        message: String(message),
        title: dialogText(given.title),
        type: given.type,
        buttonLabel: dialogText(given.okLabel),
      });
    },
    open: (options = {}) => sendToModule('Dialog', { cmd: 'openDialog', options: Object.freeze(options) }),
    save: (options = {}) => sendToModule('Dialog', { cmd: 'saveDialog', options: Object.freeze(options) }),
  };
