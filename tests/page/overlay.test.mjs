// The voice overlay as the web view runs it: the built bundle, evaluated in a
// jsdom window at document start (root element present, head and body not
// yet parsed). Only the engine's own objects are faked: fetch, Audio and the
// object-URL functions. The console is jsdom's, captured through a virtual
// console.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { JSDOM, VirtualConsole } from 'jsdom';

const BUILD_DIR = process.env.ZORVA_BUILD_DIR ?? path.resolve('build/default');
const BUNDLE = readFileSync(path.join(BUILD_DIR, 'desktop/src/voice-overlay.js'), 'utf8');
const STYLESHEET_SOURCE = readFileSync(
  new URL('../../desktop/src/voice-overlay/voice-overlay.css', import.meta.url),
  'utf8',
);
// The domain the bundle was built with, so the table follows the build setting.
const PRODUCT_DOMAIN = /^ZORVA_PRODUCT_DOMAIN:STRING=(.*)$/m.exec(
  readFileSync(path.join(BUILD_DIR, 'CMakeCache.txt'), 'utf8'),
)[1];

const GREETING_BODY = '{"text":"Hey, I am Zorva. How can I help with your code today?"}';
const LOG_PREFIX = '[zorva voice overlay]';
const AUDIO_BYTES = new Uint8Array([0x49, 0x44, 0x33, 0x04, 0x00, 0x00]);

function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function audioAnswer(status = 200) {
  return new Response(status >= 200 && status < 300 ? AUDIO_BYTES : 'server trouble', {
    status,
    headers: { 'Content-Type': status < 300 ? 'audio/mpeg' : 'text/plain' },
  });
}

// Fakes of the engine objects the click path uses. Each fetch waits for the
// test to answer it; each audio element's play() waits for the test too.
function installEngineFakes(window) {
  const engine = { requests: [], audios: [], createdUrls: [], revokedUrls: [] };

  window.fetch = (input, init = {}) => {
    const answer = deferred();
    engine.requests.push({ url: String(input), init, answer });
    return answer.promise;
  };

  window.Audio = class FakeAudio extends window.EventTarget {
    constructor(src) {
      super();
      this.src = src;
      this.playCalls = 0;
      this.playback = deferred();
      engine.audios.push(this);
    }
    play() {
      this.playCalls += 1;
      return this.playback.promise;
    }
  };

  window.URL = class extends window.URL {
    static createObjectURL(blob) {
      const url = `blob:${window.location.origin}/${engine.createdUrls.length + 1}`;
      engine.createdUrls.push({ url, blob });
      return url;
    }
    static revokeObjectURL(url) {
      engine.revokedUrls.push(url);
    }
  };

  return engine;
}

// A document at `url` at the moment init scripts run: the root element with
// its own attributes exists, nothing else. `prepare` may add what a test
// needs before the overlay runs.
function openDocumentAtStart(url, { rootAttributes = {}, prepare, runs = 1 } = {}) {
  const consoleErrors = [];
  const virtualConsole = new VirtualConsole();
  virtualConsole.on('error', (...values) => consoleErrors.push(values));
  const dom = new JSDOM('<!DOCTYPE html>', { url, runScripts: 'outside-only', virtualConsole });
  const { window } = dom;
  const { document } = window;
  document.documentElement.replaceChildren();
  for (const [name, value] of Object.entries(rootAttributes)) {
    document.documentElement.setAttribute(name, value);
  }
  const engine = installEngineFakes(window);
  prepare?.(document);
  const globalsBefore = new Set(Object.getOwnPropertyNames(window));
  for (let run = 0; run < runs; run += 1) {
    window.eval(BUNDLE);
  }
  // Named access to elements by id is the page's own doing, not a global.
  const addedGlobals = Object.getOwnPropertyNames(window).filter(
    (name) => !globalsBefore.has(name) && document.getElementById(name) === null,
  );
  const button = document.querySelector('#zorva-voice-overlay-root > button');
  return { window, document, engine, consoleErrors, addedGlobals, button };
}

function click(page) {
  page.button.dispatchEvent(
    new page.window.MouseEvent('click', { bubbles: true, cancelable: true }),
  );
}

