// The main window: size, position, frame, appearance, minimum size, the
// title-bar drag through the page's drag region, pointer resizing from the
// edges, the application menu from F10 and from a right click on the title
// bar, and the filtered context menu. Under Wayland (e2e.wayland.window) the
// cases that need X11 tools skip themselves; the Wayland case checks what
// the compositor was told.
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
  BACKEND,
  x11Only,
} from './harness.mjs';

const waylandOnly = BACKEND === 'wayland' ? {} : { skip: 'Wayland only' };

let env, app, session, win;

before(async () => {
  env = await startEnvironment({ protocolLog: BACKEND === 'wayland' });
  app = await startApp(env);
  session = await openSession(app);
  if (BACKEND === 'x11') win = await findWindow(env);
});

after(async () => {
  await session?.close();
  await app?.stop();
  await env?.stop();
});

test('opens 1100x700, centred, without a frame, in the dark appearance', x11Only, async () => {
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

test('the title bar moves the window with the pointer', x11Only, async () => {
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

test('cannot be made smaller than 800x500', x11Only, async () => {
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

test('the page reads the inner size through the bridge', x11Only, async () => {
  await xdotool(env, 'windowsize', win, '1100', '700');
  await waitUntil(async () => (await windowGeometry(env, win)).width === 1100, 5000, 'resize back');
  const answer = await session.executeAsync(invokeScript('window.inner_size', {}));
  assert.deepEqual(answer, { ok: { width: 1100, height: 700 } });
});

// ---- pointer resizing ------------------------------------------------------

// A real pointer drag: press at (x, y), move by (dx, dy) in steps, release.
async function pointerDrag(x, y, dx, dy) {
  await xdotool(env, 'mousemove', String(x), String(y));
  await xdotool(env, 'mousedown', '1');
  for (let i = 1; i <= 8; i++) {
    await xdotool(
      env,
      'mousemove',
      String(Math.round(x + (dx * i) / 8)),
      String(Math.round(y + (dy * i) / 8)),
    );
    await sleep(30);
  }
  await xdotool(env, 'mouseup', '1');
}

const near = (a, b) => Math.abs(a - b) <= 3;

async function geometryWhen(check, what) {
  return waitUntil(
    async () => {
      const g = await windowGeometry(env, win);
      return check(g) ? g : null;
    },
    10000,
    what,
  );
}

test(
  'edges and corners resize the window down to its minimum; presses beside the band reach the page',
  x11Only,
  async () => {
    await xdotool(env, 'windowsize', win, '1100', '700');
    const start = await geometryWhen((g) => g.width === 1100 && g.height === 700, '1100x700');
    await session.execute(`window.__edgePresses = 0;
    document.addEventListener('mousedown', () => { window.__edgePresses++; }, true);`);

    // The right edge, 2 px in from it: only the width changes.
    await pointerDrag(start.x + start.width - 2, start.y + 350, 120, 0);
    const wider = await geometryWhen((g) => near(g.width, 1220), 'the right edge to widen it');
    assert.ok(near(wider.x, start.x) && wider.height === 700, JSON.stringify(wider));

    // The bottom-left corner, dragged far past the minimum: both sides stop there.
    await pointerDrag(wider.x + 1, wider.y + wider.height - 1, 700, -500);
    const smallest = await geometryWhen(
      (g) => g.width === 800 && g.height === 500,
      'the corner to stop at 800x500',
    );
    assert.ok(near(smallest.x + smallest.width, wider.x + wider.width), 'the right side stayed');
    assert.equal(await session.execute('return window.__edgePresses'), 0, 'the page saw no press');

    // 12 px in from the edge is the page's: a press there resizes nothing.
    await pointerDrag(smallest.x + smallest.width - 12, smallest.y + 250, 60, 0);
    await waitUntil(
      () => session.execute('return window.__edgePresses === 1'),
      5000,
      'the page to see the press',
    );
    assert.deepEqual(await windowGeometry(env, win), smallest);
  },
);

test('no pointer resizing while maximized', x11Only, async () => {
  assert.deepEqual(await session.executeAsync(invokeScript('window.toggle_maximize', {})), {
    ok: null,
  });
  const full = await geometryWhen((g) => g.width === 1920, 'the window to maximize');
  await pointerDrag(full.x + full.width - 2, full.y + 500, -300, 0);
  await sleep(500);
  assert.deepEqual(await windowGeometry(env, win), full);
  await session.executeAsync(invokeScript('window.toggle_maximize', {}));
  await geometryWhen((g) => g.width < 1920, 'the window to be restored');
  await xdotool(env, 'windowsize', win, '1100', '700');
  await geometryWhen((g) => g.width === 1100 && g.height === 700, '1100x700 again');
});

// ---- application menu and context menu ----------------------------------

async function aboutFromMenu(openKeys) {
  await xdotool(env, 'windowactivate', '--sync', win);
  await openKeys();
  // The first entry is the application's submenu; its first item is About.
  await sleep(500);
  await xdotool(env, 'key', 'Return');
  await sleep(300);
  await xdotool(env, 'key', 'Return');
  const about = await findWindow(env, 'About Zorva Code');
  // The dialog carries the program's icon (its logo is the default icon).
  assert.match(await xprop(env, about, '_NET_WM_ICON'), /Icon \(32 x 32\)/);
  await xdotool(env, 'windowactivate', '--sync', about);
  await xdotool(env, 'key', 'Escape');
  await waitUntil(
    async () =>
      !(await xdotool(env, 'search', '--onlyvisible', '--name', '^About Zorva Code$').catch(
        () => '',
      )),
    10000,
    'the About dialog to close',
  );
}

test('F10 opens the application menu; its About item shows the About dialog', x11Only, async () => {
  await aboutFromMenu(() => xdotool(env, 'key', 'F10'));
});

test(
  'a right click on the title bar opens the application menu at the pointer',
  x11Only,
  async () => {
    const g = await windowGeometry(env, win);
    await xdotool(env, 'mousemove', String(g.x + 300), String(g.y + 20));
    await aboutFromMenu(async () => {
      await xdotool(env, 'click', '3');
      await sleep(500);
      await xdotool(env, 'key', 'Down');
    });
  },
);

test(
  'the context menu never navigates: none on the page, Undo in fields, Copy for a selection',
  x11Only,
  async () => {
    const g = await windowGeometry(env, win);
    await session.execute(`window.__kept = 'still here';
    window.__keys = [];
    document.addEventListener('keydown', (e) => window.__keys.push(e.key), true);
    const p = document.createElement('p');
    p.id = 'selectable';
    p.textContent = 'copied words';
    p.style.cssText = 'position:fixed;left:200px;top:300px;font-size:30px;color:#fff;z-index:9';
    document.body.appendChild(p);`);

    // A plain spot of the page: no menu, so the keys go to the page.
    await xdotool(env, 'mousemove', String(g.x + 200), String(g.y + 600));
    await xdotool(env, 'click', '3');
    await sleep(500);
    await xdotool(env, 'key', 'Down', 'Return');
    await waitUntil(
      () => session.execute(`return window.__keys.includes('Enter')`),
      5000,
      'the keys to reach the page',
    );
    assert.equal(await session.execute('return window.__kept'), 'still here');

    // A text field: Undo is the first item and undoes the typing.
    await session.type('#zorva-text', 'hello');
    const field =
      await session.execute(`const r = document.querySelector('#zorva-text').getBoundingClientRect();
    return { x: Math.round(r.left + 10), y: Math.round(r.top + r.height / 2) };`);
    await xdotool(env, 'mousemove', String(g.x + field.x), String(g.y + field.y));
    await xdotool(env, 'click', '3');
    await sleep(500);
    await xdotool(env, 'key', 'Down', 'Return');
    await waitUntil(
      () => session.execute(`return document.querySelector('#zorva-text').value.length < 5`),
      5000,
      'Undo to take back the typing',
    );

    // Selected text: Copy is the item, and what it copied pastes into the field.
    await session.execute(`document.querySelector('#zorva-text').value = '';
    document.activeElement.blur();
    window.__copies = 0;
    document.addEventListener('copy', () => { window.__copies++; }, true);
    const range = document.createRange();
    range.selectNodeContents(document.querySelector('#selectable'));
    getSelection().removeAllRanges();
    getSelection().addRange(range);`);
    await xdotool(env, 'mousemove', String(g.x + 260), String(g.y + 318));
    await xdotool(env, 'click', '3');
    await sleep(500);
    await xdotool(env, 'key', 'Down', 'Return');
    await waitUntil(() => session.execute('return window.__copies === 1'), 5000, 'Copy to run');
    await session.click('#zorva-text');
    await xdotool(env, 'key', 'ctrl+v');
    await waitUntil(
      () =>
        session.execute(`return document.querySelector('#zorva-text').value === 'copied words'`),
      5000,
      'the copied words to paste',
    );
    assert.equal(await session.execute('return window.__kept'), 'still here', 'no reload');
    assert.match(await session.execute('return location.href'), /^zorva:\/\/localhost/);
  },
);

// ---- Wayland ---------------------------------------------------------------

test(
  'under Wayland: app id, size and minimum size as the compositor sees them',
  waylandOnly,
  async () => {
    const log = await waitUntil(
      () => {
        const text = env.compositorLog();
        return text.includes('set_app_id("dev.zorva.desktop")') ? text : null;
      },
      15000,
      'the app id in the compositor log',
    );
    assert.match(log, /set_min_size\(800, 500\)/);
    // The surface is larger than the window's geometry: the margins hold the
    // shadow GTK draws for the frameless window under a compositor.
    const [, left, top] = /set_window_geometry\((\d+), (\d+), 1100, 700\)/.exec(log) || [];
    assert.ok(Number(left) > 0 && Number(top) > 0, `window geometry at ${left}, ${top}`);
    assert.deepEqual(await session.executeAsync(invokeScript('window.inner_size', {})), {
      ok: { width: 1100, height: 700 },
    });
    // Nothing X11-only was asked for: no X connection exists to ask.
    assert.equal(app.env.DISPLAY, undefined);
    assert.doesNotMatch(app.stderr(), /cannot open display|Gdk-CRITICAL.*x11/i);
  },
);
