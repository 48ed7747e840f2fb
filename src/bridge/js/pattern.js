(function () {
  function __hostDeepFreeze(object) {
    Object.freeze(object);
    for (const name of Object.getOwnPropertyNames(object)) {
      const value = object[name];
      if (typeof value === 'object' && value !== null && !Object.isFrozen(value)) {
        __hostDeepFreeze(value);
      }
    }
    return object;
  }
  Object.defineProperty(window, '__HOST_PATTERN__', { value: __hostDeepFreeze(__SLOT_PATTERN__) });
})()