// Lets the overlay's promise chain run; fails instead of hanging.
async function until(condition, what) {
  for (let turn = 0; turn < 100; turn += 1) {
    if (condition()) {
      return;
    }
    await new Promise((resolve) => setImmediate(resolve));
  }
  assert.fail(`timed out waiting for ${what}`);
}

const isIdle = (page) =>
  !page.button.disabled && !page.button.classList.contains('zorva-voice-fab--pulse');

// Clicks and carries the attempt up to playback started; returns the audio.
async function playGreeting(page) {
  const requestsBefore = page.engine.requests.length;
  click(page);
  const request = page.engine.requests[requestsBefore];
  request.answer.resolve(audioAnswer(200));
  await until(
    () => page.engine.audios.length > 0 && page.engine.audios.at(-1).playCalls === 1,
    'play()',
  );
  const audio = page.engine.audios.at(-1);
  audio.playback.resolve();
  await until(() => isIdle(page), 'the button to become idle');
  return audio;
}

function declarations(style) {
  const result = {};
  for (let index = 0; index < style.length; index += 1) {
    const property = style[index];
    result[property] = style.getPropertyValue(property).replace(/\s+/g, ' ');
  }
  return result;
}

describe('surface test', () => {
  const cases = [
    ['http://localhost/', true],
    ['http://localhost:5173/app', true],
    ['https://localhost:8443/', true],
    ['http://127.0.0.1:8080/', true],
    ['http://127.0.0.1/', true],
    ['http://[::1]:3000/', false],
    ['http://127.0.0.2/', false],
    [`https://${PRODUCT_DOMAIN}/`, true],
    [`https://app.${PRODUCT_DOMAIN}/`, true],
    [`https://a.b.c.${PRODUCT_DOMAIN}:9443/deep/path?q=1`, true],
    [`http://${PRODUCT_DOMAIN}:8080/`, true],
    [`https://not${PRODUCT_DOMAIN}/`, false],
    [`https://${PRODUCT_DOMAIN}.example.com/`, false],
    [`https://${PRODUCT_DOMAIN}./`, false],
    [`https://app.${PRODUCT_DOMAIN}./`, false],
    ['http://localhost./', false],
    [`https://${PRODUCT_DOMAIN.toUpperCase()}/`, true],
    [`https://App.${PRODUCT_DOMAIN.replace(/^./, (c) => c.toUpperCase())}/`, true],
    ['https://example.com/', false],
    ['file:///tmp/page.html', false],
  ];
  for (const [url, isSurface] of cases) {
    it(`${url} ${isSurface ? 'gets' : 'does not get'} the button`, () => {
      const page = openDocumentAtStart(url);
      assert.equal(page.document.getElementById('zorva-voice-overlay-root') !== null, isSurface);
      assert.equal(page.button !== null, isSurface);
      assert.equal(
        page.document.querySelectorAll('style[data-zorva-voice-overlay]').length,
        isSurface ? 1 : 0,
      );
    });
  }
});

describe('mounting', () => {
  it('leaves the shell page alone although it is served from localhost', () => {
    const page = openDocumentAtStart('zorva://localhost', {
      rootAttributes: { 'data-zorva-desktop-shell': '' },
    });
    assert.equal(page.document.location.hostname, 'localhost');
    assert.equal(page.document.documentElement.children.length, 0);
  });

  it('does not mount where the root id already exists', () => {
    const page = openDocumentAtStart('http://localhost:3000/', {
      prepare(document) {
        const taken = document.createElement('div');
        taken.id = 'zorva-voice-overlay-root';
        document.documentElement.append(taken);
      },
    });
    assert.equal(page.document.documentElement.children.length, 1);
    assert.equal(page.document.querySelector('button'), null);
    assert.equal(page.document.querySelector('style'), null);
  });

  it('mounts once when the script runs twice in one document', () => {
    const page = openDocumentAtStart('http://127.0.0.1:4000/', { runs: 2 });
    const root = page.document.documentElement;
    assert.deepEqual(
      Array.from(root.children, (element) => element.localName),
      ['style', 'div'],
    );
    assert.equal(page.document.querySelectorAll('button').length, 1);
  });

  it("defines nothing on the page's global object", () => {
    const page = openDocumentAtStart(`https://${PRODUCT_DOMAIN}/`);
    assert.notEqual(page.button, null);
    assert.deepEqual(page.addedGlobals, []);
  });

  it('runs in strict mode inside one function scope', () => {
    assert.match(BUNDLE, /^\(\(\) => \{"use strict";/);
    assert.match(BUNDLE, /\}\)\(\);\s*$/);
  });

  it("puts its elements under the root element, ahead of the page's head and body", () => {
    const page = openDocumentAtStart('http://localhost:8000/');
    const { document } = page;
    // The parser adds the page's own content after the init scripts ran.
    document.documentElement.append(document.createElement('head'), document.createElement('body'));
    assert.deepEqual(
      Array.from(document.documentElement.children, (element) => element.localName),
      ['style', 'div', 'head', 'body'],
    );
    assert.equal(document.body.children.length, 0);
  });
});

