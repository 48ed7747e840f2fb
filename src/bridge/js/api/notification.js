
  // Notifications through the page's `Notification` object, which the shell replaces.
  api.notification = {
    isPermissionGranted: async () => {
      const { permission } = window.Notification;
      if (permission !== 'default') return permission === 'granted';
      return sendToModule('Notification', { cmd: 'isNotificationPermissionGranted' });
    },
    requestPermission: async () => window.Notification.requestPermission(),
    sendNotification: (options) => {
      if (typeof options === 'string') {
        new window.Notification(options);
      } else {
        new window.Notification(options.title, options);
      }
    },
  };
