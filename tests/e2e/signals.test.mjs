// SIGTERM and SIGINT end the program through its normal quit path: status 0
// (not death by the signal), the tray item leaves the watcher, and the
// program's names leave the session bus.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startEnvironment, startApp, waitUntil } from './harness.mjs';

const watcherScript = path.join(path.dirname(fileURLToPath(import.meta.url)), 'sni_watcher.py');
let env;
before(async () => {
  env = await startEnvironment();
});
after(async () => {
  await env?.stop();
});

function startWatcher() {
  const child = spawn('/usr/bin/python3', [watcherScript, '--follow', '120'], {
    env: env.vars,
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const lines = [];
  let out = '';
  child.stdout.on('data', (d) => {
    out += d;
    let i;
    while ((i = out.indexOf('\n')) >= 0) {
      lines.push(out.slice(0, i));
      out = out.slice(i + 1);
    }
  });
  const events = () => lines.filter((l) => l !== 'ready').map((l) => JSON.parse(l));
  return { lines, events, stop: () => child.kill() };
}

// Names on the private session bus that belong to process `pid`.
function busNamesOf(pid) {
  const call = (method, ...args) =>
    execFileSync(
      'dbus-send',
      [
        '--session',
        '--print-reply',
        '--dest=org.freedesktop.DBus',
        '/org/freedesktop/DBus',
        `org.freedesktop.DBus.${method}`,
        ...args,
      ],
      { env: env.vars, encoding: 'utf8' },
    );
  const names = [...call('ListNames').matchAll(/string "([^"]+)"/g)].map((m) => m[1]);
  return names.filter((name) => {
    try {
      return call('GetConnectionUnixProcessID', `string:${name}`).includes(`uint32 ${pid}`);
    } catch {
      return false;
    }
  });
}

for (const signal of ['SIGTERM', 'SIGINT']) {
  test(`${signal} quits through the normal path with status 0`, async () => {
    const watcher = startWatcher();
    let app;
    try {
      await waitUntil(() => watcher.lines.includes('ready'), 15000, 'the watcher');
      app = await startApp(env, { automation: false });
      const item = await waitUntil(
        () => watcher.events().find((e) => e.event === 'registered'),
        30000,
        'the tray item',
      );
      const names = busNamesOf(app.pid);
      assert.ok(names.includes(item.service), JSON.stringify(names));
      process.kill(app.pid, signal);
      const { code, signal: endedBy } = await app.waitForExit(20000);
      assert.equal(endedBy, null, `ended by ${endedBy}`);
      assert.equal(code, 0, app.stderr());
      await waitUntil(
        () => watcher.events().find((e) => e.event === 'gone' && e.service === item.service),
        15000,
        'the tray item to leave',
      );
      assert.deepEqual(busNamesOf(app.pid), []);
    } finally {
      watcher.stop();
      await app?.stop();
    }
  });
}
