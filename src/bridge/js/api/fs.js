
  // The file-system module is not offered by this host: its calls are refused there.
  const fsCall = (cmd, fields) => sendToModule('Fs', { cmd, ...fields });

  api.fs = {
    readTextFile: (path, options = {}) => fsCall('readTextFile', { path, options }),
    readBinaryFile: (path, options = {}) => fsCall('readFile', { path, options }),
    writeTextFile: (path, contents, options = {}) => fsCall('writeFile', { path, contents, options }),
    writeBinaryFile: (path, contents, options = {}) => fsCall('writeFile', { path, contents, options }),
    readDir: (dir, options = {}) => fsCall('readDir', { path: dir, options }),
    createDir: (dir, options = {}) => fsCall('createDir', { path: dir, options }),
    removeDir: (dir, options = {}) => fsCall('removeDir', { path: dir, options }),
    copyFile: (source, destination, options = {}) => fsCall('copyFile', { source, destination, options }),
    removeFile: (file, options = {}) => fsCall('removeFile', { path: file, options }),
    renameFile: (oldPath, newPath, options = {}) => fsCall('renameFile', { oldPath, newPath, options }),
    exists: (path, options = {}) => fsCall('exists', { path, options }),
  };
