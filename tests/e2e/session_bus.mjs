// A private session bus for a suite, without service activation, and the desktop's pieces on
// it: a real notification service (dunst) and a monitor that prints every notification call.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { waitFor } from './harness.mjs';

const busConfig = `<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`;

export async function startBus(folder, env) {
  const config = path.join(folder, 'bus.conf');
  fs.writeFileSync(config, busConfig);
  const daemon = spawn('dbus-daemon', [`--config-file=${config}`, '--nofork', '--nopidfile', '--print-address'], {
    env,
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  let printed = '';
  daemon.stdout.on('data', (chunk) => { printed += chunk; });
  const address = await waitFor(() => printed.includes('\n') && printed.trim(), { what: 'the bus address' });
  const busEnv = { ...env, DBUS_SESSION_BUS_ADDRESS: address };
  const monitor = spawn('dbus-monitor', ['--address', address, "interface='org.freedesktop.Notifications',member='Notify'"], {
    env: busEnv,
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  let seen = '';
  monitor.stdout.on('data', (chunk) => { seen += chunk; });
  const service = spawn('dunst', ['-config', '/dev/null'], { env: busEnv, stdio: 'ignore' });
  await waitFor(async () => {
    const names = await new Promise((resolve) => {
      const probe = spawn('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.ListNames'], { env: busEnv });
      let out = '';
      probe.stdout.on('data', (chunk) => { out += chunk; });
      probe.on('exit', () => resolve(out));
    });
    return names.includes('org.freedesktop.Notifications');
  }, { what: 'the notification service on the private bus' });
  return {
    address,
    // The Notify calls seen so far, as the monitor printed them, each whole: the monitor's output
    // arrives in pieces, and a large call (an icon's pixels) can be cut anywhere. A call is whole
    // once its last argument, the expiry after the hints, has arrived.
    notifyCalls: () =>
      seen
        .split(/^method call /m)
        .filter((call) => call.includes('member=Notify') && /^   \]\n   int32 -?\d+$/m.test(call)),
    stop() {
      for (const child of [service, monitor, daemon]) child.kill();
    },
  };
}
