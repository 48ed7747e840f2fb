(function () {
  const listeners = window[__SLOT_LISTENERS_OBJECT__];
  const records = listeners && listeners[__SLOT_EVENT__];
  if (!records) return;
  const index = records.findIndex((record) => record.id === __SLOT_ID__);
  if (index !== -1) records.splice(index, 1);
})()
