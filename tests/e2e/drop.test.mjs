// Files and links dropped on the window from a real GTK drag source (a small
// helper program, moved with the X pointer through xdotool): the page stays
// on zorva://localhost with its state, and hears of the drop through the
// shell's events (deskshell:drag-enter / -over / -drop / -leave). Bad input
// (10,000 files, names with newlines or foreign bytes) is delivered or
// refused with a log line, never a crash or a navigation. X11 only: the
// pointer is moved with xdotool.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  startEnvironment,
  startApp,
  openSession,
  findWindow,
  windowGeometry,
  xdotool,
  waitUntil,
  sleep,
  x11Only,
} from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const HELPERS =
  process.env.ZORVA_E2E_HELPERS || path.resolve(here, '../../build/default/tests/e2e');

let env, app, session, win, geometry, dir;
let exitedEarly = false;

// Starts the program (again) and prepares its page: state a navigation or
// reload would lose, and a record of the drag events.
async function launch(extraEnv = {}) {
  await session?.close();
  await app?.stop();
  exitedEarly = false;
  app = await startApp(env, { env: extraEnv });
  app.exited.then(() => {
    exitedEarly = true;
  });
  session = await openSession(app);
  win = await findWindow(env);
  geometry = await windowGeometry(env, win);
  await session.executeAsync(`const done = arguments[arguments.length - 1];
    window.__kept = 'still here';
    window.__events = [];
    const names = ['deskshell:drag-enter', 'deskshell:drag-over', 'deskshell:drag-drop',
                   'deskshell:drag-leave'];
    Promise.all(names.map((n) => window.__deskshell.event.listen(n, (e) => {
      window.__events.push({ event: e.event, payload: e.payload });
    }))).then(() => done(true), (e) => done(String(e)));`);
}

before(async () => {
  if (x11Only.skip) return;
  dir = mkdtempSync(path.join(os.tmpdir(), 'zorva-e2e-drop-'));
  env = await startEnvironment();
  await launch();
});

