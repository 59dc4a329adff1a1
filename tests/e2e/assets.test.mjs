// The shell page and its script come from the compiled-in bundle on the
// application origin: what the real web view receives, checked against the
// staged files the bundle was made from.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startEnvironment, startApp, openSession } from './harness.mjs';

const ORIGIN = 'zorva://localhost';
const here = path.dirname(fileURLToPath(import.meta.url));
const stageDir =
  process.env.ZORVA_SHELL_STAGE_DIR ||
  path.resolve(here, '../../build/default/desktop/shell-stage');
const stagedPage = readFileSync(path.join(stageDir, 'index.html'), 'utf8');
const stagedScript = readFileSync(path.join(stageDir, 'voice-converse-bundled.js'));
const scriptHash = createHash('sha256').update(stagedScript).digest('base64');

let env, app, session;
before(async () => {
  env = await startEnvironment();
  app = await startApp(env);
  session = await openSession(app);
  await session.waitFor(`return location.href.startsWith(${JSON.stringify(ORIGIN)}) &&
    document.readyState === 'complete'`);
});
after(async () => {
  await session?.close();
  await app?.stop();
  await env?.stop();
});

// Fetches one URL from the page and reports what the page sees of it. The
// body is hashed in the page (crypto.subtle), so the comparison with the
// staged file does not depend on how the driver carries text back.
const fetchScript = `const done = arguments[arguments.length - 1];
  const target = arguments[0];
  (async () => {
    const res = await fetch(target, { cache: 'no-store' });
    const bytes = await res.arrayBuffer();
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
    let binary = '';
    for (const b of digest) binary += String.fromCharCode(b);
    const headers = {};
    res.headers.forEach((value, name) => { headers[name] = value; });
    return {
      requested: new URL(target).pathname,
      status: res.status,
      headers,
      text: new TextDecoder().decode(bytes),
      sha256: btoa(binary),
    };
  })().then(done, (e) => done({ error: String(e && e.message) }));`;

async function fetchFromPage(url) {
  const answer = await session.executeAsync(fetchScript, url);
  assert.equal(answer.error, undefined, `fetch ${url}: ${answer.error}`);
  return answer;
}

function assertBody(answer, kind, url) {
  if (kind === 'page') {
    assert.equal(answer.text, stagedPage, `${url} serves the shell page`);
  } else {
    assert.equal(answer.sha256, scriptHash, `${url} serves the staged script, byte for byte`);
  }
}

test('the shell page comes from the bundle and runs its script', async () => {
  const page = await session.execute(() => ({
    href: location.href,
    contentType: document.contentType,
    marker: document.documentElement.hasAttribute('data-zorva-desktop-shell'),
    secure: window.isSecureContext,
    scriptElement: Array.from(document.scripts)
      .map((s) => s.getAttribute('src'))
      .filter(Boolean),
    status: document.getElementById('zorva-status').textContent,
  }));
  assert.ok(page.href === ORIGIN || page.href === ORIGIN + '/', page.href);
  assert.equal(page.contentType, 'text/html');
  assert.equal(page.marker, true);
  assert.equal(page.secure, true, 'the application origin is a secure context');
  assert.deepEqual(page.scriptElement, ['voice-converse-bundled.js']);
  // The markup says "Starting…"; only the panel script replaces it (the
  // engine keeps no resource timing for the asset scheme to look at).
  assert.equal(stagedPage.includes('>Starting\u2026<'), true);
  assert.notEqual(page.status, 'Starting\u2026', 'the voice panel script ran');
  assert.ok(page.status.length > 0);
});

// Same requests and expectations as the unit table of the request
// algorithm, here answered by the real scheme handler inside WebKit.
const cases = [
  { url: ORIGIN, kind: 'page', type: 'text/html' },
  { url: ORIGIN + '/', kind: 'page', type: 'text/html' },
  { url: ORIGIN + '/index.html', kind: 'page', type: 'text/html' },
  { url: ORIGIN + '/voice-converse-bundled.js', kind: 'script', type: 'text/javascript' },
  // The fragment never leaves the page (fetch drops it); the query reaches
  // the handler and is ignored there.
  { url: ORIGIN + '/voice-converse-bundled.js?v=2#top', kind: 'script', type: 'text/javascript' },
  { url: ORIGIN + '/voice-converse-bundled.js/', kind: 'script', type: 'text/javascript' },
  { url: ORIGIN + '/%76oice-converse-bundled.js', kind: 'script', type: 'text/javascript' },
  { url: ORIGIN + '/index', kind: 'page', type: 'text/html' },
  // Written in full: "//index.html" on its own would be read as a host.
  { url: ORIGIN + '//index.html', path: '//index.html', kind: 'page', type: 'text/html' },
  { url: ORIGIN + '/INDEX.HTML', kind: 'page', type: 'text/html' },
  { url: ORIGIN + '/missing.js', kind: 'page', type: 'text/html' },
  { url: ORIGIN + '/missing.svg', kind: 'page', type: 'image/svg+xml' },
  { url: ORIGIN + '/docs/', kind: 'page', type: 'text/html' },
];

for (const c of cases) {
  test(`fetch ${c.url.slice(ORIGIN.length) || '(origin alone)'} gives the ${c.kind} as ${c.type}`, async () => {
    const answer = await fetchFromPage(c.url);
    if (c.path) assert.equal(answer.requested, c.path, 'the path the page asked for');
    assert.equal(answer.status, 200);
    assert.equal(answer.headers['content-type'], c.type);
    assert.equal(answer.headers['access-control-allow-origin'], ORIGIN);
    assert.equal(
      'content-security-policy' in answer.headers,
      false,
      `headers: ${JSON.stringify(answer.headers)}`,
    );
    assertBody(answer, c.kind, c.url);
  });
}

test('the served script hashes to the staged script, the same on every request', async () => {
  const first = await fetchFromPage(ORIGIN + '/voice-converse-bundled.js');
  const second = await fetchFromPage(ORIGIN + '/voice-converse-bundled.js');
  assert.equal(first.sha256, scriptHash);
  assert.equal(second.sha256, first.sha256);
  assert.equal(first.text.length > 0, true);
});
