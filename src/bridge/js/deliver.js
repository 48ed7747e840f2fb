(function () { const fn = window[__SLOT_EVENT_EMIT_FUNCTION__]; fn && fn({event: __SLOT_EVENT__, windowLabel: __SLOT_WINDOW_LABEL__, payload: __SLOT_PAYLOAD__}) })()
