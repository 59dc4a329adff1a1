import { startEnvironment, APP_PATH } from '../../tests/e2e/harness.mjs';
import { floorPageUri, floorProgram } from '../lib/floor.mjs';
import { launchUntilFirstPaint } from '../lib/launch.mjs';
import { median } from '../lib/process_tree.mjs';
const rounds = Number(process.argv[2] || 9);
const env = await startEnvironment();
const variants = [['floor', floorProgram(), [floorPageUri()]], ['before', '/tmp/idlework/app-before', []], ['after', APP_PATH, []]];
const r = Object.fromEntries(variants.map(([n]) => [n, []]));
try {
  for (let i = 0; i < rounds; i++) for (const [n, c, a] of variants) {
    const l = await launchUntilFirstPaint(env, c, a, { DESKSHELL_REPORT_FIRST_PAINT: '1' }, 'home-ab');
    r[n].push(l.paintMs); await l.stop();
  }
} finally { await env.stop(); }
for (const [n] of variants) console.log(n, median(r[n]).toFixed(0), 'ms; x' + (median(r[n]) / median(r.floor)).toFixed(2), r[n].map((x) => x.toFixed(0)).join(' '));
