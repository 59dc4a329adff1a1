// How the process ends: Ctrl+W (closing the last window) and Ctrl+Q end it
// with status 0; a setup hook failure ends it with 101 and its message. Under
// Wayland (headless Weston, no keyboard) only the failure runs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startEnvironment, startApp, findWindow, xdotool, sleep, x11Only } from './harness.mjs';

let env;
before(async () => {
  env = await startEnvironment();
});
after(async () => {
  await env?.stop();
});

for (const [name, keys] of [
  ['Ctrl+W closes the window', 'ctrl+w'],
  ['Ctrl+Q quits', 'ctrl+q'],
]) {
  test(`${name} and the process ends with status 0`, x11Only, async () => {
    const app = await startApp(env, { automation: false });
    try {
      const win = await findWindow(env);
      await sleep(1000); // let the page settle so the key goes to a live window
      await xdotool(env, 'windowactivate', '--sync', win);
      await xdotool(env, 'key', '--clearmodifiers', keys);
      const { code, signal } = await app.waitForExit(10000);
      assert.equal(signal, null);
      assert.equal(code, 0, app.stderr());
    } finally {
      await app.stop();
    }
  });
}

test('an empty window list ends start-up with status 101 and the setup hook error', async () => {
  const app = await startApp(env, {
    automation: false,
    env: { ZORVA_TEST_EMPTY_WINDOW_LIST: '1' },
  });
  try {
    const { code } = await app.waitForExit(15000);
    assert.equal(code, 101);
    assert.match(
      app.stderr(),
      /^Failed to setup app: error encountered during setup hook: Zorva Code: missing app window config$/m,
    );
  } finally {
    await app.stop();
  }
});
