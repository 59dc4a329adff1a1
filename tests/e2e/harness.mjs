// End-to-end harness: runs the real program on a private X display (Xvfb +
// openbox) and a private D-Bus session bus, and drives it with
// WebKitWebDriver over the W3C WebDriver protocol (a minimal client over
// fetch). Node only, no extra packages.
//
// API (every function is async unless noted):
//
//   const env = await startEnvironment({ backend, blackRoot, compositor, protocolLog })
//       backend 'x11' (default: BACKEND): Xvfb (-screen 0 1920x1080x24,
//       black root with blackRoot), a session bus (dbus-daemon) and openbox,
//       plus a compositing manager that shadows windows (xcompmgr -c) with
//       compositor.
//       env.display (":N"), env.dbusAddress, env.vars (an env object with
//       DISPLAY and DBUS_SESSION_BUS_ADDRESS), await env.stop().
//       backend 'wayland': a headless Weston (1920x1080, no input devices)
//       with a private XDG_RUNTIME_DIR instead; env.vars carries
//       WAYLAND_DISPLAY and no DISPLAY, so GDK picks Wayland by itself.
//       protocolLog: Weston also logs every protocol request;
//       env.compositorLog() returns its log so far.
//   BACKEND: 'x11', or 'wayland' when ZORVA_E2E_BACKEND says so (the
//       e2e.wayland.* tests); x11Only: test options that skip a case needing
//       X11 tools (xdotool, xwininfo, xprop, import) on Wayland.
//   const app = await startApp(env, { env: {...}, automation: true, args: [] })
//       Starts the program (ZORVA_APP or the default build path) with a fresh
//       HOME/XDG directories and WEBKIT_INSPECTOR_SERVER=127.0.0.1:P.
//       app.pid, app.stderr() (text so far), app.exited (promise of
//       {code, signal}), await app.waitForExit(ms), await app.stop(),
//       app.home (its private HOME). options.prepareHome(home) (sync) runs
//       before the start, e.g. to install desktop files.
//   installUrlRecorder(home) (sync) makes a recorder the desktop's default
//       handler of http, https, mailto and tel URLs; returns a function that
//       lists the URLs it was started with.
//   const session = await openSession(app)
//       WebKitWebDriver --target=127.0.0.1:P; session.execute(fnOrSource,
//       ...args) runs a sync script, session.executeAsync(source, ...args) an
//       async one (last argument is the callback), session.navigate(url),
//       session.screenshot() (PNG Buffer), session.waitFor(fnSource, ms),
//       session.findElement(css) (WebDriver element id; throws when none
//       matches), session.click(css) (a WebDriver element click: scrolled
//       into view, hit-tested, real pointer events), session.type(css, text)
//       types into it (trusted key events; WebDriver key codes such as
//       Key.ENTER allowed), await session.close().
//   const server = await httpServer(routes, { host })      (loopback only)
//       routes: { "/path": {type, body} | (req, res) => void }. server.url
//       ("http://HOST:PORT"), server.port, await server.close(). host is
//       "127.0.0.1" by default; any other 127.x.y.z address (all of 127/8 is
//       the loopback interface) serves a second loopback origin.
//   X helpers (env first): findWindow(env, title), windowGeometry(env, id)
//       -> {x, y, width, height}, xprop(env, id, prop), xdotool(env, ...args),
//       screenshotRoot(env) (PNG Buffer).
//   await waitUntil(fn, ms, what) polls fn() until truthy.
//   Key: WebDriver key codes (Key.ENTER, ...) for session.type.
//   invokeScript(command, args) (sync) -> async-script source that calls
//       window.__deskshell.invoke and reports {ok: value} or {error: message}.

import { spawn, execFile } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const APP_PATH =
  process.env.ZORVA_APP ||
  path.resolve(here, '../../build/default/desktop/host/zorva-code-desktop');

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// WebDriver key codes for session.type.
export const Key = { ENTER: '\uE007', BACKSPACE: '\uE003', SPACE: '\uE00D' };

export async function waitUntil(fn, ms = 10000, what = 'condition') {
  const end = Date.now() + ms;
  let last;
  while (Date.now() < end) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    await sleep(100);
  }
  throw new Error(
    `timed out waiting for ${what}${last instanceof Error ? ': ' + last.message : ''}`,
  );
}

function run(cmd, args, env, { allowFail = false, encoding = 'utf8', timeout = 30000 } = {}) {
  return new Promise((resolve, reject) => {
    execFile(cmd, args, { env, encoding, maxBuffer: 64 << 20, timeout }, (err, stdout, stderr) => {
      if (err && !allowFail)
        reject(new Error(`${cmd} ${args.join(' ')}: ${err.message} ${stderr}`));
      else resolve(stdout);
    });
  });
}

