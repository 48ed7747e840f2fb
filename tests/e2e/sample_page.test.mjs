// The sample page of the page API's types (types/sample), compiled from TypeScript and run in
// the real shell as a page developer would: every namespace answers as the reference says, the
// question, the notification, the backend program's output, the preview window and a second
// launch reach it, and the refusals it meets are the reference's texts.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { commandPolling, launchShell, setting, startDisplay, startVendor, temporaryFolder, waitFor } from './harness.mjs';
import { startBus } from './session_bus.mjs';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const sampleDir = path.join(root, 'types/sample');
const hostVersion = setting('TARVUNO_HOST_VERSION', "the bridge host's version, the project's version");
const sidecar = setting('TARVUNO_TEST_SIDECAR', 'the test sidecar, build/debug/tests/e2e/tarvuno-test-sidecar');

function compiledSample() {
  const ts = createRequire(path.join(root, 'types/package.json'))('typescript');
  const source = fs.readFileSync(path.join(sampleDir, 'invoice.ts'), 'utf8');
  return ts.transpileModule(source, { compilerOptions: { target: ts.ScriptTarget.ES2022 } }).outputText;
}

// The sample's page as it is, and a test script beside it that reports each line of its log and
// runs the commands the test leaves.
function samplePage() {
  const page = fs.readFileSync(path.join(sampleDir, 'index.html'), 'utf8');
  const watcher = `<script>
    let reported = 0;
    const report = (data) => fetch('/report', { method: 'POST', body: JSON.stringify({ page: 'sample', seq: reported++, ...data }) });
    new MutationObserver((changes) => {
      for (const change of changes) for (const node of change.addedNodes) report({ line: node.textContent });
    }).observe(document.getElementById('log'), { childList: true });
    ${commandPolling}
  </script>`;
  assert.ok(page.includes('<script src="invoice.js"></script>'));
  return page.replace('<script src="invoice.js"></script>', `${watcher}\n<script src="invoice.js"></script>`);
}

// The reference's quoted texts, placeholders such as {label} standing for any text.
const referenceTexts = [...fs.readFileSync(path.join(root, 'docs/page-api.md'), 'utf8').matchAll(/"([^"\n]+)"/g)]
  .map(([, text]) => new RegExp(`^${text.replace(/[.*+?^$()|[\]\\]/g, '\\$&').replace(/\{[^}]+\}/g, '.+')}$`));
const inReference = (text) => referenceTexts.some((pattern) => pattern.test(text));

let display;
let vendor;
let bus;
let shell;
let folder;

const lines = () => shell.reports().filter((r) => 'line' in r).map((r) => r.line);
const line = (pattern, what) => waitFor(() => lines().find((l) => pattern.test(l)), { what: what ?? String(pattern) });
const click = (id) => shell.command({ run: `document.getElementById('${id}').click()` });

before(async () => {
  folder = temporaryFolder('tarvuno-e2e-sample-');
  display = await startDisplay();
  vendor = await startVendor();
  bus = await startBus(folder, display.env);
  shell = await launchShell({
    display,
    sidecar,
    pages: { 'index.html': samplePage(), 'invoice.js': compiledSample(), 'preview.html': fs.readFileSync(path.join(sampleDir, 'preview.html'), 'utf8') },
    env: { DBUS_SESSION_BUS_ADDRESS: bus.address },
  });
  await waitFor(async () => (await shell.windows()).find((w) => w.maximized && !w.dialog), { what: 'the revealed main window', timeout: 60000 });
});

after(async () => {
  await shell?.stop();
  bus?.stop();
  await vendor?.stop();
  await display?.stop();
});

describe('the sample page in the shell', () => {
  test('reads the application, its windows, the permission and the update status', async () => {
    assert.equal(await line(/^Aplikasi: /), `Aplikasi: Tarvuno 1.0.1 (host ${hostVersion})`);
    assert.equal(await line(/^Panggilan langsung: /), 'Panggilan langsung: Tarvuno');
    assert.match(await line(/^Jendela: /), /^Jendela: main dari main\b.*; layar \d+×\d+$/);
    assert.equal(await line(/^Notifikasi: /), 'Notifikasi: diizinkan');
    assert.equal(await line(/^Status pembaruan: /), 'Status pembaruan: UPTODATE');
    assert.equal(await line(/^Pembaruan: /), 'Pembaruan: versi terbaru');
  });

  test('meets the refusals of the modules this shell leaves out, with the reference texts', async () => {
    const modules = { cli: 'Cli', clipboard: 'Clipboard', fs: 'Fs', globalShortcut: 'GlobalShortcut', http: 'Http', os: 'Os', path: 'Path' };
    for (const [name, module] of Object.entries(modules)) {
      const refusal = (await line(new RegExp(`^Modul ${name}: `))).match(/^Modul \w+: tidak tersedia \((.*)\)$/)?.[1];
      assert.equal(refusal, `The \`${module}\` module is not enabled. You must enable one of its APIs in the allowlist.`);
      assert.ok(inReference(refusal), `the reference has ${refusal}`);
    }
    assert.equal(lines().filter((l) => l.startsWith('Gagal')).join('\n'), '');
  });

  test('marking the invoice paid asks, then notifies and hears its own event', async () => {
    click('paid');
    const [dialog] = await waitFor(async () => {
      const found = (await shell.windows('Invoice')).filter((w) => w.dialog);
      return found.length === 1 && found;
    }, { what: 'the question' });
    await shell.keys(dialog.id, 'Return');
    assert.equal(await line(/^Lunas: /), 'Lunas: INV-001');
    assert.equal(await line(/^Kabar: /), 'Kabar: INV-001 lunas');
    const [call] = await waitFor(() => { const calls = bus.notifyCalls(); return calls.length > 0 && calls; }, { what: 'the notification' });
    assert.match(call, /^\s+string "INV-001 lunas"$/m);
    assert.match(call, /^\s+string "Rp 48.000"$/m);
  });

  test('the backend program runs with the environment the page gives it, line by line', async () => {
    click('export');
    assert.match(await line(/^Ekspor berjalan: /), /^Ekspor berjalan: pid \d+$/);
    const done = await line(/^Ekspor selesai: /);
    const output = lines().filter((l) => l.startsWith('Ekspor: ')).map((l) => l.slice('Ekspor: '.length));
    assert.equal(done, `Ekspor selesai: ${output.length} baris, kode 0`);
    assert.equal(output[0], `cwd ${shell.dir}`);
    assert.ok(output.includes('env TARVUNO_EXPORT=invoices'), output.join('\n'));
  });

  test('the preview opens in a second window by label, and only once', async () => {
    click('preview');
    assert.equal(await line(/^Pratinjau/), 'Pratinjau: preview-INV-001');
    await waitFor(async () => (await shell.windows('Pratinjau INV-001')).length === 1, { what: 'the preview window' });
    click('preview');
    await waitFor(() => !fs.existsSync(shell.files.commandFile), { what: 'the page to take the second click' });
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assert.equal((await shell.windows('Pratinjau INV-001')).length, 1);
    assert.equal(lines().filter((l) => l.startsWith('Pratinjau')).length, 1);
  });

  test('a second launch reaches the page, which brings its window forward', async () => {
    const second = shell.relaunch();
    assert.deepEqual(await second.exit, { code: 0, signal: null });
    assert.equal(await line(/^Dibuka lagi dari /), `Dibuka lagi dari ${shell.dir}`);
  });
});
