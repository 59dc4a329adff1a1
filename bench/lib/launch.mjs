// Starting a program for a whole-program benchmark: a private HOME, its
// "first-paint" line on standard output timed from exec, and a clean stop.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { sleep } from '../../tests/e2e/harness.mjs';
import { benchDir } from './floor.mjs';

// Starts `cmd` on the benchmark's display and waits for its first paint.
// Returns { child, paintMs, stop() }; a program that never paints is stopped.
export async function launchUntilFirstPaint(env, cmd, args, extraEnv, homeName = 'home') {
  const home = path.join(benchDir, homeName);
  const started = performance.now();
  const child = spawn(cmd, args, {
    env: {
      ...env.vars,
      HOME: home,
      XDG_DATA_HOME: path.join(home, 'data'),
      XDG_CACHE_HOME: path.join(home, 'cache'),
      NO_AT_BRIDGE: '1',
      ...extraEnv,
    },
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const exited = new Promise((r) => child.on('exit', r));
  const stop = async () => {
    child.kill('SIGTERM');
    await Promise.race([exited, sleep(3000).then(() => child.kill('SIGKILL'))]);
  };
  try {
    const paintMs = await new Promise((resolve, reject) => {
      let text = '';
      const timer = setTimeout(
        () => reject(new Error(cmd + ': no first paint within 60 s')),
        60000,
      );
      child.stdout.on('data', (d) => {
        text += d;
        if (text.includes('first-paint\n')) {
          clearTimeout(timer);
          resolve(performance.now() - started);
        }
      });
    });
    return { child, paintMs, stop };
  } catch (e) {
    await stop();
    throw e;
  }
}
