// The voice overlay in the real engine: kept off the shell page and off
// frames, mounted under the root element before a loopback site's own
// scripts, and a real click asks that site to speak the greeting and plays
// the answer.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startEnvironment,
  startApp,
  openSession,
  httpServer,
  findWindow,
  windowGeometry,
  xdotool,
  waitUntil,
} from './harness.mjs';

const GREETING_BODY = '{"text":"Hey, I am Zorva. How can I help with your code today?"}';
const ROOT = '#zorva-voice-overlay-root';
const BUTTON = `${ROOT} > button.zorva-voice-fab`;

// 0.3 s of a 440 Hz sine, mono PCM 16-bit: small and playable everywhere.
function sineWav(seconds = 0.3, rate = 22050) {
  const samples = Math.round(seconds * rate);
  const wav = Buffer.alloc(44 + samples * 2);
  wav.write('RIFF', 0);
  wav.writeUInt32LE(36 + samples * 2, 4);
  wav.write('WAVEfmt ', 8);
  wav.writeUInt32LE(16, 16);
  wav.writeUInt16LE(1, 20); // PCM
  wav.writeUInt16LE(1, 22); // mono
  wav.writeUInt32LE(rate, 24);
  wav.writeUInt32LE(rate * 2, 28); // bytes per second
  wav.writeUInt16LE(2, 32); // bytes per frame
  wav.writeUInt16LE(16, 34); // bits per sample
  wav.write('data', 36);
  wav.writeUInt32LE(samples * 2, 40);
  for (let i = 0; i < samples; i++) {
    wav.writeInt16LE(Math.round(8000 * Math.sin((2 * Math.PI * 440 * i) / rate)), 44 + i * 2);
  }
  return wav;
}
const WAV = sineWav();

// The page's first script: records what the document looks like when the
// page's own scripts start, and watches the console and every audio element
// of the document from then on. The overlay looks these globals up when it
// uses them, so the wrappers see its calls.
const probe = `<script>
  (() => {
    const root = document.getElementById('zorva-voice-overlay-root');
    const button = root && root.querySelector('button');
    const style = document.querySelector('style[data-zorva-voice-overlay]');
    window.__probe = {
      children: Array.from(document.documentElement.children, (e) => e.id ? e.tagName + '#' + e.id : e.tagName),
      root: root && { parentIsDocumentElement: root.parentNode === document.documentElement, childCount: root.children.length },
      button: button && {
        parentIsRoot: button.parentNode === root, type: button.type, className: button.className,
        label: button.getAttribute('aria-label'), disabled: button.disabled, icon: !!button.querySelector('svg'),
      },
      style: style && { parentIsDocumentElement: style.parentNode === document.documentElement, rules: style.sheet.cssRules.length },
    };
    window.__errors = [];
    const realError = console.error;
    console.error = function (...args) {
      window.__errors.push(args.map((a) => (a instanceof Error ? { error: a.message } : String(a))));
      return realError.apply(this, args);
    };
    const audio = window.__audio = { created: 0, plays: 0, playing: 0, ended: 0, errors: 0, urls: [], revoked: [] };
    const RealAudio = window.Audio;
    window.Audio = function (...args) {
      const element = new RealAudio(...args);
      audio.created++;
      element.addEventListener('playing', () => { audio.playing++; });
      element.addEventListener('ended', () => { audio.ended++; });
      element.addEventListener('error', () => { audio.errors++; });
      return element;
    };
    const realPlay = HTMLMediaElement.prototype.play;
    HTMLMediaElement.prototype.play = function () { audio.plays++; return realPlay.call(this); };
    const realCreate = URL.createObjectURL;
    URL.createObjectURL = (blob) => { const url = realCreate(blob); audio.urls.push(url); return url; };
    const realRevoke = URL.revokeObjectURL;
    URL.revokeObjectURL = (url) => { audio.revoked.push(url); return realRevoke(url); };
  })();
</script>`;

