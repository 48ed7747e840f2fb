
  // The updater runs in the host; a page starts it with an event and follows its status events.
  function onUpdaterEvent(handler) {
    return listenEvent('host://update-status', null, (event) => handler(event.payload));
  }

  // Emits `startEvent` once the listeners `watch(done)` returns are in place; the first of them
  // to settle `done` ends the request and every listener.
  function updaterRequest(startEvent, watch) {
    return new Promise((resolve, reject) => {
      const stops = [];
      let settled = false;
      const stop = (unlisten) => unlisten().catch(() => {});
      const end = (settle) => (value) => {
        if (settled) return;
        settled = true;
        stops.splice(0).forEach(stop);
        settle(value);
      };
      const done = { resolve: end(resolve), reject: end(reject) };
      (async () => {
        for (const subscribe of watch(done)) {
          const unlisten = await subscribe();
          if (settled) stop(unlisten);
          else stops.push(unlisten);
        }
        if (!settled) await emitEvent(startEvent);
      })().catch(done.reject);
    });
  }

  // A status event that reports an error rejects with its text.
  const failedStatus = (done, status) => {
    if (status.status !== 'ERROR') return false;
    done.reject(status.error);
    return true;
  };

  api.updater = {
    checkUpdate: () =>
      updaterRequest('host://update', (done) => [
        () =>
          listenEvent('host://update-available', null, (event) =>
            done.resolve({ shouldUpdate: true, manifest: event.payload }),
          ),
        () =>
          onUpdaterEvent((status) => {
            if (!failedStatus(done, status) && status.status === 'UPTODATE') {
              done.resolve({ shouldUpdate: false });
            }
          }),
      ]),
    installUpdate: () =>
      updaterRequest('host://update-install', (done) => [
        () =>
          onUpdaterEvent((status) => {
            if (!failedStatus(done, status) && status.status === 'DONE') done.resolve();
          }),
      ]),
    onUpdaterEvent,
  };
