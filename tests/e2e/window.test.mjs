// The main window: size, position, frame, appearance, minimum size, and the
// title-bar drag through the page's drag region.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startEnvironment,
  startApp,
  openSession,
  findWindow,
  windowGeometry,
  xprop,
  xdotool,
  waitUntil,
  sleep,
  invokeScript,
} from './harness.mjs';

let env, app, session, win;

before(async () => {
  env = await startEnvironment();
  app = await startApp(env);
  session = await openSession(app);
  win = await findWindow(env);
});

after(async () => {
  await session?.close();
  await app?.stop();
  await env?.stop();
});

test('opens 1100x700, centred, without a frame, in the dark appearance', async () => {
  const g = await windowGeometry(env, win);
  assert.equal(g.width, 1100);
  assert.equal(g.height, 700);
  assert.equal(g.x, (1920 - 1100) / 2);
  assert.equal(g.y, (1080 - 700) / 2);
  // openbox reports the frame it draws; an undecorated window has none.
  assert.match(await xprop(env, win, '_NET_FRAME_EXTENTS'), /= 0, 0, 0, 0/);
  assert.equal(
    await session.execute('return matchMedia("(prefers-color-scheme: dark)").matches'),
    true,
  );
  // The compiled-in window icon reaches the window manager as 32x32 pixels.
  assert.match(await xprop(env, win, '_NET_WM_ICON'), /Icon \(32 x 32\)/);
});

test('the title bar moves the window with the pointer', async () => {
  // A stand-in title bar carrying the drag-region marker, plus a button in it.
  await session.execute(`
    const bar = document.createElement('div');
    bar.id = 'bar';
    bar.setAttribute('data-deskshell-drag-region', '');
    bar.style.cssText = 'position:fixed;left:0;top:0;width:100%;height:60px;background:#345;z-index:9';
    const button = document.createElement('button');
    button.textContent = 'x';
    button.style.cssText = 'position:absolute;right:0;top:0;width:60px;height:60px';
    bar.appendChild(button);
    document.documentElement.appendChild(bar);
    window.__pressed = 0;
    document.addEventListener('mousedown', () => { window.__pressed++; });`);
  const before = await windowGeometry(env, win);

  // A press on the button is left to the page: the window stays.
  await xdotool(env, 'mousemove', String(before.x + before.width - 30), String(before.y + 30));
  await xdotool(env, 'mousedown', '1');
  await xdotool(env, 'mousemove', String(before.x + before.width - 10), String(before.y + 80));
  await xdotool(env, 'mouseup', '1');
  await sleep(500);
  assert.deepEqual(await windowGeometry(env, win), before);
  assert.equal(
    await session.execute('return window.__pressed'),
    1,
    'the page saw the press on its button',
  );

  // A press on the bar itself starts a move; the page's later listener never sees it.
  await xdotool(env, 'mousemove', String(before.x + 300), String(before.y + 30));
  await xdotool(env, 'mousedown', '1');
  await sleep(400);
  for (let i = 1; i <= 10; i++) {
    await xdotool(
      env,
      'mousemove',
      String(before.x + 300 + i * 15),
      String(before.y + 30 + i * 10),
    );
    await sleep(30);
  }
  await xdotool(env, 'mouseup', '1');
  const moved = await waitUntil(
    async () => {
      const g = await windowGeometry(env, win);
      return g.x !== before.x ? g : null;
    },
    5000,
    'the window to move',
  );
  assert.ok(Math.abs(moved.x - (before.x + 150)) <= 5, `x moved to ${moved.x}`);
  assert.ok(Math.abs(moved.y - (before.y + 100)) <= 5, `y moved to ${moved.y}`);
  assert.equal(await session.execute('return window.__pressed'), 1);
});

test('cannot be made smaller than 800x500', async () => {
  await xdotool(env, 'windowsize', win, '400', '300');
  await sleep(500);
  const g = await windowGeometry(env, win);
  assert.ok(g.width >= 800 && g.height >= 500, `size ${g.width}x${g.height}`);
  await xdotool(env, 'windowsize', win, '900', '600');
  await waitUntil(
    async () => (await windowGeometry(env, win)).width === 900,
    5000,
    'resize to 900x600',
  );
});

test('the page reads the inner size through the bridge', async () => {
  await xdotool(env, 'windowsize', win, '1100', '700');
  await waitUntil(async () => (await windowGeometry(env, win)).width === 1100, 5000, 'resize back');
  const answer = await session.executeAsync(invokeScript('window.inner_size', {}));
  assert.deepEqual(answer, { ok: { width: 1100, height: 700 } });
});
