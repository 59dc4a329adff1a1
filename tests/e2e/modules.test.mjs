// The image, menu, tray and resource operations, called from the shell page
// of the real program (one start): pictures from pixels, PNG bytes and the
// application's own files; menus and their items; page-made tray icons seen
// by a StatusNotifierWatcher on the private session bus; and clear errors
// for released, bogus and malformed arguments.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, symlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateSync } from 'node:zlib';
import {
  startEnvironment,
  startApp,
  openSession,
  invokeScript,
  waitUntil,
  xdotool,
} from './harness.mjs';

const watcherScript = path.join(path.dirname(fileURLToPath(import.meta.url)), 'sni_watcher.py');
let env, app, session, watcher;

function startWatcher() {
  const child = spawn('/usr/bin/python3', [watcherScript, '--follow', '240'], {
    env: env.vars,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const lines = [];
  let out = '';
  child.stdout.on('data', (d) => {
    out += d;
    let i;
    while ((i = out.indexOf('\n')) >= 0) {
      lines.push(out.slice(0, i));
      out = out.slice(i + 1);
    }
  });
  return {
    lines,
    // The first line (after `from`) that satisfies `pred`, parsed.
    async find(pred, what) {
      return waitUntil(
        () => lines.map((l) => (l === 'ready' ? null : JSON.parse(l))).find((e) => e && pred(e)),
        10000,
        what,
      );
    },
    stop: () => child.kill(),
  };
}

before(async () => {
  env = await startEnvironment();
  watcher = startWatcher();
  await waitUntil(() => watcher.lines.includes('ready'), 10000, 'the watcher');
  app = await startApp(env);
  session = await openSession(app);
  await session.waitFor(
    'return location.href.startsWith("zorva://localhost") && !!window.__deskshell',
  );
});
after(async () => {
  watcher?.stop();
  await session?.close();
  await app?.stop();
  await env?.stop();
});

const call = (command, args) => session.executeAsync(invokeScript(command, args));
async function ok(command, args) {
  const answer = await call(command, args);
  assert.ok(!('error' in answer), `${command} failed: ${answer.error}`);
  return answer.ok;
}
async function fails(command, args, expected) {
  const answer = await call(command, args);
  assert.ok('error' in answer, `${command} answered ${JSON.stringify(answer.ok)?.slice(0, 200)}`);
  assert.match(answer.error, expected);
}

// A 3x2 PNG drawn by the page's canvas: base64 of the file and of its RGBA.
async function canvasPng() {
  return session.executeAsync(`const done = arguments[arguments.length - 1];
    const c = document.createElement('canvas'); c.width = 3; c.height = 2;
    const g = c.getContext('2d');
    const colours = ['#ff0000', '#00ff00', '#0000ff', '#ffffff', '#000000', '#8b5cf6'];
    colours.forEach((col, i) => { g.fillStyle = col; g.fillRect(i % 3, Math.floor(i / 3), 1, 1); });
    const rgba = g.getImageData(0, 0, 3, 2).data;
    c.toBlob(async (blob) => {
      const bytes = new Uint8Array(await blob.arrayBuffer());
      const b64 = (a) => btoa(String.fromCharCode(...a));
      done({ png: b64(bytes), rgba: b64(rgba) });
    }, 'image/png');`);
}

test('an image from RGBA pixels reads back its size and bytes', async () => {
  const pixels = Buffer.from([255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40]);
  const rid = await ok('image.new', { rgba: pixels.toString('base64'), width: 2, height: 2 });
  assert.equal(typeof rid, 'number');
  assert.deepEqual(await ok('image.size', { rid }), { width: 2, height: 2 });
  assert.equal(await ok('image.rgba', { rid }), pixels.toString('base64'));
  // The same pixels as a plain byte array.
  const again = await ok('image.new', { rgba: [...pixels], width: 1, height: 4 });
  assert.deepEqual(await ok('image.size', { rid: again }), { width: 1, height: 4 });
});

test('an image from PNG bytes sent as an ArrayBuffer decodes to the same pixels', async () => {
  const { png, rgba } = await canvasPng();
  const answer = await session.executeAsync(`const done = arguments[arguments.length - 1];
    const bytes = Uint8Array.from(atob(${JSON.stringify(png)}), (c) => c.charCodeAt(0));
    window.__deskshell.invoke('image.from_bytes', bytes.buffer)
      .then((v) => done({ ok: v }), (e) => done({ error: String(e.message) }));`);
  assert.ok(answer.ok, answer.error);
  assert.deepEqual(await ok('image.size', { rid: answer.ok }), { width: 3, height: 2 });
  assert.equal(await ok('image.rgba', { rid: answer.ok }), rgba);
  await fails(
    'image.from_bytes',
    { bytes: Buffer.from('not a picture').toString('base64') },
    /^image\.from_bytes: cannot decode the image/,
  );
});

// A PNG whose header claims width x height, with one row of real data: a
// decoder that trusted the header would allocate the whole picture.
function claimedPng(width, height) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), body.length + 4);
    return out;
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;
  ihdr[9] = 6; // 8-bit RGBA
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(Buffer.alloc(1 + width * 4))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

