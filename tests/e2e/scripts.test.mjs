// The shell's document-start scripts and the link opener: present before the
// page's first script, again after navigation and reload, never in frames.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startEnvironment,
  startApp,
  openSession,
  httpServer,
  invokeScript,
  installUrlRecorder,
  waitUntil,
  sleep,
} from './harness.mjs';

const probe = `<script>
  const s = window.__deskshell;
  window.__seen = {
    shell: typeof s === 'object' && s.running === true,
    invoke: !!s && typeof s.invoke === 'function',
    metadata: (s && s.metadata) || null,
    core: !!s && typeof s.__listen === 'function',
    events: !!s && typeof s.event === 'object',
    print: String(window.print).includes('webview.print'),
  };
  window.__clicks = [];
  // Registered after the shell's listener, so it sees the shell's decision.
  window.addEventListener('click', (e) => { window.__clicks.push(e.defaultPrevented); e.preventDefault(); });
</script>`;

const page = `<!doctype html><html><head>${probe}</head><body>
  <a id="blank" href="https://example.invalid/x" target="_blank">x</a>
  <iframe id="frame" src="/frame"></iframe></body></html>`;
const frame = `<!doctype html><html><head>${probe}</head><body>
  <a id="blank" href="https://example.invalid/y" target="_blank">y</a></body></html>`;

let env, app, session, server, openedUrls;
before(async () => {
  env = await startEnvironment();
  app = await startApp(env, {
    prepareHome: (home) => {
      openedUrls = installUrlRecorder(home);
    },
  });
  session = await openSession(app);
  server = await httpServer({
    '/page': { body: page },
    '/other': { body: page },
    '/frame': { body: frame },
  });
});
after(async () => {
  await session?.close();
  await app?.stop();
  await env?.stop();
  await server?.close();
});

const expectedTop = {
  shell: true,
  invoke: true,
  core: true,
  events: true,
  print: true,
  metadata: {
    currentWindow: { label: 'main' },
    currentWebview: { label: 'main', windowLabel: 'main' },
  },
};

async function checkDocument() {
  await session.waitFor(
    'return document.readyState === "complete" && !!document.getElementById("frame").contentWindow.__seen',
  );
  assert.deepEqual(await session.execute('return window.__seen'), expectedTop);
  const inFrame = await session.execute(
    'return document.getElementById("frame").contentWindow.__seen',
  );
  assert.deepEqual(inFrame, {
    shell: false,
    invoke: false,
    metadata: null,
    core: false,
    events: false,
    print: false,
  });

  await session.execute('document.getElementById("blank").click()');
  assert.deepEqual(
    await session.execute('return window.__clicks'),
    [true],
    'the top document hands the link over',
  );
  await session.execute(
    'document.getElementById("frame").contentDocument.getElementById("blank").click()',
  );
  assert.deepEqual(
    await session.execute('return document.getElementById("frame").contentWindow.__clicks'),
    [false],
    'the frame is left alone',
  );
}

test('scripts run before the first page script, on every document of the top frame only', async () => {
  await session.navigate(server.url + '/page');
  await checkDocument();
  await session.navigate(server.url + '/other'); // a navigation
  await checkDocument();
  await session.execute('location.reload()');
  await session.waitFor('return window.__clicks && window.__clicks.length === 0');
  await checkDocument();
});

test("a remote page cannot call the program's own command", async () => {
  await session.navigate(server.url + '/page');
  assert.deepEqual(await session.executeAsync(invokeScript('greet', { name: 'Ada' })), {
    error: 'Command greet not allowed by ACL',
  });
});