export async function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on('error', reject);
  });
}

async function portOpen(port) {
  return new Promise((resolve) => {
    const sock = net.connect(port, '127.0.0.1');
    sock.on('connect', () => {
      sock.destroy();
      resolve(true);
    });
    sock.on('error', () => resolve(false));
  });
}

// Children we started, ended by pid (never by name) on exit.
const children = new Set();
function track(child) {
  children.add(child);
  child.on('exit', () => children.delete(child));
  return child;
}
process.on('exit', () => {
  for (const c of children) {
    try {
      c.kill('SIGKILL');
    } catch {
      /* gone */
    }
  }
});

function stopChild(child, ms = 3000) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(() => {
      try {
        child.kill('SIGKILL');
      } catch {
        /* gone */
      }
    }, ms);
    child.once('exit', () => {
      clearTimeout(timer);
      resolve();
    });
    child.kill('SIGTERM');
  });
}

export const BACKEND = process.env.ZORVA_E2E_BACKEND === 'wayland' ? 'wayland' : 'x11';
export const x11Only =
  BACKEND === 'x11' ? {} : { skip: 'needs X11 tools (xdotool, xwininfo, xprop): X11 only' };

async function startDbus(started) {
  const dbus = track(
    spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
      stdio: ['ignore', 'pipe', 'ignore'],
    }),
  );
  started.push(dbus);
  return new Promise((resolve, reject) => {
    let text = '';
    dbus.stdout.on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(text.split('\n')[0].trim());
    });
    dbus.on('exit', (code) => reject(new Error('dbus-daemon exited with ' + code)));
  });
}

// A headless Weston on a socket of its own in a private runtime directory.
async function startWayland({ protocolLog = false } = {}) {
  const started = [];
  const runtimeDir = mkdtempSync(path.join(os.tmpdir(), 'zorva-e2e-xdg-'));
  const stopAll = async () => {
    for (const child of started.reverse()) await stopChild(child);
    rmSync(runtimeDir, { recursive: true, force: true });
  };
  try {
    const dbusAddress = await startDbus(started);
    const socket = 'wayland-zorva';
    const log = path.join(runtimeDir, 'weston.log');
    const vars = {
      ...process.env,
      XDG_RUNTIME_DIR: runtimeDir,
      WAYLAND_DISPLAY: socket,
      DBUS_SESSION_BUS_ADDRESS: dbusAddress,
    };
    delete vars.DISPLAY;
    delete vars.GDK_BACKEND;
    const weston = track(
      spawn(
        'weston',
        [
          '--backend=headless-backend.so',
          `--socket=${socket}`,
          '--width=1920',
          '--height=1080',
          '--idle-time=0',
          '--no-config',
          `--log=${log}`,
          ...(protocolLog ? ['--logger-scopes=log,proto'] : []),
        ],
        { env: vars, stdio: 'ignore' },
      ),
    );
    started.push(weston);
    const exited = new Promise((resolve) => weston.on('exit', resolve));
    await Promise.race([
      waitUntil(
        () => readFileSync(log, 'utf8').includes('launching') && socketExists(runtimeDir, socket),
        30000,
        'Weston',
      ),
      exited.then((code) => {
        throw new Error('weston exited with ' + code);
      }),
    ]);
    return {
      backend: 'wayland',
      dbusAddress,
      vars,
      runtimeDir,
      compositorLog: () => readFileSync(log, 'utf8'),
      stop: stopAll,
    };
  } catch (e) {
    await stopAll();
    throw e;
  }
}

function socketExists(dir, name) {
  try {
    return readdirSync(dir).includes(name);
  } catch {
    return false;
  }
}

// openbox, retried: on a loaded machine it has, rarely, never claimed the
// screen, and one lost start should not fail a whole test file. What it wrote
// to stderr goes into the error so that a real fault still says what it is.
async function startWindowManager(vars, started, attempts = 3) {
  const said = [];
  for (let attempt = 1; attempt <= attempts; attempt++) {
    const wm = track(spawn('openbox', [], { env: vars, stdio: ['ignore', 'ignore', 'pipe'] }));
    started.push(wm);
    let stderr = '';
    wm.stderr.on('data', (d) => (stderr += d));
    let exit = null;
    wm.on('exit', (code, signal) => (exit = signal || `code ${code}`));
    const claimed = await waitUntil(
      async () =>
        exit !== null ||
        (
          await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], vars, {
            allowFail: true,
            timeout: 5000,
          })
        ).includes('window id'),
      15000,
      'openbox',
    ).catch(() => false);
    if (claimed && exit === null) return wm;
    await stopChild(wm);
    said.push(
      `attempt ${attempt}: ${exit !== null ? 'exited with ' + exit : 'no window manager after 15 s'}` +
        (stderr.trim() ? `, stderr: ${stderr.trim()}` : ''),
    );
  }
  throw new Error(`openbox did not start: ${said.join('; ')}`);
}