test('a PNG claiming a huge size is refused before its pixels are allocated', async () => {
  await fails(
    'image.from_bytes',
    { bytes: claimedPng(20000, 20000).toString('base64') },
    /^image\.from_bytes: image is too large: 20000x20000/,
  );
  await fails(
    'image.from_bytes',
    { bytes: claimedPng(16384, 16384).toString('base64') },
    /^image\.from_bytes: image is too large: 268435456 pixels/,
  );
});

test("image.from_path reads only the application's own files", async () => {
  const identifier = await ok('app.identifier');
  const dataDir = path.join(app.home, '.local/share', identifier);
  mkdirSync(dataDir, { recursive: true });
  const { png } = await canvasPng();
  writeFileSync(path.join(dataDir, 'icon.png'), Buffer.from(png, 'base64'));
  symlinkSync('/etc/passwd', path.join(dataDir, 'escape.png'));
  writeFileSync(path.join(app.home, 'outside.png'), Buffer.from(png, 'base64'));

  const rid = await ok('image.from_path', { path: path.join(dataDir, 'icon.png') });
  assert.deepEqual(await ok('image.size', { rid }), { width: 3, height: 2 });
  const refused =
    /^image\.from_path: only files inside the application's data, cache and config directories may be read$/;
  for (const p of [
    '/etc/passwd',
    path.join(app.home, 'outside.png'),
    path.join(dataDir, 'escape.png'),
    path.join(dataDir, '../../../outside.png'),
    path.join(app.home, '.local/share', identifier + '-other', 'x.png'),
  ]) {
    await fails('image.from_path', { path: p }, refused);
  }
  await fails(
    'image.from_path',
    { path: 'icon.png' },
    /^image\.from_path: `path` must be an absolute path$/,
  );
  await fails('image.from_path', { path: 7 }, /^image\.from_path: `path` must be a string$/);
});

test('bad image input gets clear errors', async () => {
  const cases = [
    [{ rgba: 'AAAA', width: 1e6, height: 1 }, /^image\.new: image is too large: 1000000x1/],
    [
      { rgba: 'AAAA', width: 16384, height: 16384 },
      /^image\.new: image is too large: 268435456 pixels/,
    ],
    [
      { rgba: 'AAAA', width: 2, height: 1 },
      /^image\.new: `rgba` holds 3 bytes, but 2x1 RGBA needs 8$/,
    ],
    [{ rgba: 'AAAA', width: 'one', height: 1 }, /^image\.new: `width` must be a whole number$/],
    [
      { rgba: { a: 1 }, width: 1, height: 1 },
      /^image\.new: `rgba` bytes must be base64 text or an array/,
    ],
    [[1, 2], /^image\.new: arguments must be a JSON object$/],
  ];
  for (const [args, expected] of cases) await fails('image.new', args, expected);
  await fails('image.size', { rid: 'x' }, /^image\.size: `rid` must be a resource id/);
});

