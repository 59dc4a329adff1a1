// What pages that are not the application's own can no longer do, in the
// real program: freeze the window with pictures the shell need not decode,
// hand the desktop other text than the checked URL or a flood of links, read
// or crowd out resources across pages, and learn the user's directories.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { deflateSync } from 'node:zlib';
import {
  startEnvironment,
  startApp,
  openSession,
  invokeScript,
  installUrlRecorder,
  httpServer,
  waitUntil,
} from './harness.mjs';

const SHELL = 'zorva://localhost';
const plainPage = (title) =>
  `<!doctype html><html><head><title>${title}</title></head><body>${title}</body></html>`;

let env, app, session, server, openedUrls;
before(async () => {
  env = await startEnvironment();
  server = await httpServer({
    '/one': { body: plainPage('one') },
    '/two': { body: plainPage('two') },
  });
  app = await startApp(env, {
    prepareHome: (home) => {
      openedUrls = installUrlRecorder(home);
    },
  });
  session = await openSession(app);
  await session.waitFor(
    `return location.href.startsWith(${JSON.stringify(SHELL)}) && !!window.__deskshell`,
  );
});
after(async () => {
  await session?.close();
  await app?.stop();
  await server?.close();
  await env?.stop();
});

const call = (command, args) => session.executeAsync(invokeScript(command, args));
async function ok(command, args) {
  const answer = await call(command, args);
  assert.ok(!('error' in answer), `${command} failed: ${answer.error}`);
  return answer.ok;
}
async function refused(command, args) {
  const answer = await call(command, args);
  assert.ok('error' in answer, `${command} answered ${JSON.stringify(answer.ok)?.slice(0, 200)}`);
  return answer.error;
}
async function open(url) {
  await session.navigate(url);
  await session.waitFor(`return location.href.startsWith(${JSON.stringify(url)}) &&
    document.readyState === 'complete' && !!window.__deskshell`);
}