// A loopback site with a page (setting a cookie), a frame and the text-to-
// speech endpoint. `answer` decides each endpoint answer; `hold` (when set)
// keeps the answer back until it resolves.
async function site(cookie) {
  const s = { cookie, requests: [], answer: 'audio', hold: null };
  const page = `<!doctype html><html><head><title>site</title>${probe}</head>
    <body><p>site page</p><iframe id="frame" src="/frame"></iframe></body></html>`;
  const frame = `<!doctype html><html><head>${probe}</head><body>frame</body></html>`;
  const server = await httpServer({
    '/page': (req, res) => {
      res.writeHead(200, {
        'Content-Type': 'text/html; charset=utf-8',
        'Set-Cookie': `${cookie}; Path=/; SameSite=Lax`,
      });
      res.end(page);
    },
    '/frame': { body: frame },
    '/api/voice/tts': (req, res) => {
      const chunks = [];
      req.on('data', (c) => chunks.push(c));
      req.on('end', async () => {
        s.requests.push({
          method: req.method,
          contentType: req.headers['content-type'],
          cookie: req.headers.cookie,
          body: Buffer.concat(chunks).toString('utf8'),
        });
        if (s.hold) await s.hold;
        if (res.destroyed) return;
        if (s.answer === 'audio') {
          res.writeHead(200, { 'Content-Type': 'audio/wav', 'Content-Length': WAV.length });
          res.end(WAV);
        } else {
          res.writeHead(500, { 'Content-Type': 'text/plain' });
          res.end('speech engine down');
        }
      });
    },
  });
  s.port = new URL(server.url).port;
  s.url = (host, path = '/page') => `http://${host}:${s.port}${path}`;
  s.close = () => server.close();
  return s;
}

function gate() {
  let open;
  const promise = new Promise((resolve) => {
    open = resolve;
  });
  return { promise, open };
}

let env, app, session, win, siteA, siteB;
const gates = [];
before(async () => {
  env = await startEnvironment();
  app = await startApp(env);
  session = await openSession(app);
  win = await findWindow(env);
  siteA = await site('zorva_site=alpha-7f3e');
  siteB = await site('zorva_site=bravo-91c2');
});
after(async () => {
  for (const g of gates) g.open();
  await session?.close();
  await app?.stop();
  await env?.stop();
  await siteA?.close();
  await siteB?.close();
});

function holdAnswers(s) {
  const g = gate();
  gates.push(g);
  s.hold = g.promise;
  return () => {
    s.hold = null;
    g.open();
  };
}

async function openPage(url) {
  await session.navigate(url);
  await session.waitFor(`return document.readyState === 'complete' && !!window.__probe
    && !!document.getElementById('frame').contentWindow.__probe`);
}

const buttonState = () =>
  session.execute(`const b = document.querySelector(${JSON.stringify(BUTTON)});
  return b && { disabled: b.disabled, pulse: b.classList.contains('zorva-voice-fab--pulse') };`);

// A real pointer click in the middle of the button, through the X server.
async function xClickButton() {
  // The frameless window's web view fills it, so page pixels start at the
  // window's corner.
  const centre =
    await session.execute(`const r = document.querySelector(${JSON.stringify(BUTTON)}).getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`);
  const g = await windowGeometry(env, win);
  await xdotool(
    env,
    'mousemove',
    String(Math.round(g.x + centre.x)),
    String(Math.round(g.y + centre.y)),
  );
  await xdotool(env, 'click', '1');
}

test('the shell page has no overlay root, button or style element', async () => {
  await session.waitFor(
    `return location.href.startsWith('zorva://localhost') && document.readyState === 'complete'`,
    15000,
  );
  const found = await session.execute(`return {
    shellMarker: document.documentElement.hasAttribute('data-zorva-desktop-shell'),
    root: document.getElementById('zorva-voice-overlay-root') !== null,
    fab: document.querySelector('.zorva-voice-fab, [aria-label="Zorva voice"]') !== null,
    style: document.querySelector('style[data-zorva-voice-overlay]') !== null,
  }`);
  assert.deepEqual(found, { shellMarker: true, root: false, fab: false, style: false });
});

const surfaces = [
  { host: '127.0.0.1', site: () => siteA },
  { host: 'localhost', site: () => siteB },
];

