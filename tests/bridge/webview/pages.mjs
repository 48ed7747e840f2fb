// The test pages: each reports what it saw as { page, name, value } to POST /report.
export const frame = `<!doctype html><script>
  parent.postMessage({ invoke: typeof window.__HOST_INVOKE__, ipc: typeof window.__HOST_IPC__ }, '*');
</script>`;

import { common as reporting } from './session.mjs';

const common = `${reporting}
  const frameReport = (src) => new Promise((resolve) => {
    window.addEventListener('message', function heard(event) {
      window.removeEventListener('message', heard);
      resolve(event.data);
    });
    const frame = document.createElement('iframe');
    frame.src = src;
    document.body.appendChild(frame);
  });
`;

export function mainPage(otherOrigin) {
  return `<!doctype html><title>main</title><body><script>${common}
  (async () => {
    report('label', window.__HOST_METADATA__.__currentWindow.label);
    report('good', await settle(module('Event', { cmd: 'emit', event: 'ping', payload: 1 })));
    report('fs', await settle(module('Fs', { cmd: 'readFile', path: 'x' })));
    report('pluginFoo', await settle(window.__HOST_INVOKE__('plugin:foo|bar')));
    report('singleInstance', await settle(window.__HOST_INVOKE__('plugin:single-instance|x')));
    report('plain', await settle(window.__HOST_INVOKE__('greet')));
    report('badName', await settle(module('Event', { cmd: 'listen', event: 'a b', windowLabel: null, handler: 1 })));
    report('emptyName', await settle(module('Event', { cmd: 'emit', event: '' })));

    const heard = [];
    const first = window.__HOST__.transformCallback((event) => heard.push(['first', event.id]));
    const second = window.__HOST__.transformCallback((event) => heard.push(['second', event.id]));
    const ids = [
      await module('Event', { cmd: 'listen', event: 'order', windowLabel: null, handler: first }),
      await module('Event', { cmd: 'listen', event: 'order', windowLabel: null, handler: second }),
    ];
    await module('Event', { cmd: 'emit', event: 'order' });
    await sleep(300);
    report('order', { heard, ids });

    window.__HOST_POST_MESSAGE__({ cmd: 'keyless', callback: 1, error: 2 });
    const late = window.__HOST__.transformCallback(() => report('wrongKeyAnswered', true));
    window.__HOST_POST_MESSAGE__({ cmd: 'wrong', callback: late, error: late,
                                   __HOST_INVOKE_KEY__: 'AAAAAAAAAAAAAAAAAAAA' });

    report('sameOriginFrame', await frameReport('/frame.html'));
    report('otherOriginFrame', await frameReport('${otherOrigin}/frame.html'));
    await sleep(500);
    report('done', true);

    const resized = window.__HOST__.transformCallback((event) =>
      report('resize', { from: event.windowLabel, payload: event.payload }));
    await module('Event', { cmd: 'listen', event: 'host://resize', windowLabel: 'splashscreen', handler: resized });
    const closing = window.__HOST__.transformCallback(() => report('closeRequested', true));
    const closeId = await module('Event',
      { cmd: 'listen', event: 'host://close-requested', windowLabel: 'main', handler: closing });
    report('armed', true);
    while ((await (await fetch('/command')).text()) !== 'unlisten') await sleep(100);
    await module('Event', { cmd: 'unlisten', event: 'host://close-requested', eventId: closeId });
    report('unlistened', true);
  })();
</script></body>`;
}

export const remotePage = `<!doctype html><title>remote</title><body><script>${common}
  (async () => {
    report('plain', await settle(window.__HOST_INVOKE__('greet')));
    report('done', true);
  })();
</script></body>`;
