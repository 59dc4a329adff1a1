// The tray icon registers as a StatusNotifierItem with a watcher on the
// session bus, whether the watcher runs before the program starts or
// appears later.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startEnvironment, startApp, findWindow, sleep, waitUntil, BACKEND } from './harness.mjs';

const watcherScript = path.join(path.dirname(fileURLToPath(import.meta.url)), 'sni_watcher.py');
let env;
before(async () => {
  env = await startEnvironment({ protocolLog: BACKEND === 'wayland' });
});
after(async () => {
  await env?.stop();
});

function startWatcher() {
  const child = spawn('/usr/bin/python3', [watcherScript, '30'], {
    env: env.vars,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  let err = '';
  child.stderr.on('data', (d) => {
    err += d;
  });
  const lines = [];
  const waiters = [];
  child.stdout.on('data', (d) => {
    out += d;
    let i;
    while ((i = out.indexOf('\n')) >= 0) {
      lines.push(out.slice(0, i));
      out = out.slice(i + 1);
      waiters.splice(0).forEach((w) => w());
    }
  });
  const next = () =>
    new Promise((resolve, reject) => {
      const check = () => (lines.length ? resolve(lines.shift()) : waiters.push(check));
      child.once('exit', () =>
        lines.length ? resolve(lines.shift()) : reject(new Error('watcher ended: ' + err)),
      );
      check();
    });
  return { next, stop: () => child.kill() };
}

for (const order of ['watcher first', 'watcher appears later']) {
  test(`the item registers (${order}) with id main, tooltip and picture`, async () => {
    let watcher;
    let app;
    try {
      if (order === 'watcher first') {
        watcher = startWatcher();
        assert.equal(await watcher.next(), 'ready');
        app = await startApp(env, { automation: false });
      } else {
        app = await startApp(env, { automation: false });
        if (BACKEND === 'x11') await findWindow(env);
        else
          await waitUntil(
            () => env.compositorLog().includes('xdg_toplevel'),
            15000,
            'the window on the compositor',
          );
        await sleep(500);
        watcher = startWatcher();
        assert.equal(await watcher.next(), 'ready');
      }
      const item = JSON.parse(await watcher.next());
      assert.match(item.service, /^org\.kde\.StatusNotifierItem-\d+-1$/);
      assert.equal(item.id, 'main');
      assert.equal(item.tooltip, 'Zorva Code');
      assert.equal(item.title, '', 'no text beside the icon');
      assert.equal(item.status, 'Active');
      if (process.env.ZORVA_HAS_ICONS) {
        assert.ok(
          item.pixmaps.some(([w, h, len]) => w === 32 && h === 32 && len === 32 * 32 * 4),
          JSON.stringify(item.pixmaps),
        );
      } else {
        // Built without the icon pictures: the item carries none.
        assert.deepEqual(item.pixmaps, []);
      }
    } finally {
      watcher?.stop();
      await app?.stop();
    }
  });
}
