// No grey flash at start-up: from the first frame the window shows the page
// background (#0A0A0A) until the page draws. A helper samples screen pixels
// inside the window's future rectangle as fast as the X server answers, from
// before the program starts until after the page has drawn; every sample
// must be the black root (no window yet), #0A0A0A, or what the page finally
// shows there. X11 only: Wayland clients cannot read the screen.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startEnvironment, startApp, openSession, waitUntil, x11Only } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const HELPERS =
  process.env.ZORVA_E2E_HELPERS || path.resolve(here, '../../build/default/tests/e2e');

let env, app, session, sampler;

before(async () => {
  if (x11Only.skip) return;
  env = await startEnvironment({ blackRoot: true });
});

after(async () => {
  sampler?.kill('SIGTERM');
  await session?.close();
  await app?.stop();
  await env?.stop();
});

// The 1100x700 window opens centred on the 1920x1080 screen: (410, 190).
const POINTS = [
  [420, 200], // top-left corner, in the title bar
  [960, 540], // middle of the workspace
  [700, 800], // lower workspace
  [1490, 870], // bottom-right corner, in the voice panel
  [1300, 400], // voice panel, message list
];

test('from the first frame the window shows #0A0A0A until the page draws', x11Only, async () => {
  const lines = [];
  let pending = '';
  sampler = spawn(
    path.join(HELPERS, 'zorva-e2e-pixel-sampler'),
    ['120', ...POINTS.flat().map(String)],
    {
      env: env.vars,
      stdio: ['ignore', 'pipe', 'inherit'],
    },
  );
  sampler.stdout.on('data', (d) => {
    pending += d;
    const parts = pending.split('\n');
    pending = parts.pop();
    for (const line of parts) lines.push(line.split(' ').slice(1));
  });
  await waitUntil(() => lines.length > 0, 15000, 'the first samples');

  app = await startApp(env);
  session = await openSession(app);
  // The page has drawn once its animation frame after load has run.
  await session.executeAsync(`const done = arguments[arguments.length - 1];
    const ready = () => requestAnimationFrame(() => requestAnimationFrame(() => done(true)));
    if (document.readyState === 'complete') ready(); else addEventListener('load', ready);`);
  // Then enough further samples that the last ones show the drawn page.
  const seen = lines.length;
  await waitUntil(() => lines.length >= seen + 50, 60000, 'samples after the page drew');
  sampler.kill('SIGTERM');

  const final = lines.at(-1);
  const allowed = (i) => new Set(['000000', '0A0A0A', final[i]]);
  const windowFrames = lines.filter((l) => l.some((c) => c !== '000000'));
  assert.ok(windowFrames.length > 0, 'the window was sampled while it appeared');
  lines.forEach((colours, n) =>
    colours.forEach((colour, i) =>
      assert.ok(
        allowed(i).has(colour),
        `sample ${n} at ${POINTS[i]} was #${colour} (page: #${final[i]})`,
      ),
    ),
  );
});
