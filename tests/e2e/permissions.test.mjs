// Which page may call what, in the real web view: the shell page reads the
// window and gets greet's answers; window-changing operations are refused;
// loopback development pages may read but not greet; 127.0.0.2, frames and
// messages without the bridge key get nothing.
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
  sleep,
} from './harness.mjs';

const ORIGIN = 'zorva://localhost';
const TITLE = 'Zorva Code';
const KEY_REFUSED = 'bridge message refused: missing or wrong key';
const aclText = (op) => `Command ${op} not allowed by ACL`;
const greeting = (name) => `Hello, ${name}! You've been greeted from C++!`;
const argsError = (cause) => `invalid args \`name\` for command \`greet\`: ${cause}`;

// Calls the bridge with arguments built in the page from `argsSource`.
const call = (command, argsSource = 'undefined') => `const done = arguments[arguments.length - 1];
  Promise.resolve().then(() => window.__deskshell.invoke(${JSON.stringify(command)}, ${argsSource}))
    .then((v) => done({ ok: v === undefined ? null : v }), (e) => done({ error: String(e && e.message) }));`;

// Posts a message text straight to the message handler, as any script in the
// page could, without going through the page-side bridge.
const raw = (message) => `const done = arguments[arguments.length - 1];
  Promise.resolve().then(() => window.webkit.messageHandlers.deskshell.postMessage(${JSON.stringify(message)}))
    .then((v) => done({ ok: v === undefined ? null : v }), (e) => done({ error: String(e && e.message) }));`;

// Loaded in a frame of another origin: reports what it can reach of the
// bridge and what a message without the key gets, then tells its parent.
const framePage = `<!doctype html><html><head><script>
(async () => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.deskshell;
  const post = async (message) => {
    try {
      const v = await channel.postMessage(JSON.stringify(message));
      return { ok: v === undefined ? null : v };
    } catch (e) {
      return { error: String(e && e.message) };
    }
  };
  const report = { origin: location.origin, shell: Object.prototype.hasOwnProperty.call(window, '__deskshell'),
                   channel: !!channel, calls: null };
  if (channel) {
    report.calls = {
      read: await post({ cmd: 'window.scale_factor', args: {} }),
      greet: await post({ cmd: 'greet', args: { name: 'Ada' } }),
      close: await post({ cmd: 'window.close', args: {} }),
      guessedKey: await post({ key: '0'.repeat(32), cmd: 'window.toggle_maximize', args: {} }),
      emptyKey: await post({ key: '', cmd: 'window.set_title', args: { title: 'framed' } }),
    };
  }
  parent.postMessage({ frameReport: report }, '*');
})();
</script></head><body>frame</body></html>`;

const plainPage =
  '<!doctype html><html><head><title>dev page</title></head><body>dev page</body></html>';

let env, app, session, win, server, otherServer;
before(async () => {
  env = await startEnvironment();
  const routes = { '/page': { body: plainPage }, '/frame': { body: framePage } };
  server = await httpServer(routes);
  // The framing page lives on localhost and frames the 127.0.0.1 origin of
  // the same server: same port, another origin.
  routes['/framer'] = {
    body: `<!doctype html><html><head><script>
      window.__frameReport = null;
      window.addEventListener('message', (e) => { if (e.data && e.data.frameReport) window.__frameReport = e.data.frameReport; });
    </script></head><body><iframe src="${server.url}/frame"></iframe></body></html>`,
  };
  otherServer = await httpServer({ '/page': { body: plainPage } }, { host: '127.0.0.2' });
  app = await startApp(env);
  session = await openSession(app);
  win = await findWindow(env, TITLE);
  await session.waitFor(`return location.href.startsWith(${JSON.stringify(ORIGIN)}) &&
    document.readyState === 'complete' && !!window.__deskshell`);
});
after(async () => {
  await session?.close();
  await app?.stop();
  await env?.stop();
  await server?.close();
  await otherServer?.close();
});

async function assertWindowStays(title = TITLE) {
  await sleep(300); // a close or retitle would have been queued by now
  assert.equal(
    await Promise.race([app.exited.then(() => 'exited'), sleep(50).then(() => 'running')]),
    'running',
  );
  assert.equal(
    await findWindow(env, title),
    win,
    'the same window is still mapped under its title',
  );
  assert.equal((await xdotool(env, 'getwindowname', win)).trim(), title);
}

