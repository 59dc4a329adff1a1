// The shell page's layout in the real engine, at the window's default and
// minimum sizes: fixed title bar and voice column, a workspace taking the
// rest, a centred title, and a message list that scrolls on its own while the
// page never does. Saves screenshots under build/default/test-artifacts/.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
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
  Key,
  BACKEND,
  x11Only,
} from './harness.mjs';
import { startVoiceService, jsonReply } from './helpers/voice_service.mjs';
import { messageRows, waitForStatus, STATUS } from './helpers/voice_page.mjs';

const ARTIFACTS = path.resolve(
  path.dirname(fileURLToPath(import.meta.url)),
  '../../build/default/test-artifacts',
);

let env, app, session, voice, win;

before(async () => {
  voice = await startVoiceService({
    answer: (json) =>
      jsonReply({ reply_text: json && json.text ? 'Noted: ' + json.text : 'Hello.' }),
  });
  env = await startEnvironment();
  app = await startApp(env, { env: { ZORVA_TEST_VOICE_URL: voice.base } });
  session = await openSession(app);
  if (BACKEND === 'x11') win = await findWindow(env);
  await waitForStatus(session, STATUS.greetingDone);
});

after(async () => {
  await session?.close();
  await app?.stop();
  await env?.stop();
  await voice?.close();
});

// Boxes of the page's regions, in CSS pixels of the viewport.
function measure() {
  const box = (selector) => {
    const r = document.querySelector(selector).getBoundingClientRect();
    return {
      left: r.left,
      top: r.top,
      width: r.width,
      height: r.height,
      right: r.right,
      bottom: r.bottom,
    };
  };
  return {
    viewport: { width: innerWidth, height: innerHeight },
    titlebar: box('.titlebar'),
    center: box('.titlebar-center'),
    workspace: box('.shell-workspace'),
    voice: box('.zorva-voice'),
    messages: box('#zorva-messages'),
    controls: box('.zorva-voice__controls'),
    mic: box('#zorva-mic'),
    input: box('#zorva-text'),
    send: box('#zorva-send'),
  };
}

async function resizeTo(width, height) {
  if (BACKEND === 'wayland') {
    // Nothing outside the program can resize a Wayland window here: only the
    // size it opened at is measured.
    await waitUntil(
      async () =>
        (await session.execute('return [innerWidth, innerHeight]')).join() === `${width},${height}`,
      5000,
      `the page at ${width}x${height}`,
    );
    return;
  }
  await xdotool(env, 'windowsize', win, String(width), String(height));
  await waitUntil(
    async () => {
      const g = await windowGeometry(env, win);
      const inner = await session.execute('return [innerWidth, innerHeight]');
      return g.width === width && g.height === height && inner[0] === width && inner[1] === height;
    },
    5000,
    `the window and page at ${width}x${height}`,
  );
}

async function saveScreenshot(name) {
  mkdirSync(ARTIFACTS, { recursive: true });
  const file = path.join(ARTIFACTS, name);
  // The driver copies the last painted frame: let the page paint its state.
  await session.executeAsync(
    'const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));',
  );
  const png = await session.screenshot();
  assert.equal(png.subarray(1, 4).toString('latin1'), 'PNG');
  writeFileSync(file, png);
  console.log('screenshot: ' + file);
}

const sizes = [
  { width: 1100, height: 700, workspace: 700 },
  { width: 800, height: 500, workspace: 400 },
];