// Link interception, observed through a spy on the page-side call.
const linkCases = [
  {
    name: '_blank https link',
    attrs: 'target="_blank" href="https://example.invalid/a"',
    click: {},
    handed: 'https://example.invalid/a',
  },
  {
    name: '_blank mailto link',
    attrs: 'target="_blank" href="mailto:ada@example.invalid"',
    click: {},
    handed: 'mailto:ada@example.invalid',
  },
  {
    name: '_blank tel link',
    attrs: 'target="_blank" href="tel:+123"',
    click: {},
    handed: 'tel:+123',
  },
  {
    name: 'plain link with Control',
    attrs: 'href="https://example.invalid/c"',
    click: { ctrlKey: true },
    handed: 'https://example.invalid/c',
  },
  {
    name: 'plain link with Shift',
    attrs: 'href="https://example.invalid/s"',
    click: { shiftKey: true },
    handed: 'https://example.invalid/s',
  },
  {
    name: '_blank link with Meta',
    attrs: 'target="_blank" href="https://example.invalid/m"',
    click: { metaKey: true },
    handed: null,
  },
  {
    name: '_blank link with Alt',
    attrs: 'target="_blank" href="https://example.invalid/m"',
    click: { altKey: true },
    handed: null,
  },
  { name: 'plain link', attrs: 'href="https://example.invalid/p"', click: {}, handed: null },
  {
    name: '_blank ftp link',
    attrs: 'target="_blank" href="ftp://example.invalid/f"',
    click: {},
    handed: null,
  },
  {
    name: 'middle button',
    attrs: 'target="_blank" href="https://example.invalid/b"',
    click: { button: 1 },
    handed: null,
  },
  {
    name: 'link cancelled by the page',
    attrs: 'target="_blank" href="https://example.invalid/k" onclick="event.preventDefault()"',
    click: {},
    handed: null,
  },
  {
    name: 'link in a shadow root',
    shadow: true,
    attrs: 'target="_blank" href="https://example.invalid/sh"',
    click: {},
    handed: 'https://example.invalid/sh',
  },
];

test('links for a new window are cancelled and handed to opener.open_url', async () => {
  // The earlier tests opened links from this web view, and a page may open
  // only a few at once, then one a second: let the budget refill first.
  await sleep(7000);
  await session.navigate(server.url + '/page');
  await session.waitFor('return document.readyState === "complete"');
  await session.execute(`
    window.__calls = [];
    const real = window.__deskshell.invoke;
    window.__deskshell.invoke = function (cmd, args) {
      const p = real(cmd, args);
      window.__calls.push({ cmd, args });
      p.then((v) => { window.__answer = { ok: v }; }, (e) => { window.__answer = { error: e.message }; });
      return p;
    };`);
  for (const c of linkCases) {
    const result = await session.execute(
      `
      const [c] = arguments;
      window.__calls = [];
      window.__clicks = [];
      const host = document.createElement('div');
      document.body.appendChild(host);
      const root = c.shadow ? host.attachShadow({ mode: 'open' }) : host;
      root.innerHTML = '<a ' + c.attrs + '><span>link</span></a>';
      root.querySelector('span').dispatchEvent(new MouseEvent('click', Object.assign({ bubbles: true, composed: true, cancelable: true }, c.click)));
      host.remove();
      return { calls: window.__calls, prevented: window.__clicks[0] };`,
      c,
    );
    if (c.handed) {
      assert.deepEqual(result.calls, [{ cmd: 'opener.open_url', args: { url: c.handed } }], c.name);
      assert.equal(result.prevented, true, c.name);
    } else {
      assert.deepEqual(result.calls, [], c.name);
    }
  }
  // Handed-over links open with the desktop's default handler, in order.
  const handed = linkCases.filter((c) => c.handed).map((c) => c.handed);
  const answer = await session.waitFor('return window.__answer');
  assert.ok('ok' in answer, JSON.stringify(answer));
  // (The earlier tests' clicks on #blank opened https://example.invalid/x.)
  const opened = () => openedUrls().filter((u) => u !== 'https://example.invalid/x');
  await waitUntil(() => opened().length >= handed.length, 10000, 'the default handler to run');
  assert.deepEqual(opened().sort(), [...handed].sort());
});
