// Bad input on the page-to-native bridge gets a clear error and changes
// nothing else: the program stays up and answers the next good call.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startEnvironment, startApp, openSession, invokeScript } from './harness.mjs';

let env, app, session;
before(async () => {
  env = await startEnvironment();
  app = await startApp(env);
  session = await openSession(app);
  await session.waitFor(
    'return location.href.startsWith("zorva://localhost") && !!window.__deskshell',
  );
});
after(async () => {
  await session?.close();
  await app?.stop();
  await env?.stop();
});

// Posts straight to the message handler, bypassing the page-side bridge.
const raw = (expr) => `const done = arguments[arguments.length - 1];
  Promise.resolve().then(() => window.webkit.messageHandlers.deskshell.postMessage(${expr}))
    .then((v) => done({ ok: v === undefined ? null : v }), (e) => done({ error: String(e && e.message) }));`;

// Calls through the page-side bridge with arguments built in the page.
const viaBridge = (argsExpr, command = 'greet') => `const done = arguments[arguments.length - 1];
  let args; ${argsExpr};
  window.__deskshell.invoke(${JSON.stringify(command)}, args)
    .then((v) => done({ ok: v === undefined ? null : v }), (e) => done({ error: String(e && e.message) }));`;

const cases = [
  [
    'wrong key',
    raw(`'{"key":"00000000000000000000000000000000","cmd":"window.start_dragging","args":{}}'`),
    /^bridge message refused: missing or wrong key$/,
  ],
  [
    'missing key',
    raw(`'{"cmd":"window.start_dragging","args":{}}'`),
    /^bridge message refused: missing or wrong key$/,
  ],
  ['malformed JSON', raw(`'{"key":'`), /^bridge message is not valid JSON: /],
  ['a JSON array', raw(`'[1,2,3]'`), /^bridge message must be a JSON object$/],
  ['not a text', raw(`{ key: 'x', cmd: 'greet' }`), /^bridge message must be a JSON text$/],
  [
    '64 MiB of arguments',
    viaBridge(`args = { name: 'x'.repeat(64 << 20) }`),
    /^bridge message too large: \d+ bytes, limit 16777216$/,
  ],
  [
    'deep nesting',
    viaBridge(`args = []; for (let i = 0; i < 5000; i++) args = [args]`),
    /^bridge message nests deeper than 128 levels$/,
  ],
  [
    'unknown module operation',
    viaBridge(`args = {}`, 'window.teleport'),
    /^Command window.teleport not allowed by ACL$/,
  ],
  [
    'operation not granted',
    viaBridge(`args = {}`, 'window.close'),
    /^Command window.close not allowed by ACL$/,
  ],
  ['unknown app command', viaBridge(`args = {}`, 'Greet'), /^Command Greet not found$/],
  ['function arguments', viaBridge(`args = () => 1`), /^arguments of greet are not JSON$/],
];

for (const [name, script, expected] of cases) {
  test(`${name} is refused with a clear error`, async () => {
    const answer = await session.executeAsync(script);
    assert.ok(answer.error !== undefined, `answered ${JSON.stringify(answer).slice(0, 200)}`);
    assert.match(answer.error, expected);
    // Still alive, and a good call still goes through.
    assert.deepEqual(await session.executeAsync(invokeScript('window.start_dragging', {})), {
      ok: null,
    });
    assert.equal(app.stderr().includes('Segmentation'), false);
  });
}

test('the per-run key is not visible to the page', async () => {
  const found = await session.execute(`
    const texts = [String(window.__deskshell.invoke), JSON.stringify(window.__deskshell),
                   Object.getOwnPropertyNames(window).join(' ')];
    return texts.some((t) => /[0-9a-f]{32}/.test(t));`);
  assert.equal(found, false);
});
