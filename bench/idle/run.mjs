// Idle-cost benchmark: what a window that just sits there costs. Runs, in
// interleaved rounds on a private Xvfb + D-Bus + openbox, the floor (a bare
// GTK + WebKitGTK program showing the same page with the engine's defaults),
// zorva-code-desktop as it chooses its rendering policy, and the program with
// the policy forced to the engine's default (ZORVA_ACCELERATION=on). For each:
// exec -> first paint, CPU of the whole process tree (UI, web and network
// processes) over 10 s idle with the window visible and again minimized, and
// the tree's proportional memory (PSS, and its anonymous part); with each
// idle figure the tree's wake-ups (context switches of all its threads) per
// second. Prints medians and ratios to the floor.
//
//   node bench/idle/run.mjs [rounds=3] [seconds=10]
// Needs the default build (automation on: the program reports its first paint
// when DESKSHELL_REPORT_FIRST_PAINT is set).
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { startEnvironment, APP_PATH, sleep, waitUntil } from '../../tests/e2e/harness.mjs';
import {
  median,
  treeCpuSeconds,
  treeAnonKiB,
  treePssKiB,
  treeWakeups,
  wakeupsBetween,
} from '../lib/process_tree.mjs';
import { floorPageUri, floorProgram } from '../lib/floor.mjs';
import { launchUntilFirstPaint } from '../lib/launch.mjs';

const rounds = Number(process.argv[2] || 3);
const seconds = Number(process.argv[3] || 10);
const SETTLE_MS = 3000;

function windowOf(env, pid) {
  try {
    const ids = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)], {
      env: env.vars,
      encoding: 'utf8',
    });
    return ids.trim().split('\n').filter(Boolean).pop();
  } catch {
    return undefined;
  }
}

// Cores busy on average, and wake-ups per second, of the whole tree.
async function idleCost(pid) {
  const cpu = treeCpuSeconds(pid);
  const wakeups = treeWakeups(pid);
  const t0 = performance.now();
  await sleep(seconds * 1000);
  const wall = (performance.now() - t0) / 1000;
  return {
    cpu: (treeCpuSeconds(pid) - cpu) / wall,
    wakeups: wakeupsBetween(wakeups, treeWakeups(pid)) / wall,
  };
}

async function measure(env, cmd, args, extraEnv) {
  const launched = await launchUntilFirstPaint(env, cmd, args, extraEnv, 'home-idle');
  const { child, paintMs } = launched;
  try {
    await sleep(SETTLE_MS);
    const visible = await idleCost(child.pid);
    const pssKiB = treePssKiB(child.pid);
    const anonKiB = treeAnonKiB(child.pid);
    const win = await waitUntil(() => windowOf(env, child.pid), 10000, 'the window');
    execFileSync('xdotool', ['windowminimize', '--sync', win], { env: env.vars });
    await sleep(SETTLE_MS);
    const minimized = await idleCost(child.pid);
    return {
      paintMs,
      visible: visible.cpu,
      visibleWakeups: visible.wakeups,
      minimized: minimized.cpu,
      minimizedWakeups: minimized.wakeups,
      pssKiB,
      anonKiB,
    };
  } finally {
    await launched.stop();
  }
}

if (!existsSync(APP_PATH))
  throw new Error('build zorva-code-desktop first (cmake --build build/default)');
const floorBin = floorProgram();
const variants = [
  { name: 'floor', cmd: floorBin, args: [floorPageUri()], env: {} },
  { name: 'app', cmd: APP_PATH, args: [], env: { DESKSHELL_REPORT_FIRST_PAINT: '1' } },
  {
    name: 'app, engine default',
    cmd: APP_PATH,
    args: [],
    env: { DESKSHELL_REPORT_FIRST_PAINT: '1', ZORVA_ACCELERATION: 'on' },
  },
];
const results = new Map(variants.map((v) => [v.name, []]));
const env = await startEnvironment();
try {
  for (let i = 0; i < rounds; i++)
    for (const v of variants) results.get(v.name).push(await measure(env, v.cmd, v.args, v.env));
} finally {
  await env.stop();
}

const summary = (name) => {
  const rs = results.get(name);
  const pick = (k) => median(rs.map((r) => r[k]));
  return {
    paintMs: pick('paintMs'),
    visible: pick('visible'),
    visibleWakeups: pick('visibleWakeups'),
    minimized: pick('minimized'),
    minimizedWakeups: pick('minimizedWakeups'),
    pssKiB: pick('pssKiB'),
    anonKiB: pick('anonKiB'),
  };
};
const floor = summary('floor');
const ratio = (a, b) => (b > 0 ? (a / b).toFixed(2) : 'n/a');
console.log(`rounds: ${rounds} (interleaved), idle window ${seconds} s each`);
for (const v of variants) {
  const s = summary(v.name);
  console.log(
    `${v.name.padEnd(20)} first paint ${s.paintMs.toFixed(0)} ms (x${ratio(s.paintMs, floor.paintMs)}), ` +
      `idle CPU visible ${(s.visible * 100).toFixed(1)} % (x${ratio(s.visible, floor.visible)}, ${s.visibleWakeups.toFixed(0)} wake-ups/s), ` +
      `minimized ${(s.minimized * 100).toFixed(2)} % (${s.minimizedWakeups.toFixed(1)} wake-ups/s), ` +
      `PSS ${(s.pssKiB / 1024).toFixed(1)} MiB (x${ratio(s.pssKiB, floor.pssKiB)}), ` +
      `of it anonymous ${(s.anonKiB / 1024).toFixed(1)} MiB (x${ratio(s.anonKiB, floor.anonKiB)})`,
  );
}