const isMaximized = async () => (await session.executeAsync(call('window.is_maximized', '{}'))).ok;

// ---- the shell page -------------------------------------------------------

test("the shell page reads the window's inner size", async () => {
  const g = await windowGeometry(env, win);
  const answer = await session.executeAsync(call('window.inner_size', '{}'));
  assert.deepEqual(answer, { ok: { width: g.width, height: g.height } });
  assert.deepEqual(answer.ok, { width: 1100, height: 700 });
  assert.equal(typeof answer.ok.width, 'number');
});

const oddName = '  Zoë <b>"&\\ 🎙\u0000 ';
const greetCases = [
  ['the name Ada', 'greet', '{ name: "Ada" }', { ok: greeting('Ada') }],
  ['an empty name', 'greet', '{ name: "" }', { ok: greeting('') }],
  [
    'a name used exactly as it comes',
    'greet',
    `{ name: ${JSON.stringify(oddName)} }`,
    { ok: greeting(oddName) },
  ],
  [
    'extra keys beside the name',
    'greet',
    '{ extra: 1, name: "Ada", more: { deep: [null] } }',
    { ok: greeting('Ada') },
  ],
  [
    'the name 5',
    'greet',
    '{ name: 5 }',
    /^invalid args `name` for command `greet`: invalid type: integer\b.*\b5\b.*, expected a borrowed string$/,
  ],
  [
    'a null name',
    'greet',
    '{ name: null }',
    /^invalid args `name` for command `greet`: invalid type: null, expected a borrowed string$/,
  ],
  [
    'a boolean name',
    'greet',
    '{ name: true }',
    /^invalid args `name` for command `greet`: invalid type: boolean\b.*\btrue\b.*, expected a borrowed string$/,
  ],
  [
    'a list as name',
    'greet',
    '{ name: ["Ada"] }',
    /^invalid args `name` for command `greet`: invalid type: sequence, expected a borrowed string$/,
  ],
  [
    'no arguments',
    'greet',
    'undefined',
    { error: argsError('command greet missing required key name') },
  ],
  [
    'an empty object',
    'greet',
    '{}',
    { error: argsError('command greet missing required key name') },
  ],
  [
    'a list instead of an object',
    'greet',
    '["Ada"]',
    { error: argsError('command greet missing required key name') },
  ],
  [
    'a differently cased key',
    'greet',
    '{ Name: "Ada" }',
    { error: argsError('command greet missing required key name') },
  ],
  [
    'raw bytes',
    'greet',
    'new TextEncoder().encode("Ada")',
    {
      error: argsError(
        'command greet expected a value for key name but the IPC call used a bytes payload',
      ),
    },
  ],
  ['the command Greet', 'Greet', '{ name: "Ada" }', { error: 'Command Greet not found' }],
  ['the command GREET', 'GREET', '{ name: "Ada" }', { error: 'Command GREET not found' }],
];

for (const [name, command, argsSource, expected] of greetCases) {
  test(`the shell page calls ${command} with ${name}`, async () => {
    const answer = await session.executeAsync(call(command, argsSource));
    if (expected instanceof RegExp) {
      assert.equal(answer.ok, undefined, `answered ${JSON.stringify(answer)}`);
      assert.match(answer.error, expected);
    } else {
      assert.deepEqual(answer, expected);
    }
  });
}

const refusedOnShellPage = [
  ['window.close', '{}'],
  ['window.set_title', '{ title: "retitled" }'],
  ['window.set_size', '{ width: 400, height: 300 }'],
  ['window.hide', '{}'],
  ['webview.close', '{}'],
];

test('the shell page is refused every window-changing operation, and the window stays', async () => {
  const before = await windowGeometry(env, win);
  for (const [op, argsSource] of refusedOnShellPage) {
    assert.deepEqual(await session.executeAsync(call(op, argsSource)), { error: aclText(op) }, op);
  }
  await assertWindowStays();
  assert.deepEqual(await windowGeometry(env, win), before);
  assert.deepEqual(await session.executeAsync(call('window.title', '{}')), { ok: TITLE });
});

