// The shipped program as a user gets it: the Debian package unpacked with
// dpkg-deb -x into ZORVA_PACKAGE_ROOT (tests/package/check-package does that),
// started with its desktop entry's Exec line on a private X display, session
// bus and window manager. The release build has no WebDriver, so everything
// here is observed from outside: X window properties, the page's text through
// select-all and the clipboard, the exit status.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFile } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  startEnvironment,
  findWindow,
  windowGeometry,
  xprop,
  xdotool,
  waitUntil,
} from '../e2e/harness.mjs';

const root = process.env.ZORVA_PACKAGE_ROOT;
const APP_ID = process.env.ZORVA_APP_ID || 'dev.zorva.desktop';
if (!root) throw new Error('ZORVA_PACKAGE_ROOT (the unpacked package) is not set');

// The [Desktop Entry] group of an installed desktop file as a key → value map.
function desktopEntry(file) {
  const entry = {};
  let inGroup = false;
  for (const line of readFileSync(file, 'utf8').split('\n')) {
    if (line.startsWith('[')) inGroup = line === '[Desktop Entry]';
    else if (inGroup && /^[A-Za-z0-9-]+=/.test(line)) {
      const at = line.indexOf('=');
      entry[line.slice(0, at)] = line.slice(at + 1);
    }
  }
  return entry;
}

// Exec's arguments with the field codes (%f, %U, …) a launcher would expand
// to nothing here; our entries use no quoting.
const execArgs = (exec) =>
  exec
    .split(' ')
    .filter(Boolean)
    .filter((a) => !/^%[a-zA-Z]$/.test(a));

const clipboardText = (env) =>
  new Promise((resolve) => {
    execFile(
      'xclip',
      ['-o', '-selection', 'clipboard'],
      { env: env.vars, timeout: 10000 },
      (err, stdout) => resolve(err ? '' : stdout),
    );
  });

const entryFile = path.join(root, 'usr/share/applications', `${APP_ID}.desktop`);
let env, app, home, win, entry;

before(async () => {
  entry = desktopEntry(entryFile);
  env = await startEnvironment();
  home = mkdtempSync(path.join(os.tmpdir(), 'zorva-package-home-'));
  const [program, ...args] = execArgs(entry.Exec);
  // A launcher looks the program up in PATH: the unpacked /usr/bin first.
  assert.ok(
    existsSync(path.join(root, 'usr/bin', program)),
    `Exec names ${program}, which the package installs into /usr/bin`,
  );
  const child = spawn(program, args, {
    env: {
      ...env.vars,
      PATH: `${path.join(root, 'usr/bin')}:${process.env.PATH}`,
      XDG_DATA_DIRS: `${path.join(root, 'usr/share')}:/usr/share`,
      HOME: home,
      XDG_DATA_HOME: path.join(home, '.local/share'),
      XDG_CACHE_HOME: path.join(home, '.cache'),
      XDG_CONFIG_HOME: path.join(home, '.config'),
      NO_AT_BRIDGE: '1',
    },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => {
    stderr += d;
  });
  const exited = new Promise((resolve) =>
    child.on('exit', (code, signal) => resolve({ code, signal })),
  );
  app = { child, exited, stderr: () => stderr };
  win = await findWindow(env, entry.Name);
});

after(async () => {
  if (app && app.child.exitCode === null && app.child.signalCode === null) {
    app.child.kill('SIGKILL');
    await app.exited;
  }
  await env?.stop();
  try {
    if (home) rmSync(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  } catch {
    /* the engine's helper processes may still write their caches */
  }
});

test("the desktop entry's window: title, size, icon and one identity", async () => {
  // findWindow matched the entry's Name as the window title.
  assert.equal(entry.Name, 'Zorva Code');
  const pid = await xprop(env, win, '_NET_WM_PID');
  assert.match(pid, new RegExp(`= ${app.child.pid}$`, 'm'), 'the unpacked program owns it');
  const g = await windowGeometry(env, win);
  assert.deepEqual([g.width, g.height], [1100, 700]);
  assert.match(await xprop(env, win, '_NET_WM_ICON'), /Icon \(32 x 32\)/);
  // Docks match the window to the entry by its class: both parts, the
  // entry's StartupWMClass, its Icon and its file name are the one app id.
  const wmClass = await xprop(env, win, 'WM_CLASS');
  assert.match(wmClass, /= "([^"]+)", "([^"]+)"/);
  const [, instance, klass] = /= "([^"]+)", "([^"]+)"/.exec(wmClass);
  assert.deepEqual([instance, klass, entry.StartupWMClass, entry.Icon], Array(4).fill(APP_ID));
  assert.ok(
    existsSync(path.join(root, `usr/share/icons/hicolor/48x48/apps/${entry.Icon}.png`)),
    'the entry names an icon the package installs',
  );
});

test('shows the shell page from the bundle with the greeting offline', async () => {
  // Select the whole page and copy it: the page's own text comes back,
  // including the status line once the greeting has failed for want of a
  // network. The greeting may still be loading at first, so select again.
  const text = await waitUntil(
    async () => {
      await xdotool(env, 'windowactivate', '--sync', win);
      await xdotool(env, 'key', '--clearmodifiers', 'ctrl+a');
      await xdotool(env, 'key', '--clearmodifiers', 'ctrl+c');
      const copied = await clipboardText(env);
      return /Greeting: Offline: \S/.test(copied) && copied;
    },
    90000,
    'the greeting offline status in the page text',
  ).catch((e) => {
    throw new Error(`${e.message}\nprogram stderr:\n${app.stderr()}`);
  });
  assert.match(text, /Workspace/);
  assert.match(text, /Editor area\. Open a folder in a future build/);
});

test('Ctrl+Q ends the program with status 0', async () => {
  await xdotool(env, 'windowactivate', '--sync', win);
  await xdotool(env, 'key', '--clearmodifiers', 'ctrl+q');
  const end = await Promise.race([
    app.exited,
    new Promise((_, reject) =>
      setTimeout(() => reject(new Error('still running 30 s after Ctrl+Q')), 30000),
    ),
  ]);
  assert.deepEqual(end, { code: 0, signal: null }, app.stderr());
});