describe('elements', () => {
  const page = openDocumentAtStart('http://localhost:5173/');
  const [style, root] = page.document.documentElement.children;

  it('adds the marked style element with the stylesheet text, tab-indented', () => {
    assert.equal(style.localName, 'style');
    assert.equal(style.getAttribute('data-zorva-voice-overlay'), '');
    assert.equal(style.attributes.length, 1);
    assert.equal(style.textContent, STYLESHEET_SOURCE);
    const indentedLines = style.textContent.split('\n').filter((line) => /^\s/.test(line));
    assert.ok(indentedLines.length > 30);
    for (const line of indentedLines) {
      assert.match(line, /^\t+\S/, `not tab-indented: ${JSON.stringify(line)}`);
    }
  });

  it('adds the root with the button as its only child', () => {
    assert.equal(root.localName, 'div');
    assert.equal(root.id, 'zorva-voice-overlay-root');
    assert.equal(root.attributes.length, 1);
    assert.deepEqual(Array.from(root.children), [page.button]);
    assert.equal(page.button.getAttribute('type'), 'button');
    assert.equal(page.button.getAttribute('class'), 'zorva-voice-fab');
    assert.equal(page.button.getAttribute('aria-label'), 'Zorva voice');
    assert.equal(page.button.attributes.length, 3);
    assert.equal(page.button.disabled, false);
  });

  it('fills the button with the trimmed microphone icon', () => {
    const markup = page.button.innerHTML;
    assert.ok(markup.startsWith('<svg ') && markup.endsWith('</svg>'), markup);
    assert.equal(page.button.children.length, 1);
    const svg = page.button.firstElementChild;
    assert.equal(svg.namespaceURI, 'http://www.w3.org/2000/svg');
    assert.deepEqual(
      Object.fromEntries(
        Array.from(svg.attributes, (attribute) => [attribute.name, attribute.value]),
      ),
      {
        xmlns: 'http://www.w3.org/2000/svg',
        viewBox: '0 0 24 24',
        fill: 'none',
        stroke: 'currentColor',
        'stroke-width': '2',
        'stroke-linecap': 'round',
        'stroke-linejoin': 'round',
        'aria-hidden': 'true',
      },
    );
    assert.deepEqual(
      Array.from(svg.children, (shape) => [
        shape.localName,
        Object.fromEntries(
          Array.from(shape.attributes, (attribute) => [attribute.name, attribute.value]),
        ),
      ]),
      [
        ['path', { d: 'M12 1a3 3 0 0 0-3 3v8a3 3 0 0 0 6 0V4a3 3 0 0 0-3-3z' }],
        ['path', { d: 'M19 10v2a7 7 0 0 1-14 0v-2' }],
        ['line', { x1: '12', y1: '19', x2: '12', y2: '23' }],
        ['line', { x1: '8', y1: '23', x2: '16', y2: '23' }],
      ],
    );
  });

  it('styles every part as designed', () => {
    const rules = Array.from(style.sheet.cssRules);
    const styleRules = rules.filter((rule) => rule.type === 1);
    assert.deepEqual(
      styleRules.map((rule) => [rule.selectorText, declarations(rule.style)]),
      [
        [
          '#zorva-voice-overlay-root',
          { position: 'fixed', 'z-index': '2147483646', inset: '0', 'pointer-events': 'none' },
        ],
        [
          '#zorva-voice-overlay-root .zorva-voice-fab',
          {
            'pointer-events': 'auto',
            position: 'fixed',
            right: '24px',
            bottom: '24px',
            width: '56px',
            height: '56px',
            padding: '0',
            border: 'none',
            'border-radius': '9999px',
            cursor: 'pointer',
            display: 'flex',
            'align-items': 'center',
            'justify-content': 'center',
            background: 'linear-gradient(145deg, #6366f1 0%, #4f46e5 55%, #4338ca 100%)',
            color: '#f8fafc',
            'box-shadow':
              '0 10px 25px rgba(15, 23, 42, 0.35), 0 0 0 1px rgba(255, 255, 255, 0.08) inset',
            transition: 'transform 0.15s ease, box-shadow 0.15s ease',
          },
        ],
        [
          '#zorva-voice-overlay-root .zorva-voice-fab:hover',
          {
            transform: 'scale(1.05)',
            'box-shadow':
              '0 14px 32px rgba(15, 23, 42, 0.45), 0 0 0 1px rgba(255, 255, 255, 0.12) inset',
          },
        ],
        [
          '#zorva-voice-overlay-root .zorva-voice-fab:focus-visible',
          { outline: '2px solid #a5b4fc', 'outline-offset': '3px' },
        ],
        [
          '#zorva-voice-overlay-root .zorva-voice-fab:disabled',
          { opacity: '0.65', cursor: 'not-allowed', transform: 'none' },
        ],
        [
          '#zorva-voice-overlay-root .zorva-voice-fab svg',
          { width: '26px', height: '26px', 'flex-shrink': '0' },
        ],
        [
          '#zorva-voice-overlay-root .zorva-voice-fab--pulse',
          { animation: 'zorva-voice-pulse 1.4s ease-in-out infinite' },
        ],
      ],
    );
    const keyframes = rules.filter((rule) => rule.type !== 1);
    assert.equal(keyframes.length, 1);
    assert.equal(keyframes[0].name, 'zorva-voice-pulse');
    assert.deepEqual(
      Array.from(keyframes[0].cssRules, (frame) => [
        frame.keyText.replace(/\s+/g, ''),
        declarations(frame.style),
      ]),
      [
        [
          '0%,100%',
          { 'box-shadow': '0 10px 25px rgba(15, 23, 42, 0.35), 0 0 0 0 rgba(99, 102, 241, 0.55)' },
        ],
        [
          '50%',
          { 'box-shadow': '0 14px 32px rgba(15, 23, 42, 0.45), 0 0 0 12px rgba(99, 102, 241, 0)' },
        ],
      ],
    );
  });

  it('applies the styles to the button in the page', () => {
    const computed = page.window.getComputedStyle(page.button);
    assert.equal(computed.position, 'fixed');
    assert.equal(computed.width, '56px');
    assert.equal(computed.right, '24px');
    assert.equal(page.window.getComputedStyle(root).zIndex, '2147483646');
  });
});

