// The call helper and the browser behaviour the shell replaces. A subframe may hold a page of
// any origin, so it never gets the call helper.
(function () {
  if (window.location !== window.parent.location) return;
  const osName = __SLOT_OS_NAME__;
  const assetScheme = __SLOT_ASSET_SCHEME__;

  function whenInteractive(run) {
    if (document.readyState === 'complete' || document.readyState === 'interactive') {
      run();
    } else {
      window.addEventListener('DOMContentLoaded', run, true);
    }
  }

  function transformCallback(callback, once) {
    const id = window.crypto.getRandomValues(new Uint32Array(1))[0];
    const name = `_${id}`;
    Object.defineProperty(window, name, {
      value: (result) => {
        if (once) Reflect.deleteProperty(window, name);
        return callback && callback(result);
      },
      writable: false,
      configurable: true,
    });
    return id;
  }

  function convertFileSrc(filePath, protocol = 'asset') {
    const path = encodeURIComponent(filePath);
    return osName === 'windows'
      ? `${assetScheme}://${protocol}.localhost/${path}`
      : `${protocol}://localhost/${path}`;
  }

  if (!window.__HOST__) Object.defineProperty(window, '__HOST__', { value: {} });
  window.__HOST__.convertFileSrc = convertFileSrc;
  window.__HOST__.transformCallback = transformCallback;

  // Calls made before `__HOST_IPC__` exists wait here, in order, for one poll loop to send them.
  const waiting = [];
  let polling = false;
  function pollForIpc() {
    if (window.__HOST_IPC__) {
      polling = false;
      for (const send of waiting.splice(0)) send();
    } else {
      setTimeout(pollForIpc, 50);
    }
  }

  window.__HOST_INVOKE__ = function (cmd, args = {}) {
    return new Promise((resolve, reject) => {
      if (typeof cmd === 'string') {
        args.cmd = cmd;
      } else if (typeof cmd === 'object') {
        args = cmd;
      } else {
        reject(new Error('Invalid argument type.'));
        return;
      }
      const callback = transformCallback((result) => {
        resolve(result);
        Reflect.deleteProperty(window, `_${error}`);
      }, true);
      const error = transformCallback((reason) => {
        reject(reason);
        Reflect.deleteProperty(window, `_${callback}`);
      }, true);
      const send = () => window.__HOST_IPC__({ ...args, callback, error });
      if (window.__HOST_IPC__) {
        send();
      } else {
        waiting.push(send);
        if (!polling) {
          polling = true;
          pollForIpc();
        }
      }
    });
  };

  function sendToModule(module, message) {
    return window.__HOST_INVOKE__('host', { __hostModule: module, message });
  }

  // Links that would open a new browsing context go to the system's handler instead.
  whenInteractive(() => {
    if (!document.body) return;
    document.body.addEventListener('click', (event) => {
      let target = event.target;
      while (target && target.tagName !== 'A') target = target.parentElement;
      if (!target) return;
      const href = target.href || '';
      const external = ['http://', 'https://', 'mailto:', 'tel:'].some((s) => href.startsWith(s));
      const base = document.querySelector('head base');
      const newContext =
        target.target === '_blank' || (!target.target && !!base && base.target === '_blank');
      if (external && newContext) {
        event.preventDefault();
        sendToModule('Shell', { cmd: 'open', path: href });
      }
    });
  });

  document.addEventListener('mousedown', (event) => {
    const target = event.target;
    if (!target || !target.hasAttribute || !target.hasAttribute('data-host-drag-region')) return;
    if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    const type = event.detail === 2 ? '__toggleMaximize' : 'startDragging';
    sendToModule('Window', { cmd: 'manage', data: { cmd: { type } } });
  });

  let permission = 'default';
  function sendNotification(options) {
    return sendToModule('Notification', { cmd: 'notification', options });
  }
  window.Notification = function (title, options) {
    const settings = options || {};
    settings.title = title;
    sendNotification(Object.freeze(settings));
  };
  window.Notification.requestPermission = () =>
    sendToModule('Notification', { cmd: 'requestNotificationPermission' }).then((answer) => {
      permission = answer;
      return answer;
    });
  Object.defineProperty(window.Notification, 'permission', {
    enumerable: true,
    get: () => permission,
    set: () => {
      throw new Error('Readonly property');
    },
  });
  sendToModule('Notification', { cmd: 'isNotificationPermissionGranted' }).then(
    (granted) => {
      permission = granted === null ? 'default' : granted ? 'granted' : 'denied';
    },
    () => {},
  );

  window.alert = (message) => {
    sendToModule('Dialog', { cmd: 'messageDialog', message: String(message) });
  };
  window.confirm = (message) =>
    sendToModule('Dialog', { cmd: 'confirmDialog', message: String(message) });
})()