for (const { host, site: which } of surfaces) {
  test(`a page at ${host} has the button under its root element before its own scripts; its frame has none`, async () => {
    await openPage(which().url(host));
    const { children, ...seen } = await session.execute('return window.__probe');
    assert.deepEqual(seen, {
      root: { parentIsDocumentElement: true, childCount: 1 },
      button: {
        parentIsRoot: true,
        type: 'button',
        className: 'zorva-voice-fab',
        label: 'Zorva voice',
        disabled: false,
        icon: true,
      },
      style: { parentIsDocumentElement: true, rules: 8 },
    });
    // Head and body are parsed in after the overlay's elements.
    assert.ok(
      children.indexOf('HEAD') > children.indexOf('DIV#zorva-voice-overlay-root'),
      children.join(' '),
    );
    assert.ok(children.indexOf('HEAD') > children.indexOf('STYLE'), children.join(' '));
    assert.equal(await session.execute(`return document.querySelectorAll('${ROOT}').length`), 1);

    const inFrame = await session.execute(`const w = document.getElementById('frame').contentWindow;
      return { seen: w.__probe, now: {
        root: w.document.getElementById('zorva-voice-overlay-root') !== null,
        style: w.document.querySelector('style[data-zorva-voice-overlay]') !== null } };`);
    assert.deepEqual(inFrame.seen, { children: ['HEAD'], root: null, button: null, style: null });
    assert.deepEqual(inFrame.now, { root: false, style: false });
  });
}

test("a click posts the greeting once with the site's cookie and plays the answer", async () => {
  await openPage(siteA.url('127.0.0.1'));
  siteA.requests.length = 0;
  siteA.answer = 'audio';
  const release = holdAnswers(siteA);

  await session.click(BUTTON);
  await waitUntil(() => siteA.requests.length === 1, 10000, 'the text-to-speech request');
  assert.deepEqual(
    await buttonState(),
    { disabled: true, pulse: true },
    'busy while the request is under way',
  );
  await xClickButton(); // a second click while busy
  release();

  await session.waitFor('return window.__audio.ended === 1', 15000);
  await session.waitFor(
    `const b = document.querySelector(${JSON.stringify(BUTTON)}); return !b.disabled`,
  );
  assert.deepEqual(siteA.requests, [
    {
      method: 'POST',
      contentType: 'application/json',
      cookie: siteA.cookie,
      body: GREETING_BODY,
    },
  ]);
  assert.deepEqual(await buttonState(), { disabled: false, pulse: false });
  const audio = await session.execute('return window.__audio');
  assert.equal(audio.created, 1);
  assert.equal(audio.plays, 1);
  assert.equal(audio.errors, 0);
  assert.equal(audio.urls.length, 1);
  assert.match(audio.urls[0], /^blob:/);
  // The object URL is given back once playback has ended.
  await session.waitFor(`return window.__audio.revoked.length === 1`);
  assert.deepEqual((await session.execute('return window.__audio')).revoked, audio.urls);
  assert.deepEqual(await session.execute('return window.__errors'), []);
});

test('a failed answer is logged with its status and plays nothing', async () => {
  await openPage(siteB.url('localhost'));
  siteB.requests.length = 0;
  siteB.answer = 'fail';

  await xClickButton();
  await session.waitFor('return window.__errors.length > 0');
  await session.waitFor(
    `const b = document.querySelector(${JSON.stringify(BUTTON)}); return !b.disabled`,
  );
  assert.deepEqual(await session.execute('return window.__errors'), [
    ['[zorva voice overlay]', { error: 'TTS request failed: 500' }],
  ]);
  assert.equal(siteB.requests.length, 1);
  assert.equal(siteB.requests[0].cookie, siteB.cookie);
  assert.deepEqual(await buttonState(), { disabled: false, pulse: false });
  const audio = await session.execute('return window.__audio');
  assert.deepEqual(
    { created: audio.created, plays: audio.plays, urls: audio.urls },
    { created: 0, plays: 0, urls: [] },
  );
});

test('a new surface page gets a fresh button, not busy, even while the last page waited', async () => {
  await openPage(siteA.url('127.0.0.1'));
  siteA.answer = 'audio';
  const release = holdAnswers(siteA);
  await session.click(BUTTON);
  await waitUntil(
    async () => (await buttonState())?.disabled === true,
    10000,
    'the first page to be busy',
  );

  await openPage(siteB.url('localhost'));
  release();
  assert.deepEqual(await buttonState(), { disabled: false, pulse: false });
  assert.equal(await session.execute(`return document.querySelectorAll('${ROOT}').length`), 1);

  // Not busy: a click goes out at once.
  siteB.requests.length = 0;
  siteB.answer = 'audio';
  await session.click(BUTTON);
  await session.waitFor('return window.__audio.ended === 1', 15000);
  assert.equal(siteB.requests.length, 1);
  assert.equal(siteB.requests[0].body, GREETING_BODY);
});