describe('click', () => {
  it("sends one POST with the greeting to the page's own origin", async () => {
    const page = openDocumentAtStart('http://127.0.0.1:4321/docs/deep/page.html?tab=2#top', {
      // A base element must not move the request to another origin.
      prepare(document) {
        const base = document.createElement('base');
        base.href = 'https://elsewhere.example/other/';
        document.documentElement.append(base);
      },
    });
    click(page);
    assert.equal(page.engine.requests.length, 1);
    const { url, init } = page.engine.requests[0];
    assert.equal(url, 'http://127.0.0.1:4321/api/voice/tts');
    assert.equal(init.method, 'POST');
    assert.deepEqual(Array.from(new Headers(init.headers)), [['content-type', 'application/json']]);
    assert.equal(init.body, GREETING_BODY);
    // The fetch default (same-origin) carries the site's cookies.
    assert.ok(
      init.credentials === undefined || init.credentials === 'same-origin',
      String(init.credentials),
    );
    assert.equal(init.mode, undefined);
  });

  it('serves one click at a time: two quick clicks send one request', async () => {
    const page = openDocumentAtStart('http://localhost:3000/');
    click(page);
    click(page);
    await new Promise((resolve) => setImmediate(resolve));
    assert.equal(page.engine.requests.length, 1);
    assert.equal(page.button.disabled, true);
    assert.ok(page.button.classList.contains('zorva-voice-fab--pulse'));
    page.engine.requests[0].answer.resolve(audioAnswer(200));
    await until(() => page.engine.audios.length === 1, 'the audio element');
    page.engine.audios[0].playback.resolve();
    await until(() => isIdle(page), 'the button to become idle');
    assert.equal(page.engine.requests.length, 1);
  });

  it('plays the answer once and is clickable again while it plays', async () => {
    const page = openDocumentAtStart(`https://app.${PRODUCT_DOMAIN}/`);
    const audio = await playGreeting(page);
    assert.equal(page.engine.audios.length, 1);
    assert.equal(audio.playCalls, 1);
    assert.equal(page.engine.createdUrls.length, 1);
    const { url, blob } = page.engine.createdUrls[0];
    assert.equal(audio.src, url);
    assert.equal(blob.type, 'audio/mpeg');
    assert.deepEqual(new Uint8Array(await blob.arrayBuffer()), AUDIO_BYTES);
    assert.deepEqual(page.engine.revokedUrls, []);
    assert.deepEqual(page.consoleErrors, []);
    click(page);
    assert.equal(page.engine.requests.length, 2);
  });

  const failures = [
    ['status 500', () => audioAnswer(500), 'TTS request failed: 500'],
    ['status 404', () => audioAnswer(404), 'TTS request failed: 404'],
    ['status 300', () => audioAnswer(300), 'TTS request failed: 300'],
    [
      'network failure',
      (window) => Promise.reject(new window.TypeError('Failed to fetch')),
      'Failed to fetch',
    ],
  ];
  for (const [name, answer, message] of failures) {
    it(`logs a ${name}, creates no audio and re-enables the button`, async () => {
      const page = openDocumentAtStart('http://localhost:8080/');
      click(page);
      const answered = answer(page.window);
      page.engine.requests[0].answer.resolve(answered);
      await until(() => isIdle(page), 'the button to become idle');
      assert.equal(page.consoleErrors.length, 1);
      const [prefix, error, ...rest] = page.consoleErrors[0];
      assert.equal(prefix, LOG_PREFIX);
      assert.ok(error instanceof page.window.Error);
      assert.equal(error.message, message);
      assert.deepEqual(rest, []);
      assert.deepEqual(page.engine.audios, []);
      assert.deepEqual(page.engine.createdUrls, []);
      if (answered instanceof Response) {
        assert.equal(answered.bodyUsed, false);
      }
    });
  }
});

describe('object URL', () => {
  for (const eventType of ['ended', 'error']) {
    it(`is revoked once the audio reports "${eventType}"`, async () => {
      const page = openDocumentAtStart('http://localhost:5000/');
      const audio = await playGreeting(page);
      assert.deepEqual(page.engine.revokedUrls, []);
      audio.dispatchEvent(new page.window.Event(eventType));
      assert.deepEqual(page.engine.revokedUrls, [page.engine.createdUrls[0].url]);
    });
  }

  it('is revoked when the engine refuses to start playback', async () => {
    const page = openDocumentAtStart('http://localhost:5000/');
    click(page);
    page.engine.requests[0].answer.resolve(audioAnswer(200));
    await until(() => page.engine.audios.length === 1, 'the audio element');
    const refusal = new page.window.DOMException('play() is not allowed', 'NotAllowedError');
    page.engine.audios[0].playback.reject(refusal);
    await until(() => isIdle(page), 'the button to become idle');
    assert.deepEqual(page.engine.revokedUrls, [page.engine.createdUrls[0].url]);
    assert.deepEqual(page.consoleErrors, [[LOG_PREFIX, refusal]]);
  });
});
