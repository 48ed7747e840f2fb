function (id, values, parse) {
  'use strict';
  const name = `_${id}`;
  for (const value of parse ? JSON.parse(values) : values) {
    const callback = window[name];
    if (!callback) {
      console.warn(__SLOT_MISSING_START__ + id + __SLOT_MISSING_END__);
      continue;
    }
    try {
      callback(value);
    } catch (error) {
      reportError(error);
    }
  }
}
