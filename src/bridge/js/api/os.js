
  // The operating-system module is not offered by this host: its calls are refused there.
  const osCall = (cmd) => () => sendToModule('Os', { cmd });

  api.os = {
    platform: osCall('platform'),
    version: osCall('version'),
    type: osCall('osType'),
    arch: osCall('arch'),
    tempdir: osCall('tempdir'),
    locale: osCall('locale'),
  };
