// A small invoice page written against the shell's page API: it reads the application's name
// and version, asks before marking the invoice paid and says so in a notification, streams the
// backend program's export, opens a preview in a second window, follows the update status and a
// second launch, and tells which optional modules this shell offers. Each outcome is a line of
// the page's log. Check it with `npx tsc -p types/sample` (the declarations come along).

interface Invoice {
  number: string;
  customer: string;
  amount: number;
}

const invoice: Invoice = { number: 'INV-001', customer: 'Budi', amount: 48000 };
const rupiah = (amount: number) => `Rp ${amount.toLocaleString('id-ID')}`;

function log(line: string): void {
  const item = document.createElement('li');
  item.textContent = line;
  document.getElementById('log')?.append(item);
}

// Rejections of the host are its refusal texts, strings; a page check throws an Error.
const reason = (error: unknown): string => (error instanceof Error ? error.message : String(error));

function button(id: string, action: () => Promise<void>): void {
  document.getElementById(id)?.addEventListener('click', () => {
    action().catch((error) => log(`Gagal: ${reason(error)}`));
  });
}

async function showApplication(): Promise<void> {
  const app = __HOST__.app;
  const [name, version, hostVersion] = await Promise.all([app.getName(), app.getVersion(), app.getHostVersion()]);
  log(`Aplikasi: ${name} ${version} (host ${hostVersion})`);
  // The same question as a bare bridge call.
  const sameName = await __HOST__.invoke<string>('host', { __hostModule: 'App', message: { cmd: 'getAppName' } });
  log(`Panggilan langsung: ${sameName}`);
}

async function showWindows(): Promise<void> {
  const { appWindow, getAll, currentMonitor } = __HOST__.window;
  const labels = getAll().map((handle) => handle.label);
  const monitor = await currentMonitor();
  const size = monitor ? `${monitor.size.width}×${monitor.size.height}` : 'tidak diketahui';
  log(`Jendela: ${appWindow.label} dari ${labels.join(', ')}; layar ${size}`);
}

async function markPaid(): Promise<void> {
  const paid = await __HOST__.dialog.ask(`Tandai ${invoice.number} (${invoice.customer}) lunas?`, {
    title: 'Invoice',
    type: 'info',
    okLabel: 'Lunas',
    cancelLabel: 'Batal',
  });
  if (!paid) {
    log('Lunas: dibatalkan');
    return;
  }
  __HOST__.notification.sendNotification({ title: `${invoice.number} lunas`, body: rupiah(invoice.amount) });
  await __HOST__.event.emit('invoice-paid', invoice);
  log(`Lunas: ${invoice.number}`);
}

// The backend program writes its export line by line; the page shows each as it arrives.
async function exportInvoices(): Promise<void> {
  const command = __HOST__.shell.Command.sidecar('bin/tarvuno', [], { env: { TARVUNO_EXPORT: 'invoices' } });
  let lines = 0;
  // Each line comes with its line break.
  command.stdout.on('data', (line) => {
    lines += 1;
    log(`Ekspor: ${line.trimEnd()}`);
  });
  command.on('close', ({ code }) => log(`Ekspor selesai: ${lines} baris, kode ${code}`));
  command.on('error', (error) => log(`Ekspor gagal: ${error}`));
  const child = await command.spawn();
  log(`Ekspor berjalan: pid ${child.pid}`);
}

async function openPreview(): Promise<void> {
  const label = `preview-${invoice.number}`;
  const { WebviewWindow, LogicalSize } = __HOST__.window;
  const open = WebviewWindow.getByLabel(label);
  if (open) {
    await open.setFocus();
    return;
  }
  const preview = new WebviewWindow(label, { url: 'preview.html', title: `Pratinjau ${invoice.number}`, width: 420, height: 560 });
  await preview.once('host://created', async () => {
    await preview.setMinSize(new LogicalSize(320, 400));
    log(`Pratinjau: ${label}`);
  });
  await preview.once('host://error', (event) => log(`Pratinjau gagal: ${event.payload}`));
}

async function followShell(): Promise<void> {
  await __HOST__.event.listen('single-instance', (event) => {
    log(`Dibuka lagi dari ${event.payload.cwd}`);
    __HOST__.window.appWindow.setFocus().catch(() => {});
  });
  await __HOST__.event.listen<Invoice>('invoice-paid', (event) => log(`Kabar: ${event.payload.number} lunas`));
  await __HOST__.updater.onUpdaterEvent(({ status, error }) => log(`Status pembaruan: ${status}${error ? ` (${error})` : ''}`));
  const result = await __HOST__.updater.checkUpdate();
  log(result.shouldUpdate ? `Pembaruan: ${result.manifest.version}` : 'Pembaruan: versi terbaru');
}

async function showPermission(): Promise<void> {
  const granted = await __HOST__.notification.isPermissionGranted();
  log(`Notifikasi: ${granted ? 'diizinkan' : 'tidak diizinkan'}`);
}

// Modules a shell may leave out are refused with a text naming them; a page offers what works.
async function showOptionalModules(): Promise<void> {
  const probes: [string, () => Promise<unknown>][] = [
    ['cli', () => __HOST__.cli.getMatches()],
    ['clipboard', () => __HOST__.clipboard.readText()],
    ['fs', () => __HOST__.fs.exists('invoice.pdf')],
    ['globalShortcut', () => __HOST__.globalShortcut.isRegistered('F8')],
    ['http', () => __HOST__.http.getClient()],
    ['os', () => __HOST__.os.platform()],
    ['path', () => __HOST__.path.join('invoice', 'INV-001.pdf')],
  ];
  for (const [name, probe] of probes) {
    const outcome = await probe().then(
      () => 'tersedia',
      (error) => `tidak tersedia (${reason(error)})`,
    );
    log(`Modul ${name}: ${outcome}`);
  }
}

// Leaving: this build refuses `process.exit`, so the page asks the window to close, which asks
// the user first.
async function leave(): Promise<void> {
  await __HOST__.process.exit(0).catch(() => __HOST__.window.appWindow.close());
}

function showManual(): void {
  const manual = document.getElementById('manual');
  if (manual) manual.textContent = __HOST__.host.convertFileSrc('Buku Panduan Tarvuno.pdf');
}

button('paid', markPaid);
button('export', exportInvoices);
button('preview', openPreview);
button('leave', leave);
showManual();
for (const step of [showApplication, showWindows, showPermission, followShell, showOptionalModules]) {
  step().catch((error) => log(`Gagal: ${reason(error)}`));
}
