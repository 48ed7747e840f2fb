(function () {
  const name = __SLOT_CALLBACK__;
  for (const value of __SLOT_VALUES__) {
    const callback = window[name];
    if (!callback) {
      console.warn(__SLOT_WARNING__);
      continue;
    }
    try {
      callback(value);
    } catch (error) {
      reportError(error);
    }
  }
})()
