function (id, value, parse) {
  'use strict';
  const name = `_${id}`;
  if (window[name]) {
    window[name](parse ? JSON.parse(value) : value);
  } else {
    console.warn(__SLOT_MISSING_START__ + id + __SLOT_MISSING_END__);
  }
}