// A PNG chunk with its CRC.
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function chunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  let c = 0xffffffff;
  for (const b of body) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  const out = Buffer.alloc(body.length + 8);
  out.writeUInt32BE(data.length, 0);
  body.copy(out, 4);
  out.writeUInt32BE((c ^ 0xffffffff) >>> 0, body.length + 4);
  return out;
}
// A 2x1 RGBA PNG (red, half-transparent blue) carrying a compressed text
// chunk that inflates to 8 MB: only the pixel chunks reach the decoder.
function pngWithTextBomb() {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(2, 0);
  ihdr.writeUInt32BE(1, 4);
  ihdr[8] = 8;
  ihdr[9] = 6;
  const bomb = Buffer.concat([
    Buffer.from('Comment\0\0', 'latin1'),
    deflateSync(Buffer.alloc(8e6)),
  ]);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('zTXt', bomb),
    chunk('IDAT', deflateSync(Buffer.from([0, 255, 0, 0, 255, 0, 0, 255, 128]))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// About 2 KB of SVG whose blur filter took the old decoder minutes.
const svgBomb = Buffer.from(
  `<svg xmlns="http://www.w3.org/2000/svg" width="16000" height="16000"><filter id="f">` +
    `<feGaussianBlur stdDeviation="5000"/></filter>` +
    `<rect width="16000" height="16000" filter="url(#f)"/>`.repeat(20) +
    `</svg>`,
);

test('image bytes: only PNG and JPEG are decoded; SVG, GIF and the rest are refused at once', async () => {
  await open(`${server.url}/one`);
  const notAccepted =
    'image.from_bytes: cannot decode the image: not a PNG or JPEG picture (SVG, GIF and other formats are not accepted)';
  assert.equal(
    await refused('image.from_bytes', { bytes: svgBomb.toString('base64') }),
    notAccepted,
  );
  assert.equal(
    await refused('image.from_bytes', {
      bytes: Buffer.from('GIF89a\x01\0\x01\0').toString('base64'),
    }),
    'image.from_bytes: cannot decode the image: GIF pictures are not accepted, only PNG and JPEG',
  );
  // The window still answers at once: nothing was left decoding.
  assert.equal(typeof (await ok('window.scale_factor')), 'number');

  const rid = await ok('image.from_bytes', { bytes: pngWithTextBomb().toString('base64') });
  assert.deepEqual(await ok('image.size', { rid }), { width: 2, height: 1 });
  assert.equal(
    await ok('image.rgba', { rid }),
    Buffer.from([255, 0, 0, 255, 0, 0, 255, 128]).toString('base64'),
  );
  // A JPEG drawn by the page decodes with the JPEG decoder.
  const jpeg = await session.executeAsync(`const done = arguments[arguments.length - 1];
    const c = document.createElement('canvas'); c.width = 40; c.height = 30;
    c.getContext('2d').fillRect(0, 0, 40, 30);
    c.toBlob(async (b) => done([...new Uint8Array(await b.arrayBuffer())]), 'image/jpeg');`);
  const jid = await ok('image.from_bytes', { bytes: jpeg });
  assert.deepEqual(await ok('image.size', { rid: jid }), { width: 40, height: 30 });
  assert.match(
    await refused('image.from_bytes', {
      bytes: [0xff, 0xd8, 0xff, 0xc0, 0, 11, 8, 0x08, 0, 0x08, 0, 1, 1, 0x11, 0],
    }),
    /^image\.from_bytes: image is too large: 4194304 pixels, at most 262144 for an encoded picture$/,
  );
});

test('image files: the same formats only', async () => {
  await open(SHELL);
  const identifier = await ok('app.identifier');
  const dataDir = path.join(app.home, '.local/share', identifier);
  mkdirSync(dataDir, { recursive: true });
  writeFileSync(path.join(dataDir, 'bomb.svg'), svgBomb);
  writeFileSync(path.join(dataDir, 'bomb.png'), svgBomb);
  writeFileSync(path.join(dataDir, 'ok.png'), pngWithTextBomb());
  for (const name of ['bomb.svg', 'bomb.png'])
    assert.equal(
      await refused('image.from_path', { path: path.join(dataDir, name) }),
      'image.from_path: cannot decode the image: not a PNG or JPEG picture (SVG, GIF and other formats are not accepted)',
    );
  const rid = await ok('image.from_path', { path: path.join(dataDir, 'ok.png') });
  assert.deepEqual(await ok('image.size', { rid }), { width: 2, height: 1 });
});

test('opener: the desktop gets exactly the checked URL, and only a few a second', async () => {
  await open(`${server.url}/one`);
  const before = openedUrls().length;
  const launched = [
    ['HTTPS://Example.INVALID/a/../b?q=1', 'https://example.invalid/b?q=1'],
    [
      'mailto:ada@example.invalid?subject=Hi&attach=/etc/passwd&body=x',
      'mailto:ada@example.invalid?subject=Hi&body=x',
    ],
  ];
  for (const [url] of launched) assert.equal(await ok('opener.open_url', { url }), null);
  const refusals = [
    [
      'https://example.invalid/a\n--new-window',
      'URL refused: it holds whitespace or control characters',
    ],
    ['https://example.invalid/\ttab', 'URL refused: it holds whitespace or control characters'],
    ['https://example.invalid/a b', 'URL refused: it holds whitespace or control characters'],
    ['https:\\\\example.invalid\\x', 'URL refused: it holds a backslash'],
    ['https://ada:secret@example.invalid/', 'URL refused: it holds a user name or password'],
    ['file:///etc/passwd', 'URL not allowed by the opener scope: file:///etc/passwd'],
  ];
  for (const [url, error] of refusals)
    assert.equal(await refused('opener.open_url', { url }), error);
  await waitUntil(() => openedUrls().length - before >= launched.length, 15000, 'the handler');
  assert.deepEqual(
    openedUrls().slice(before),
    launched.map(([, sent]) => sent),
  );

  // A burst: the page may open a few at once, the rest are refused.
  const answers = await session.executeAsync(`const done = arguments[arguments.length - 1];
    Promise.all(Array.from({ length: 20 }, (_, i) =>
      window.__deskshell.invoke('opener.open_url', { url: 'https://example.invalid/burst/' + i })
        .then(() => 'ok', (e) => e.message))).then(done);`);
  const admitted = answers.filter((a) => a === 'ok').length;
  const limited = answers.filter((a) => a !== 'ok');
  assert.ok(limited.length >= 13, `only ${limited.length} of 20 refused`);
  for (const a of limited)
    assert.equal(
      a,
      'too many links opened: a page may open 6 at once and then one a second; try again later',
    );
  await waitUntil(
    () => openedUrls().length - before >= launched.length + admitted,
    15000,
    'the handler for the burst',
  );
  assert.equal(openedUrls().filter((u) => u.includes('/burst/')).length, admitted);
});

test('resources: a page cannot read what the previous page made, nor crowd out the next', async () => {
  await open(`${server.url}/one`);
  const rid = await ok('image.new', { rgba: [1, 2, 3, 4], width: 1, height: 1 });
  assert.deepEqual(await ok('image.size', { rid }), { width: 1, height: 1 });
  // The remote page fills its own budget.
  const filled = await session.executeAsync(`const done = arguments[arguments.length - 1];
    Promise.all(Array.from({ length: 300 }, () =>
      window.__deskshell.invoke('image.new', { rgba: [1, 2, 3, 4], width: 1, height: 1 })
        .then(() => 'ok', (e) => e.message))).then(done);`);
  assert.equal(filled.filter((a) => a === 'ok').length, 255, 'the budget of other pages is 256');
  assert.match(
    filled.find((a) => a !== 'ok'),
    /^image\.new: too many resources: this page holds 256, the limit is 256; release some with resources\.close$/,
  );

  await open(`${server.url}/two`);
  assert.equal(await refused('image.size', { rid }), `image.size: resource ${rid} not found`);
  // And the application's own page starts with its whole budget.
  await open(SHELL);
  assert.equal(await refused('image.size', { rid }), `image.size: resource ${rid} not found`);
  const made = await session.executeAsync(`const done = arguments[arguments.length - 1];
    Promise.all(Array.from({ length: 300 }, () =>
      window.__deskshell.invoke('image.new', { rgba: [1, 2, 3, 4], width: 1, height: 1 })
        .then(() => 'ok', (e) => e.message))).then(done);`);
  assert.deepEqual(
    made.filter((a) => a !== 'ok'),
    [],
  );
});

test("paths: other pages learn only the application's own directories", async () => {
  await open(SHELL);
  const identifier = await ok('app.identifier');
  assert.equal(await ok('path.resolve_directory', { directory: 'home' }), app.home);
  assert.equal(typeof (await ok('path.resolve', { paths: ['.'] })), 'string');

  await open(`${server.url}/one`);
  assert.equal(
    await ok('path.resolve_directory', { directory: 'appData' }),
    path.join(app.home, '.local/share', identifier),
  );
  assert.equal(
    await ok('path.resolve_directory', { directory: 'appConfig', path: 'a/../b' }),
    path.join(app.home, '.config', identifier, 'b'),
  );
  for (const directory of ['home', 'temp', 'runtime', 'documents', 'data'])
    assert.equal(
      await refused('path.resolve_directory', { directory }),
      `path.resolve_directory: \`${directory}\` is not available to this page; it may resolve only the application's own directories (appData, appCache, appConfig, appLog)`,
    );
  for (const paths of [['.'], ['a', '..'], []])
    assert.equal(
      await refused('path.resolve', { paths }),
      'path.resolve: this page may not resolve against the working directory; give an absolute path',
    );
  assert.equal(await ok('path.resolve', { paths: ['/srv', 'x', '../y'] }), '/srv/y');
});