test('a message without the right key is refused and changes nothing', async () => {
  const granted = { cmd: 'window.toggle_maximize', args: {} };
  const messages = [
    ['no key', granted],
    ['an empty key', { key: '', ...granted }],
    ['a wrong key', { key: 'f'.repeat(32), ...granted }],
    ['a key of the wrong type', { key: 0, ...granted }],
    ['no key, greet', { cmd: 'greet', args: { name: 'Ada' } }],
    ['no key, set_title', { cmd: 'window.set_title', args: { title: 'retitled' } }],
  ];
  assert.equal(await isMaximized(), false);
  for (const [name, message] of messages) {
    assert.deepEqual(
      await session.executeAsync(raw(JSON.stringify(message))),
      { error: KEY_REFUSED },
      name,
    );
  }
  await assertWindowStays();
  assert.equal(await isMaximized(), false, 'the window was not maximized');

  // The same operation through the bridge, which holds the key, does act:
  // the refusals above were not a dead operation.
  assert.deepEqual(await session.executeAsync(call('window.toggle_maximize', '{}')), { ok: null });
  await waitUntil(isMaximized, 5000, 'the window to maximize');
  assert.deepEqual(await session.executeAsync(call('window.toggle_maximize', '{}')), { ok: null });
  await waitUntil(async () => (await isMaximized()) === false, 5000, 'the window to unmaximize');
  await waitUntil(
    async () => (await windowGeometry(env, win)).width === 1100,
    5000,
    'the window size back',
  );
});

// ---- other pages in the main web view -------------------------------------

let shellScale;
test('the shell page reads the scale factor', async () => {
  const answer = await session.executeAsync(call('window.scale_factor', '{}'));
  assert.equal(typeof answer.ok, 'number', JSON.stringify(answer));
  assert.ok(answer.ok >= 1);
  shellScale = answer.ok;
});

async function open(url) {
  await session.navigate(url);
  await session.waitFor(`return location.href === ${JSON.stringify(url)} &&
    document.readyState === 'complete' && !!window.__deskshell`);
}

const remotePages = () => [
  { name: 'a page on 127.0.0.1', url: `${server.url}/page`, reads: true },
  { name: 'a page on localhost', url: `http://localhost:${server.port}/page`, reads: true },
  { name: 'a page on 127.0.0.2', url: `${otherServer.url}/page`, reads: false },
];

test('loopback development pages: reads as listed, never greet or window changes', async (t) => {
  for (const page of remotePages()) {
    await t.test(page.name, async () => {
      await open(page.url);
      const read = await session.executeAsync(call('window.scale_factor', '{}'));
      assert.deepEqual(
        read,
        page.reads ? { ok: shellScale } : { error: aclText('window.scale_factor') },
      );
      assert.deepEqual(await session.executeAsync(call('greet', '{ name: "Ada" }')), {
        error: aclText('greet'),
      });
      assert.deepEqual(await session.executeAsync(call('window.close', '{}')), {
        error: aclText('window.close'),
      });
      assert.deepEqual(
        await session.executeAsync(call('window.set_title', '{ title: "retitled" }')),
        { error: aclText('window.set_title') },
      );
      await assertWindowStays();
    });
  }
});

test('a frame of another origin reaches nothing', async () => {
  const top = `http://localhost:${server.port}/framer`;
  await open(top);
  const report = await session.waitFor('return window.__frameReport', 10000);
  assert.equal(report.origin, server.url, 'the frame is on 127.0.0.1, the top page on localhost');
  assert.equal(report.shell, false, 'the frame has no window.__deskshell');
  assert.equal(report.channel, true, 'the message handler itself is reachable from the frame');
  assert.deepEqual(report.calls, {
    read: { error: KEY_REFUSED },
    greet: { error: KEY_REFUSED },
    close: { error: KEY_REFUSED },
    guessedKey: { error: KEY_REFUSED },
    emptyKey: { error: KEY_REFUSED },
  });
  await assertWindowStays();
  // The top page of the same view, holding the key, is admitted for reads.
  assert.deepEqual(await session.executeAsync(call('window.is_maximized', '{}')), { ok: false });
  assert.deepEqual(await session.executeAsync(call('window.title', '{}')), { ok: TITLE });
});
