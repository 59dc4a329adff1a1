// Where exec -> first paint goes: runs the floor and zorva-code-desktop in
// interleaved rounds with bench/startup/steps.c preloaded, and prints for each
// the median time of every start-up step and its share of the first paint.
//
//   node bench/startup/steps.mjs [rounds=7]
// Needs the default build (automation on: the program reports its first paint
// when DESKSHELL_REPORT_FIRST_PAINT is set).
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, rmSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startEnvironment, APP_PATH } from '../../tests/e2e/harness.mjs';
import { benchDir, floorPageUri, floorProgram } from '../lib/floor.mjs';
import { launchUntilFirstPaint } from '../lib/launch.mjs';
import { median } from '../lib/process_tree.mjs';

const rounds = Number(process.argv[2] || 7);
const here = path.dirname(fileURLToPath(import.meta.url));

function stepsLibrary() {
  const lib = path.join(benchDir, 'startup-steps.so');
  const source = path.join(here, 'steps.c');
  // Rebuilt when the timer's source is newer: a stale timer would report old steps.
  if (existsSync(lib) && statSync(lib).mtimeMs >= statSync(source).mtimeMs) return lib;
  const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'gtk+-3.0', 'webkit2gtk-4.1'], {
    encoding: 'utf8',
  });
  execFileSync('cc', ['-O2', '-shared', '-fPIC', '-o', lib, source, ...flags.trim().split(/\s+/)], {
    stdio: 'inherit',
  });
  return lib;
}

// Step name -> ms since exec, first occurrence of each.
function readSteps(file) {
  const steps = new Map();
  for (const line of readFileSync(file, 'utf8').split('\n')) {
    const m = line.match(/^([\d.]+) (.+)$/);
    if (m && !steps.has(m[2])) steps.set(m[2], Number(m[1]));
  }
  return steps;
}

if (!existsSync(APP_PATH))
  throw new Error('build zorva-code-desktop first (cmake --build build/default)');
const floorBin = floorProgram();
const lib = stepsLibrary();
const variants = [
  { name: 'floor', cmd: floorBin, args: [floorPageUri()], env: {} },
  { name: 'app', cmd: APP_PATH, args: [], env: { DESKSHELL_REPORT_FIRST_PAINT: '1' } },
];
const results = new Map(variants.map((v) => [v.name, []]));
const env = await startEnvironment();
try {
  for (let i = 0; i < rounds; i++)
    for (const v of variants) {
      const out = path.join(benchDir, `steps-${v.name}.txt`);
      rmSync(out, { force: true });
      const t0 = BigInt(Math.round((performance.timeOrigin + performance.now()) * 1e3)) * 1000n;
      const launched = await launchUntilFirstPaint(env, v.cmd, v.args, {
        ...v.env,
        LD_PRELOAD: lib,
        STEPS_T0: String(t0),
        STEPS_OUT: out,
      });
      await launched.stop();
      const steps = readSteps(out);
      steps.set('first-paint line read by the benchmark', launched.paintMs);
      results.get(v.name).push(steps);
    }
} finally {
  await env.stop();
}

console.log(`rounds: ${rounds} (interleaved); median ms since exec, (+ms of the step), share`);
for (const v of variants) {
  const runs = results.get(v.name);
  const names = [...runs[0].keys()];
  const at = new Map(names.map((n) => [n, median(runs.map((r) => r.get(n) ?? Infinity))]));
  names.sort((a, b) => at.get(a) - at.get(b));
  const total = at.get('first-paint line read by the benchmark');
  console.log(`${v.name}:`);
  let previous = 0;
  for (const n of names) {
    const step = at.get(n) - previous;
    console.log(
      `  ${at.get(n).toFixed(0).padStart(5)} (+${step.toFixed(0).padStart(4)}) ` +
        `${((100 * step) / total).toFixed(0).padStart(3)} %  ${n}`,
    );
    previous = at.get(n);
  }
}
