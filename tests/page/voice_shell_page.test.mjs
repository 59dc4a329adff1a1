// The staged shell page and script: markup contract, stylesheet structure,
// the filled-in voice service URL and the form of the bundled script.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { JSDOM } from 'jsdom';
import { stageDir, stagedFile } from './helpers/voice_page.mjs';

const parse = (html) => new JSDOM(html).window.document;

function configuredVoiceUrl() {
  const cache = fs.readFileSync(path.join(stageDir, '..', '..', 'CMakeCache.txt'), 'utf8');
  return /^ZORVA_VOICE_URL:STRING=(.*)$/m.exec(cache)[1];
}

test('stage directory holds exactly the two page files', () => {
  assert.deepEqual(fs.readdirSync(stageDir).sort(), ['index.html', 'voice-converse-bundled.js']);
});

test('head: marker in the root markup, settings, order', () => {
  const html = stagedFile('index.html');
  assert.match(html, /^<!DOCTYPE html>\s*<html lang="en" data-zorva-desktop-shell>/);
  const doc = parse(html);
  assert.equal(doc.compatMode, 'CSS1Compat');
  assert.equal(doc.documentElement.getAttribute('data-zorva-desktop-shell'), '');
  const head = [...doc.head.children].map((e) =>
    `${e.localName} ${e.getAttribute('name') ?? e.getAttribute('charset') ?? ''}`.trim(),
  );
  assert.deepEqual(head, [
    'meta UTF-8',
    'meta viewport',
    'title',
    'meta zorva-voice-base',
    'meta zorva-voice-api-key',
    'style',
  ]);
  const meta = (name) => doc.querySelector(`meta[name="${name}"]`).getAttribute('content');
  assert.equal(meta('viewport'), 'width=device-width, initial-scale=1.0');
  assert.equal(doc.title, 'Zorva Code');
  assert.equal(meta('zorva-voice-base'), configuredVoiceUrl());
  assert.equal(meta('zorva-voice-api-key'), '');
});

test('body: regions, ids, texts, script', () => {
  const doc = parse(stagedFile('index.html'));
  const bar = doc.body.firstElementChild;
  assert.equal(bar.className, 'titlebar');
  assert.equal(bar.getAttribute('data-deskshell-drag-region'), '');
  assert.deepEqual(
    [...bar.children].map((e) => e.className),
    ['titlebar-lights', 'titlebar-center', 'titlebar-status'],
  );
  assert.equal(bar.children[0].textContent, '\u25cf \u25cf \u25cf');
  assert.equal(bar.children[2].textContent, ' Online');
  assert.equal(doc.getElementById('zorva-status').textContent, 'Starting\u2026');
  assert.equal(doc.getElementById('zorva-status').getAttribute('aria-live'), 'polite');
  assert.equal(doc.getElementById('zorva-messages').childNodes.length, 0);
  const mic = doc.getElementById('zorva-mic');
  assert.equal(mic.getAttribute('type'), 'button');
  assert.equal(mic.getAttribute('aria-pressed'), 'false');
  assert.equal(mic.querySelector('svg.mic-icon path').getAttribute('d').length > 50, true);
  const input = doc.getElementById('zorva-text');
  assert.deepEqual(
    [input.type, input.placeholder, input.getAttribute('autocomplete')],
    ['text', 'Type a message', 'off'],
  );
  assert.equal(doc.getElementById('zorva-send').textContent, 'Send');
  const scripts = [...doc.scripts];
  assert.equal(scripts.length, 1);
  assert.equal(scripts[0].getAttribute('src'), 'voice-converse-bundled.js');
  assert.ok(scripts[0].defer);
  assert.equal(scripts[0].textContent, '');
  assert.equal(
    doc.querySelectorAll('link, img, iframe, [style]').length,
    0,
    'no other resources, no inline styles',
  );
});

test('stylesheet: tokens, rules in order, the two animations between icon and status rules', () => {
  const doc = parse(stagedFile('index.html'));
  const rules = [...doc.styleSheets[0].cssRules];
  const names = rules.map((r) => r.selectorText ?? `@keyframes ${r.name}`);
  assert.deepEqual(names, [
    ':root',
    '*',
    'body',
    '.titlebar',
    '.titlebar-lights',
    '.titlebar-center',
    '.titlebar-status',
    '.status-dot',
    '.shell-canvas',
    '.shell-workspace',
    '.shell-workspace h1',
    '.editor-placeholder',
    '.zorva-voice',
    '.zorva-voice__header',
    '.zorva-voice__messages',
    '.zorva-voice-msg',
    '.zorva-voice-msg--user',
    '.zorva-voice-msg--zorva',
    '.zorva-voice__controls',
    '.mic-container',
    '.mic-ring',
    '.mic-circle',
    '.mic-circle:hover',
    '.mic-circle.listening',
    '.mic-icon',
    '@keyframes ping',
    '@keyframes pulse',
    '.zorva-voice__status',
    '.zorva-voice__status.speaking',
    '.zorva-voice__input-row',
    '.zorva-voice__input',
    '.zorva-voice__input:focus',
    '.zorva-voice__send',
    '.titlebar-status--offline .status-dot',
    '.zorva-voice-msg--undelivered',
    '.zorva-voice-msg--undelivered::after',
    ':focus-visible',
    '.zorva-voice__input:focus-visible',
  ]);
  const root = rules[0].style;
  const tokens = Object.fromEntries(
    ['--bg', '--card', '--border', '--zorva-blue', '--text', '--muted'].map((t) => [
      t,
      root.getPropertyValue(t).trim(),
    ]),
  );
  assert.deepEqual(tokens, {
    '--bg': '#0A0A0A',
    '--card': '#151515',
    '--border': '#1A2A2E',
    '--zorva-blue': '#7BC8D8',
    '--text': '#FFFFFF',
    '--muted': '#888888',
  });
  for (const name of ['ping', 'pulse']) {
    const frames = rules.find((r) => r.name === name);
    assert.deepEqual(
      [...frames.cssRules].map((f) => f.keyText.replace(/\s/g, '')),
      ['0%,100%', '50%'],
      name,
    );
  }
});

