// Where a compositor runs, the frameless window keeps a shadow. On X11 with a
// window manager that does not take GTK's shadow margins (openbox), the
// window stays undecorated and the compositor shadows it itself (xcompmgr
// -c here): no frame, no border, the page at its full size, and shaded
// pixels just outside the window's lower edge. The Wayland run of
// window.test.mjs checks GTK's own shadow margins through the compositor.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  startEnvironment,
  startApp,
  openSession,
  findWindow,
  windowGeometry,
  xprop,
  waitUntil,
  invokeScript,
  x11Only,
} from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const HELPERS =
  process.env.ZORVA_E2E_HELPERS || path.resolve(here, '../../build/default/tests/e2e');

let env, app, session, win;

before(async () => {
  if (x11Only.skip) return;
  env = await startEnvironment({ compositor: true });
  app = await startApp(env);
  session = await openSession(app);
  win = await findWindow(env);
});

after(async () => {
  await session?.close();
  await app?.stop();
  await env?.stop();
});

// One round of colours at the given points, from the pixel sampler.
async function sample(points) {
  const child = spawn(
    path.join(HELPERS, 'zorva-e2e-pixel-sampler'),
    ['0.2', ...points.flat().map(String)],
    {
      env: env.vars,
      stdio: ['ignore', 'pipe', 'inherit'],
    },
  );
  let out = '';
  child.stdout.on('data', (d) => {
    out += d;
  });
  await new Promise((resolve) => child.on('exit', resolve));
  return out.trim().split('\n').at(-1).split(' ').slice(1);
}

test('under a compositor the undecorated window casts a shadow', x11Only, async () => {
  const g = await windowGeometry(env, win);
  assert.equal(g.width, 1100);
  assert.equal(g.height, 700);
  assert.match(await xprop(env, win, '_NET_FRAME_EXTENTS'), /= 0, 0, 0, 0/);
  assert.deepEqual(await session.executeAsync(invokeScript('window.inner_size', {})), {
    ok: { width: 1100, height: 700 },
  });
  // The compositor paints the bare root one flat colour; a shadow darkens it.
  // A row just below the window against one far away.
  const row = (y) => Array.from({ length: 8 }, (_, i) => [g.x + 400 + i, y]);
  const level = (c) =>
    parseInt(c.slice(0, 2), 16) + parseInt(c.slice(2, 4), 16) + parseInt(c.slice(4, 6), 16);
  const away = await sample(row(g.y + g.height + 150));
  assert.equal(new Set(away).size, 1, `far from the window the root is flat: ${away}`);
  const below = await waitUntil(
    async () => {
      const colours = await sample(row(g.y + g.height + 3));
      return colours.every((c) => level(c) < level(away[0])) ? colours : null;
    },
    10000,
    `pixels below the window darker than the root (#${away[0]})`,
  );
  assert.equal(below.length, 8);
});
