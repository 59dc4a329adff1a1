// The floor program of the whole-program benchmarks (bench/startup/floor.c):
// a bare GTK + WebKitGTK program showing the same page with the engine's
// defaults. Compiled into the build tree on first use.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const benchDir = path.join(root, 'build/default/bench-startup');
const floorBin = path.join(benchDir, 'startup-floor');

export function floorProgram() {
  if (existsSync(floorBin)) return floorBin;
  mkdirSync(benchDir, { recursive: true });
  const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'gtk+-3.0', 'webkit2gtk-4.1'], {
    encoding: 'utf8',
  });
  execFileSync(
    'cc',
    ['-O2', '-o', floorBin, path.join(root, 'bench/startup/floor.c'), ...flags.trim().split(/\s+/)],
    { stdio: 'inherit' },
  );
  return floorBin;
}

// The page both programs show: the staged shell page when it exists.
export function floorPageUri() {
  const staged = path.join(root, 'build/default/desktop/shell-stage/index.html');
  const html = existsSync(staged)
    ? readFileSync(staged, 'utf8')
    : '<!doctype html><html><body style="background:#1e1e1e;color:#ddd">Zorva Code</body></html>';
  return 'data:text/html;charset=utf-8,' + encodeURIComponent(html);
}
