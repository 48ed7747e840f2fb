
  // The path module is not offered by this host: its calls are refused there.
  const pathCall = (cmd, fields = {}) => sendToModule('Path', { cmd, ...fields });

  api.path = {
    resolvePath: (path, directory) => pathCall('resolvePath', { path, directory }),
    resolve: (...paths) => pathCall('resolve', { paths }),
    normalize: (path) => pathCall('normalize', { path }),
    join: (...paths) => pathCall('join', { paths }),
    dirname: (path) => pathCall('dirname', { path }),
    extname: (path) => pathCall('extname', { path }),
    basename: (path, ext) => pathCall('basename', { path, ext }),
    isAbsolute: (path) => pathCall('isAbsolute', { path }),
  };