test('the voice service URL is HTML-escaped into the page', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zorva-page-'));
  try {
    const hostile = `https://a.test/api?x="><script>alert('1')</script>&y=1`;
    const output = path.join(dir, 'index.html');
    execFileSync('cmake', [
      '-D',
      `TEMPLATE=${path.resolve('desktop/shell/index.html')}`,
      '-D',
      `OUTPUT=${output}`,
      '-D',
      `VOICE_URL=${hostile}`,
      '-P',
      path.resolve('desktop/shell/fill-page.cmake'),
    ]);
    const doc = parse(fs.readFileSync(output, 'utf8'));
    assert.equal(
      doc.querySelector('meta[name="zorva-voice-base"]').getAttribute('content'),
      hostile,
    );
    assert.equal(doc.scripts.length, 1, 'no markup injected');
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('script: one strict IIFE that defines no globals', () => {
  const script = stagedFile('voice-converse-bundled.js');
  assert.match(script, /^\(\(\) => \{\n {2}"use strict";\n/);
  assert.match(script, /\}\)\(\);\n$/);
  const dom = new JSDOM('<!DOCTYPE html><p>not the shell page</p>', { runScripts: 'outside-only' });
  const before = new Set(Object.getOwnPropertyNames(dom.window));
  dom.window.eval(script);
  const added = Object.getOwnPropertyNames(dom.window).filter((n) => !before.has(n));
  assert.deepEqual(added, []);
  // strict mode inside: a plain call of a function gets `this` undefined, not the window
  const probe = script.replace(
    '"use strict";',
    '"use strict"; globalThis.__strictProbe = (function () { return this === undefined; })();',
  );
  dom.window.eval(probe);
  assert.equal(dom.window.__strictProbe, true);
});

test('accessibility: live regions, names, roles and Tab order without a new look', () => {
  const doc = parse(stagedFile('index.html'));
  const attrs = (id, ...names) => names.map((n) => doc.getElementById(id).getAttribute(n));
  assert.deepEqual(attrs('zorva-messages', 'role', 'aria-live', 'aria-label', 'tabindex'), [
    'log',
    'polite',
    'Conversation',
    '0',
  ]);
  assert.deepEqual(attrs('zorva-connection', 'role', 'class'), ['status', 'titlebar-status']);
  assert.equal(doc.getElementById('zorva-text').getAttribute('aria-label'), 'Message to Zorva');
  const group = doc.querySelector('.mic-container');
  assert.deepEqual(
    [group.getAttribute('role'), group.getAttribute('aria-label')],
    ['group', 'Push to talk control'],
  );
  const workspace = doc.querySelector('.shell-workspace');
  assert.equal(workspace.getAttribute('role'), 'region');
  // every element that takes keyboard focus is a native control or has a role
  const focusable = [...doc.querySelectorAll('button, input, [tabindex]')];
  assert.deepEqual(
    focusable.map((e) => e.id),
    ['zorva-messages', 'zorva-mic', 'zorva-text', 'zorva-send'],
  );
  for (const e of focusable) {
    assert.ok(['BUTTON', 'INPUT'].includes(e.tagName) || e.getAttribute('role'), e.id);
  }
});

test('styles: no engine border on the microphone, an accent outline for keyboard focus only', () => {
  const doc = parse(stagedFile('index.html'));
  const rules = [...doc.styleSheets[0].cssRules];
  const rule = (selector) => rules.find((r) => r.selectorText === selector).style;
  assert.equal(rule('.mic-circle').getPropertyValue('border'), 'none');
  assert.equal(rule('.zorva-voice__send').getPropertyValue('border'), 'none');
  assert.equal(rule(':focus-visible').getPropertyValue('outline'), '2px solid var(--zorva-blue)');
  assert.equal(rule('.zorva-voice__input:focus-visible').getPropertyValue('outline'), 'none');
  assert.equal(
    rules.filter((r) => /(^|[^-])focus(?!-visible)/.test(r.selectorText ?? '')).length,
    1,
    'only the input styles plain focus (its accent border)',
  );
  assert.equal(
    rule('.titlebar-status--offline .status-dot').getPropertyValue('background'),
    'var(--muted)',
  );
});