for (const { width, height, workspace } of sizes) {
  test(
    `at ${width}x${height}: title bar 40 px, voice column 400 px, workspace ${workspace} px`,
    width === 1100 ? {} : x11Only,
    async () => {
      await resizeTo(width, height);
      const m = await session.execute(measure);

      assert.deepEqual(m.viewport, { width, height });
      assert.equal(m.titlebar.height, 40);
      assert.equal(m.titlebar.top, 0);
      assert.equal(m.titlebar.width, width);
      // Centred on the window whatever the lights and status measure.
      assert.ok(
        Math.abs((m.center.left + m.center.right) / 2 - width / 2) <= 0.5,
        `title centre at ${(m.center.left + m.center.right) / 2}`,
      );
      assert.ok(m.center.top > 0 && m.center.bottom < 40, 'the title lies inside the bar');

      assert.equal(m.voice.width, 400);
      assert.equal(m.voice.right, width);
      assert.equal(m.workspace.width, workspace);
      assert.equal(m.workspace.left, 0);
      for (const region of [m.voice, m.workspace]) {
        assert.equal(region.top, 40);
        assert.equal(region.bottom, height);
      }
      // Controls at the bottom of the column; the input row fills its width
      // less the padding, with the input beside the Send button.
      assert.equal(m.controls.bottom, height);
      assert.equal(m.mic.width, 80);
      assert.ok(
        Math.abs((m.mic.left + m.mic.right) / 2 - (m.voice.left + 1 + m.voice.right) / 2) <= 0.5,
        'microphone centred in the column',
      );
      assert.equal(m.send.right, width - 16);
      assert.equal(m.input.left, m.voice.left + 1 + 16);
      assert.ok(m.input.right < m.send.left);

      await saveScreenshot(`voice-layout-${width}x${height}.png`);
    },
  );
}

test('only the message list scrolls, and a new reply brings it to its end', async () => {
  // The smallest window on X11; the opening size on Wayland (see resizeTo).
  if (BACKEND === 'x11') await resizeTo(800, 500);
  // A long conversation, more than the list can show.
  await session.execute(() => {
    const list = document.getElementById('zorva-messages');
    for (let i = 0; i < 60; i++) {
      const row = document.createElement('div');
      row.className = 'zorva-voice-msg zorva-voice-msg--' + (i % 2 ? 'zorva' : 'user');
      row.textContent = (i % 2 ? 'Zorva: ' : 'You: ') + 'earlier message number ' + i;
      list.appendChild(row);
    }
    list.scrollTop = 0;
  });
  // The real controller adds the next turn and scrolls the list to it.
  await session.type('#zorva-text', 'one more' + Key.ENTER);
  await waitForStatus(session, STATUS.textDone);
  assert.deepEqual((await messageRows(session)).at(-1), [
    'zorva-voice-msg zorva-voice-msg--zorva',
    'Zorva: Noted: one more',
  ]);

  const list = await session.execute(() => {
    const l = document.getElementById('zorva-messages');
    return { scrollTop: l.scrollTop, clientHeight: l.clientHeight, scrollHeight: l.scrollHeight };
  });
  assert.ok(list.scrollHeight > 3 * list.clientHeight, 'the list overflows');
  assert.ok(
    Math.abs(list.scrollTop + list.clientHeight - list.scrollHeight) <= 1,
    'scrolled to its end',
  );

  // The list scrolls back on its own; trying to scroll the page itself
  // changes nothing.
  const before = await session.execute(measure);
  assert.equal(
    await session.execute(() => {
      const l = document.getElementById('zorva-messages');
      l.scrollTop = 0;
      return l.scrollTop;
    }),
    0,
  );
  const page = await session.execute(() => {
    window.scrollTo(0, 10000);
    document.scrollingElement.scrollTop = 10000;
    return {
      scrollTop: document.scrollingElement.scrollTop,
      scrollY: window.scrollY,
      overflow: document.scrollingElement.scrollHeight - innerHeight,
    };
  });
  assert.deepEqual(page, { scrollTop: 0, scrollY: 0, overflow: 0 });

  // Everything but the list's content stayed in place.
  const after = await session.execute(measure);
  for (const region of [
    'titlebar',
    'center',
    'workspace',
    'voice',
    'messages',
    'controls',
    'mic',
    'input',
    'send',
  ]) {
    assert.deepEqual(after[region], before[region], `${region} did not move`);
  }
  await saveScreenshot('voice-layout-scrolled-800x500.png');
});
