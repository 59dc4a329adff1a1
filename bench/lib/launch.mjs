// Starting a program for a whole-program benchmark: a private HOME, its
// "first-paint" line on standard output timed from exec, and a clean stop.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { sleep } from '../../tests/e2e/harness.mjs';
import { benchDir } from './floor.mjs';
import { descendants } from './process_tree.mjs';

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
  // The stop returns once the engine's processes are gone too: a web process
  // still tearing down would take CPU from the next program's start-up.
  const stop = async () => {
    const tree = descendants(child.pid);
    child.kill('SIGTERM');
    await Promise.race([exited, sleep(3000).then(() => child.kill('SIGKILL'))]);
    for (let waited = 0; waited < 5000 && tree.some((p) => existsSync(`/proc/${p}`)); waited += 20)
      await sleep(20);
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
