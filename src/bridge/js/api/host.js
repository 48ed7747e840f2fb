
  api.invoke = invoke;
  api.host = {
    invoke,
    transformCallback: (callback, once) => window.__HOST__.transformCallback(callback, once),
    convertFileSrc: (filePath, protocol) => window.__HOST__.convertFileSrc(filePath, protocol),
  };