export async function startEnvironment(options = {}) {
  const { backend = BACKEND, blackRoot = false, compositor = false } = options;
  if (backend === 'wayland') return startWayland(options);
  // Children started so far; a failed start stops them, or their pipes would
  // keep this process (and its test run) alive until the ctest timeout.
  const started = [];
  const stopAll = async () => {
    for (const child of started.reverse()) await stopChild(child);
  };
  try {
    const xvfb = track(
      spawn(
        'Xvfb',
        [
          '-displayfd',
          '3',
          '-screen',
          '0',
          '1920x1080x24',
          '-nolisten',
          'tcp',
          ...(blackRoot ? ['-br'] : []),
        ],
        { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] },
      ),
    );
    started.push(xvfb);
    const display = await new Promise((resolve, reject) => {
      let text = '';
      xvfb.stdio[3].on('data', (d) => {
        text += d;
        if (text.includes('\n')) resolve(':' + text.trim());
      });
      xvfb.on('exit', (code) => reject(new Error('Xvfb exited with ' + code)));
    });

    const dbusAddress = await startDbus(started);

    const vars = { ...process.env, DISPLAY: display, DBUS_SESSION_BUS_ADDRESS: dbusAddress };
    delete vars.WAYLAND_DISPLAY;
    await startWindowManager(vars, started);
    if (compositor) {
      const xcompmgr = track(spawn('xcompmgr', ['-c'], { env: vars, stdio: 'ignore' }));
      started.push(xcompmgr);
      // Its selection window, named before it takes the compositing selection.
      await waitUntil(
        async () =>
          (await run('xdotool', ['search', '--name', '^xcompmgr$'], vars, { allowFail: true }))
            .trim()
            .split('\n')
            .filter(Boolean).length > 0,
        30000,
        'xcompmgr',
      );
    }

    return { backend: 'x11', display, dbusAddress, vars, stop: stopAll };
  } catch (e) {
    await stopAll();
    throw e;
  }
}

export function installUrlRecorder(home) {
  const log = path.join(home, 'opened-urls');
  const script = path.join(home, 'record-url');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`, { mode: 0o755 });
  const schemes = ['http', 'https', 'mailto', 'tel'].map((s) => `x-scheme-handler/${s}`);
  const apps = path.join(home, '.local/share/applications');
  mkdirSync(apps, { recursive: true });
  writeFileSync(
    path.join(apps, 'zorva-url-recorder.desktop'),
    `[Desktop Entry]\nType=Application\nName=URL recorder\nExec=${script} %u\nMimeType=${schemes.join(';')};\n`,
  );
  mkdirSync(path.join(home, '.config'), { recursive: true });
  writeFileSync(
    path.join(home, '.config/mimeapps.list'),
    `[Default Applications]\n${schemes.map((s) => `${s}=zorva-url-recorder.desktop`).join('\n')}\n`,
  );
  return () => {
    try {
      return readFileSync(log, 'utf8').split('\n').filter(Boolean);
    } catch {
      return [];
    }
  };
}

export async function startApp(env, options = {}) {
  const { automation = true, args = [] } = options;
  const home = mkdtempSync(path.join(os.tmpdir(), 'zorva-e2e-home-'));
  if (options.prepareHome) options.prepareHome(home);
  const inspectorPort = await freePort();
  const appEnv = {
    ...env.vars,
    HOME: home,
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_CONFIG_HOME: path.join(home, '.config'),
    WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}`,
    NO_AT_BRIDGE: '1',
    ...(options.env || {}),
  };
  const child = track(
    spawn(APP_PATH, automation ? ['--automation', ...args] : args, {
      env: appEnv,
      stdio: ['ignore', 'pipe', 'pipe'],
    }),
  );
  let stderr = '';
  let stdout = '';
  child.stderr.on('data', (d) => {
    stderr += d;
  });
  child.stdout.on('data', (d) => {
    stdout += d;
  });
  const exited = new Promise((resolve) =>
    child.on('exit', (code, signal) => resolve({ code, signal })),
  );
  exited
    .then(() => sleep(500))
    .then(() => {
      try {
        rmSync(home, { recursive: true, force: true, maxRetries: 3 });
      } catch {
        /* engine helpers may linger */
      }
    });
  return {
    pid: child.pid,
    home,
    inspectorPort,
    env: appEnv,
    exited,
    stderr: () => stderr,
    stdout: () => stdout,
    async waitForExit(ms = 10000) {
      return Promise.race([
        exited,
        sleep(ms).then(() => {
          throw new Error('the program did not exit in time');
        }),
      ]);
    },
    async stop() {
      await stopChild(child);
    },
  };
}