after(async () => {
  await session?.close();
  await app?.stop();
  await env?.stop();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

// Starts the drag source with `uriList` at the top-left of the screen and
// drags from it to the middle of the app's window; returns the page's events
// and what the drag source printed.
async function dragOnto(uriList, { expectEvents = true } = {}) {
  const file = path.join(dir, `drag-${Date.now()}.uris`);
  writeFileSync(file, uriList);
  await session.execute('window.__events = []');
  const source = spawn(path.join(HELPERS, 'zorva-e2e-drag-source'), [file, '20', '20'], {
    env: env.vars,
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  let out = '';
  source.stdout.on('data', (d) => {
    out += d;
  });
  try {
    await waitUntil(() => out.includes('ready'), 15000, 'the drag source');
    const target = { x: geometry.x + geometry.width / 2, y: geometry.y + geometry.height / 2 };
    await xdotool(env, 'mousemove', '100', '100');
    await xdotool(env, 'mousedown', '1');
    for (let i = 1; i <= 20; i++) {
      const x = Math.round(100 + ((target.x - 100) * i) / 20);
      const y = Math.round(100 + ((target.y - 100) * i) / 20);
      await xdotool(env, 'mousemove', String(x), String(y));
      await sleep(50);
    }
    // A few moves inside the window so the target sees motion there.
    for (let i = 1; i <= 3; i++) {
      await xdotool(env, 'mousemove', String(target.x + i * 5), String(target.y));
      await sleep(100);
    }
    await xdotool(env, 'mouseup', '1');
    await waitUntil(() => out.includes('drag-end'), 30000, 'the drag to end');
    if (!expectEvents) return { events: await session.execute('return window.__events'), out };
    const events = await waitUntil(
      () =>
        session.execute(`const last = window.__events[window.__events.length - 1];
          return last && (last.event === 'deskshell:drag-drop' ||
            last.event === 'deskshell:drag-leave') ? window.__events : null;`),
      30000,
      'the page to hear the drop or the leave',
    );
    return { events, out };
  } finally {
    source.kill('SIGTERM');
  }
}

async function assertPageIntact() {
  assert.match(await session.execute('return location.href'), /^zorva:\/\/localhost\/?$/);
  assert.equal(await session.execute('return window.__kept'), 'still here');
  assert.equal(exitedEarly, false, 'the program is still running');
}

const fileUri = (p) =>
  'file://' +
  p
    .split('/')
    .map((part) => encodeURIComponent(part))
    .join('/');

test('a dropped file reaches the page as its path; the page stays', x11Only, async () => {
  const file = path.join(dir, 'notes for zorva.txt');
  writeFileSync(file, 'hello');
  const { events } = await dragOnto(fileUri(file) + '\r\n');
  const names = events.map((e) => e.event);
  assert.equal(names[0], 'deskshell:drag-enter');
  assert.equal(names.at(-1), 'deskshell:drag-drop');
  assert.ok(!names.includes('deskshell:drag-leave'), names.join(' '));
  const drop = events.at(-1).payload;
  assert.deepEqual(drop.paths, [file]);
  assert.deepEqual(drop.urls, []);
  // The position is over the web view, in CSS pixels.
  assert.ok(drop.position.x > 500 && drop.position.x < 600, JSON.stringify(drop.position));
  assert.ok(drop.position.y > 300 && drop.position.y < 400, JSON.stringify(drop.position));
  await assertPageIntact();
});

test('a dropped link reaches the page as a URL; nothing loads it', x11Only, async () => {
  const { events } = await dragOnto('https://example.com/some/page?q=1\r\n');
  const drop = events.at(-1);
  assert.equal(drop.event, 'deskshell:drag-drop');
  assert.deepEqual(drop.payload.urls, ['https://example.com/some/page?q=1']);
  assert.deepEqual(drop.payload.paths, []);
  await assertPageIntact();
});

test(
  'names with a newline are delivered; names that are not UTF-8 are left out with a log line',
  x11Only,
  async () => {
    const newline = path.join(dir, 'line\nbreak.txt');
    const latin1 = fileUri(dir) + '/latin1-%E9.txt';
    const { events } = await dragOnto(`${fileUri(newline)}\r\n${latin1}\r\n`);
    const drop = events.at(-1);
    assert.equal(drop.event, 'deskshell:drag-drop');
    assert.deepEqual(drop.payload.paths, [newline]);
    await waitUntil(
      () => app.stderr().includes(`drop: left out ${latin1}: the name is not valid UTF-8`),
      5000,
      'the log line for the foreign name',
    );
    await assertPageIntact();
  },
);

test(
  'a drop of 10,000 files is delivered whole; one more is refused with a log line',
  x11Only,
  async () => {
    const many = Array.from({ length: 10000 }, (_, i) => `${fileUri(dir)}/f-${i}.txt`);
    const { events } = await dragOnto(many.join('\r\n') + '\r\n');
    const drop = events.at(-1);
    assert.equal(drop.event, 'deskshell:drag-drop');
    assert.equal(drop.payload.paths.length, 10000);
    assert.equal(drop.payload.paths[9999], `${dir}/f-9999.txt`);

    const { events: refused } = await dragOnto(
      [...many, `${fileUri(dir)}/one-more`].join('\r\n') + '\r\n',
    );
    assert.equal(refused.at(-1).event, 'deskshell:drag-leave');
    assert.ok(!refused.some((e) => e.event === 'deskshell:drag-drop'));
    assert.match(
      app.stderr(),
      /deskshell-Message: .*drop refused: 10001 items, more than the 10000 a drop may carry/,
    );
    await assertPageIntact();
  },
);

test(
  'with the window setting off every drop is refused and the page hears nothing',
  x11Only,
  async () => {
    await launch({ ZORVA_TEST_FILE_DROPS_OFF: '1' });
    const file = path.join(dir, 'refused.txt');
    writeFileSync(file, 'no');
    const { events, out } = await dragOnto(fileUri(file) + '\r\n', { expectEvents: false });
    assert.match(out, /drag-failed/, 'the drag source saw its drop refused');
    assert.deepEqual(events, []);
    await assertPageIntact();
  },
);
