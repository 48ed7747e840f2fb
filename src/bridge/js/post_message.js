// Posts one bridge message to the host as JSON; `Map` values travel as plain objects.
Object.defineProperty(window, '__HOST_POST_MESSAGE__', {
  value: (message) => {
    window.ipc.postMessage(
      JSON.stringify(message, (_key, value) =>
        value instanceof Map ? Object.fromEntries(value.entries()) : value,
      ),
    );
  },
});
