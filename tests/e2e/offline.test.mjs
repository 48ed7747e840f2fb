// A launch while the vendor's server cannot be reached: nothing answers on the API port.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { launchShell, startDisplay, waitFor } from './harness.mjs';

let display;
before(async () => { display = await startDisplay(); });
after(() => display?.stop());

// The colour of one pixel of a window, as "r,g,b".
async function pixel(shell, id, x, y) {
  const text = await shell.x('import', ['-window', id, '-crop', `1x1+${x}+${y}`, 'txt:-']);
  return (text.match(/srgb\((\d+,\d+,\d+)\)/) ?? ['', ''])[1];
}

test('the splash shows the built-in page, and the startup goes on as ever', async () => {
  const shell = await launchShell({ display });
  try {
    const splash = await waitFor(async () => (await shell.windows()).find((w) => w.width === 600),
      { what: 'the splash window' });
    // The built-in page is the product's teal from edge to edge; the engine's error page is not.
    await waitFor(async () => (await pixel(shell, splash.id, 20, 20)) === '15,118,110',
      { what: 'the built-in splash page' });
    await waitFor(async () => (await shell.windows()).find((w) => w.maximized), { what: 'the revealed main window' });
    const loaded = await waitFor(() => shell.reports().find((r) => r.page === 'index'), { what: 'the billing page' });
    assert.equal(loaded.loaded, 'http://localhost:9990/');
  } finally {
    await shell.stop();
  }
});
