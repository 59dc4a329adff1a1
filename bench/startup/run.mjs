// Start-up benchmark: whole-process runs of zorva-code-desktop against the
// floor (bench/startup/floor.c, a bare GTK + WebKitGTK program showing the
// same page from a data: URI), interleaved, on a private Xvfb + D-Bus.
// Prints the median time from exec to the page's first animation frame and
// the sum of private memory (Private_* of /proc/PID/smaps_rollup) of the UI,
// web and network processes, each with its ratio to the floor.
//
//   node bench/startup/run.mjs [rounds=7]
// Needs the default build (automation on: the app reports its first paint
// when DESKSHELL_REPORT_FIRST_PAINT is set). The floor is compiled into
// build/default/bench-startup/ on first use.
import { existsSync } from 'node:fs';
import { startEnvironment, APP_PATH, sleep } from '../../tests/e2e/harness.mjs';
import { median, treePrivateKiB } from '../lib/process_tree.mjs';
import { floorPageUri, floorProgram } from '../lib/floor.mjs';
import { launchUntilFirstPaint } from '../lib/launch.mjs';

const rounds = Number(process.argv[2] || 7);

async function measure(env, cmd, args, extraEnv) {
  const { child, paintMs, stop } = await launchUntilFirstPaint(env, cmd, args, extraEnv);
  await sleep(1500); // let the processes settle before reading memory
  const kib = treePrivateKiB(child.pid);
  await stop();
  return { ms: paintMs, kib };
}

if (!existsSync(APP_PATH))
  throw new Error('build zorva-code-desktop first (cmake --build build/default)');
const floorBin = floorProgram();
const env = await startEnvironment();
const results = { floor: [], app: [] };
try {
  const uri = floorPageUri();
  for (let i = 0; i < rounds; i++) {
    results.floor.push(await measure(env, floorBin, [uri], {}));
    results.app.push(await measure(env, APP_PATH, [], { DESKSHELL_REPORT_FIRST_PAINT: '1' }));
  }
} finally {
  await env.stop();
}
const f = {
  ms: median(results.floor.map((r) => r.ms)),
  kib: median(results.floor.map((r) => r.kib)),
};
const a = { ms: median(results.app.map((r) => r.ms)), kib: median(results.app.map((r) => r.kib)) };
console.log(`rounds: ${rounds} (interleaved)`);
console.log(
  `exec -> first paint, median: floor ${f.ms.toFixed(0)} ms, app ${a.ms.toFixed(0)} ms, ratio ${(a.ms / f.ms).toFixed(2)}`,
);
console.log(
  `private memory (UI + web + network), median: floor ${(f.kib / 1024).toFixed(1)} MiB, app ${(a.kib / 1024).toFixed(1)} MiB, ratio ${(a.kib / f.kib).toFixed(2)}`,
);