test('menus and items: text, enabled and checked round trips; released ids fail clearly', async () => {
  const open = await ok('menu.new', {
    kind: 'normal',
    id: 'open',
    text: '&Open',
    accelerator: 'CmdOrCtrl+O',
  });
  const wrap = await ok('menu.new', {
    kind: 'check',
    id: 'wrap',
    text: 'Word Wrap',
    checked: true,
  });
  const sep = await ok('menu.new', { kind: 'separator' });
  const copy = await ok('menu.new', { kind: 'predefined', predefined: 'copy' });
  const sub = await ok('menu.new', {
    kind: 'submenu',
    id: 'file',
    text: 'File',
    items: [open.rid, sep.rid, wrap.rid],
  });
  const menu = await ok('menu.new', { kind: 'menu', items: [sub.rid] });
  assert.deepEqual([open.id, wrap.id, sub.kind, menu.kind], ['open', 'wrap', 'submenu', 'menu']);
  await ok('menu.append', { rid: sub.rid, items: copy.rid });

  assert.deepEqual(
    (await ok('menu.items', { rid: sub.rid })).map((i) => [i.id, i.kind]),
    [
      ['open', 'menu item'],
      [sep.id, 'separator'],
      ['wrap', 'check menu item'],
      [copy.id, 'predefined menu item'],
    ],
  );
  assert.equal((await ok('menu.get', { rid: menu.rid, id: 'wrap' })).rid, wrap.rid);
  assert.equal(await ok('menu.get', { rid: menu.rid, id: 'nothing' }), null);

  assert.equal(await ok('menu.text', { rid: open.rid }), '&Open');
  await ok('menu.set_text', { rid: open.rid, text: 'Open Folder…' });
  assert.equal(await ok('menu.text', { rid: open.rid }), 'Open Folder…');
  for (const value of [false, true]) {
    await ok('menu.set_enabled', { rid: open.rid, enabled: value });
    assert.equal(await ok('menu.is_enabled', { rid: open.rid }), value);
    await ok('menu.set_checked', { rid: wrap.rid, checked: value });
    assert.equal(await ok('menu.is_checked', { rid: wrap.rid }), value);
  }
  await ok('menu.set_accelerator', { rid: open.rid, accelerator: 'Cmd+Shift+O' });
  const icon = await ok('image.new', { rgba: [1, 2, 3, 255], width: 1, height: 1 });
  await ok('menu.set_icon', { rid: open.rid, icon });
  await ok('menu.set_as_app_menu', { rid: menu.rid });
  await ok('menu.set_as_window_menu', { rid: menu.rid });
  await ok('menu.set_as_help_menu', { rid: sub.rid });
  const def = await ok('menu.create_default');
  assert.deepEqual(
    (await ok('menu.items', { rid: def.rid })).map((i) => i.kind),
    Array(6).fill('submenu'),
  );

  await ok('menu.remove', { rid: sub.rid, item: sep.rid });
  const removed = await ok('menu.remove_at', { rid: sub.rid, position: 0 });
  assert.equal(removed.id, 'open');
  assert.equal((await ok('menu.items', { rid: sub.rid })).length, 2);

  await ok('resources.close', { rid: wrap.rid });
  await fails(
    'menu.is_checked',
    { rid: wrap.rid },
    new RegExp(`^menu\\.is_checked: resource ${wrap.rid} not found$`),
  );
  await fails(
    'resources.close',
    { rid: wrap.rid },
    new RegExp(`^resources\\.close: resource ${wrap.rid} not found$`),
  );
  // The menu still holds the item: listing hands the page a fresh id for it.
  const again = (await ok('menu.items', { rid: sub.rid })).find((i) => i.id === 'wrap');
  assert.notEqual(again.rid, wrap.rid);
  assert.equal(await ok('menu.is_checked', { rid: again.rid }), true);

  const cases = [
    [
      'menu.set_checked',
      { rid: open.rid, checked: true },
      /is a menu item, not a check menu item$/,
    ],
    ['menu.set_text', { rid: open.rid, text: 5 }, /^menu\.set_text: `text` must be a string$/],
    [
      'menu.append',
      { rid: sub.rid, items: [menu.rid] },
      /^menu\.append: a menu cannot go inside another menu/,
    ],
    [
      'menu.append',
      { rid: sub.rid, items: [sub.rid] },
      /^menu\.append: a submenu cannot contain itself$/,
    ],
    [
      'menu.append',
      { rid: open.rid, items: [copy.rid] },
      /^menu\.append: resource \d+ is a menu item, not a menu or submenu$/,
    ],
    [
      'menu.insert',
      { rid: sub.rid, items: [open.rid], position: 99 },
      /^menu\.insert: position 99 is past the end/,
    ],
    ['menu.set_accelerator', { rid: open.rid, accelerator: 'Cmd+Banana' }, /unknown key "Banana"/],
    ['menu.text', { rid: icon }, /^menu\.text: resource \d+ is an image, not a menu item$/],
    ['image.size', { rid: open.rid }, /^image\.size: resource \d+ is a menu item, not an image$/],
    ['menu.new', { kind: 'radio' }, /^menu\.new: `kind` must be one of/],
  ];
  for (const [command, args, expected] of cases) await fails(command, args, expected);
});