// The W3C name of the member that carries a web element's id.
const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

export async function openSession(app) {
  await waitUntil(() => portOpen(app.inspectorPort), 15000, 'the inspector server');
  const port = await freePort();
  const driver = track(
    spawn('WebKitWebDriver', [`--target=127.0.0.1:${app.inspectorPort}`, `--port=${port}`], {
      stdio: 'ignore',
    }),
  );
  const base = `http://127.0.0.1:${port}`;
  await waitUntil(() => portOpen(port), 10000, 'WebKitWebDriver');

  async function request(method, url, body) {
    const res = await fetch(base + url, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`${json.value.error}: ${json.value.message}`);
    return json.value;
  }

  const created = await request('POST', '/session', {
    capabilities: { alwaysMatch: { browserName: 'zorva-code-desktop' } },
  });
  const id = created.sessionId;
  const src = (s) => (typeof s === 'function' ? `return (${s}).apply(null, arguments);` : s);
  const session = {
    id,
    execute: (script, ...args) =>
      request('POST', `/session/${id}/execute/sync`, { script: src(script), args }),
    executeAsync: (script, ...args) =>
      request('POST', `/session/${id}/execute/async`, { script, args }),
    navigate: (url) => request('POST', `/session/${id}/url`, { url }),
    url: () => request('GET', `/session/${id}/url`),
    screenshot: async () =>
      Buffer.from(await request('GET', `/session/${id}/screenshot`), 'base64'),
    async type(css, text) {
      await request('POST', `/session/${id}/element/${await session.findElement(css)}/value`, {
        text,
      });
    },
    async waitFor(script, ms = 10000) {
      return waitUntil(() => session.execute(script), ms, script.toString());
    },
    async findElement(css) {
      const found = await request('POST', `/session/${id}/element`, {
        using: 'css selector',
        value: css,
      });
      return found[ELEMENT_KEY];
    },
    async click(css) {
      return request('POST', `/session/${id}/element/${await session.findElement(css)}/click`, {});
    },
    async close() {
      try {
        await request('DELETE', `/session/${id}`);
      } catch {
        /* the app may be gone */
      }
      await stopChild(driver);
    },
  };
  return session;
}

// An async-script body for session.executeAsync: calls the bridge and
// reports {ok: value} or {error: message}.
export function invokeScript(command, args) {
  return `const done = arguments[arguments.length - 1];
    window.__deskshell.invoke(${JSON.stringify(command)}, ${args === undefined ? 'undefined' : JSON.stringify(args)})
      .then((v) => done({ ok: v === undefined ? null : v }), (e) => done({ error: String(e && e.message) }));`;
}

export async function httpServer(routes, { host = '127.0.0.1' } = {}) {
  if (!/^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(host))
    throw new Error(`not a loopback address: ${host}`);
  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const route = routes[url.pathname];
    if (typeof route === 'function') return route(req, res);
    if (!route) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      return res.end('not found');
    }
    res.writeHead(200, { 'Content-Type': route.type || 'text/html; charset=utf-8' });
    res.end(route.body);
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, host, resolve);
  });
  return {
    url: `http://${host}:${server.address().port}`,
    port: server.address().port,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(resolve);
      }),
  };
}

export const xdotool = (env, ...args) => run('xdotool', args, env.vars);

export async function findWindow(env, title = 'Zorva Code') {
  return waitUntil(
    async () => {
      const out = await run(
        'xdotool',
        ['search', '--onlyvisible', '--name', `^${title}$`],
        env.vars,
        { allowFail: true },
      );
      return out.trim().split('\n').filter(Boolean)[0];
    },
    15000,
    `a visible window named ${title}`,
  );
}

export async function windowGeometry(env, id) {
  const out = await run('xwininfo', ['-id', id], env.vars);
  const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(out)[1]);
  return {
    x: num('Absolute upper-left X'),
    y: num('Absolute upper-left Y'),
    width: num('Width'),
    height: num('Height'),
  };
}

export const xprop = (env, id, prop) => run('xprop', ['-id', id, prop], env.vars);

export const screenshotRoot = (env) =>
  run('import', ['-window', 'root', 'png:-'], env.vars, { encoding: 'buffer' });