test('a popup menu reports the activated item to the page', async () => {
  const item = await ok('menu.new', { kind: 'normal', id: 'say-hello', text: 'Say hello' });
  const menu = await ok('menu.new', { kind: 'menu', items: [item.rid] });
  await session.executeAsync(`const done = arguments[arguments.length - 1];
    window.__e2eMenuEvents = [];
    window.__deskshell.event.listen('menu-event', (e) => window.__e2eMenuEvents.push(e)).then(() => done(true));`);
  await ok('menu.popup', { rid: menu.rid });
  await waitUntil(
    async () => {
      await xdotool(env, 'key', 'Down', 'Return');
      const events = await session.execute('return JSON.stringify(window.__e2eMenuEvents)');
      return events.includes('say-hello');
    },
    10000,
    'the menu event',
  );
  const events = JSON.parse(await session.execute('return JSON.stringify(window.__e2eMenuEvents)'));
  assert.ok(
    events.some((e) => JSON.stringify(e).includes('"id":"say-hello"')),
    JSON.stringify(events),
  );
});

test('tray.new shows up on the watcher; set_tooltip changes it; remove_by_id takes it away', async () => {
  const tray = await ok('tray.new', { id: 'e2e-tray', tooltip: 'First words', title: 'Z' });
  assert.equal(tray.id, 'e2e-tray');
  const registered = await watcher.find(
    (e) => e.event === 'registered' && e.id === 'e2e-tray',
    'the new item',
  );
  assert.match(registered.service, /^org\.kde\.StatusNotifierItem-\d+-\d+$/);
  assert.equal(registered.tooltip, 'First words');
  assert.equal(registered.title, 'Z');
  assert.equal(registered.status, 'Active');
  // The configured tray is still there on its own name.
  await watcher.find((e) => e.event === 'registered' && e.id === 'main', 'the configured item');

  await ok('tray.set_tooltip', { rid: tray.rid, tooltip: 'Second words' });
  await watcher.find(
    (e) => e.event === 'changed' && e.id === 'e2e-tray' && e.tooltip === 'Second words',
    'the new tooltip',
  );
  const icon = await ok('image.new', {
    rgba: Buffer.alloc(16 * 16 * 4, 200).toString('base64'),
    width: 16,
    height: 16,
  });
  await ok('tray.set_icon', { rid: tray.rid, icon });
  await watcher.find(
    (e) =>
      e.event === 'changed' &&
      e.id === 'e2e-tray' &&
      e.pixmaps.some(([w, h, n]) => w === 16 && h === 16 && n === 1024),
    'the new icon',
  );
  await ok('tray.set_visible', { rid: tray.rid, visible: false });
  await watcher.find(
    (e) => e.event === 'changed' && e.id === 'e2e-tray' && e.status === 'Passive',
    'the passive status',
  );
  await ok('tray.set_icon_as_template', { rid: tray.rid, asTemplate: true });
  await ok('tray.set_temp_dir_path', { rid: tray.rid, path: '/tmp' });

  assert.equal((await ok('tray.get_by_id', { id: 'e2e-tray' })).id, 'e2e-tray');
  assert.equal(
    await ok('tray.get_by_id', { id: 'main' }),
    null,
    "the configured tray is not the page's",
  );
  await fails('tray.new', { id: 'e2e-tray' }, /^tray\.new: `id` is taken/);
  await fails('tray.new', { id: 'main' }, /^tray\.new: `id` is taken/);

  await ok('tray.remove_by_id', { id: 'e2e-tray' });
  await watcher.find(
    (e) => e.event === 'gone' && e.service === registered.service,
    'the item leaving the bus',
  );
  await fails(
    'tray.set_title',
    { rid: tray.rid, title: 'x' },
    /^tray\.set_title: the tray icon was removed$/,
  );
  await fails(
    'tray.remove_by_id',
    { id: 'e2e-tray' },
    /^tray\.remove_by_id: no tray icon with id e2e-tray$/,
  );
});

test('bogus and foreign resource ids get clear errors and change nothing', async () => {
  const rid = await ok('image.new', { rgba: [9, 9, 9, 9], width: 1, height: 1 });
  for (const bogus of [rid + 100000, 0, -1, 1.5, 2 ** 60]) {
    const answer = await call('image.size', { rid: bogus });
    assert.match(
      answer.error,
      /^image\.size: (resource \d+ not found|`rid` must be a resource id)/,
    );
  }
  await fails(
    'resources.close',
    { rid: rid + 100000 },
    /^resources\.close: resource \d+ not found$/,
  );
  await fails('resources.close', {}, /^resources\.close: `rid` is missing/);
  assert.deepEqual(
    await ok('image.size', { rid }),
    { width: 1, height: 1 },
    'the good id still works',
  );
  assert.equal(app.stderr().includes('CRITICAL'), false, app.stderr());
});
