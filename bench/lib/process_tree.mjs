// Process-tree readings for whole-program benchmarks: the program and the
// engine's web and network processes it starts, read from /proc.
import { readFileSync, readdirSync } from 'node:fs';

const TICKS_PER_SECOND = 100; // USER_HZ on Linux

// The pid and every process below it.
export function descendants(pid) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      parents.set(Number(entry), Number(statFields(entry)[1]));
    } catch {
      /* gone */
    }
  }
  const out = [pid];
  for (let i = 0; i < out.length; i++)
    for (const [child, parent] of parents) if (parent === out[i]) out.push(child);
  return out;
}

// Fields of /proc/PID/stat after the command name (state is field 0).
function statFields(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  return stat.slice(stat.lastIndexOf(')') + 2).split(' ');
}

// CPU seconds (user + system) used so far by the whole tree.
export function treeCpuSeconds(pid) {
  let ticks = 0;
  for (const p of descendants(pid)) {
    try {
      const f = statFields(p);
      ticks += Number(f[11]) + Number(f[12]); // utime, stime
    } catch {
      /* gone */
    }
  }
  return ticks / TICKS_PER_SECOND;
}

// Context switches so far of each thread of the tree ("pid/tid" -> count):
// each one is a wake-up (a timer, a message, a frame), whether or not it used
// measurable CPU.
export function treeWakeups(pid) {
  const counts = new Map();
  for (const p of descendants(pid)) {
    let tasks = [];
    try {
      tasks = readdirSync(`/proc/${p}/task`);
    } catch {
      continue; // gone
    }
    for (const t of tasks) {
      try {
        const status = readFileSync(`/proc/${p}/task/${t}/status`, 'utf8');
        let n = 0;
        for (const m of status.matchAll(/^(?:non)?voluntary_ctxt_switches:\s+(\d+)/gm))
          n += Number(m[1]);
        counts.set(`${p}/${t}`, n);
      } catch {
        /* gone */
      }
    }
  }
  return counts;
}

// Wake-ups between two treeWakeups() readings: threads that ended in between
// are not counted, threads that started are counted from zero.
export function wakeupsBetween(before, after) {
  let n = 0;
  for (const [thread, count] of after) n += count - (before.get(thread) ?? 0);
  return n;
}

function rollupKiB(pid, pattern) {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    let sum = 0;
    for (const m of text.matchAll(pattern)) sum += Number(m[1]);
    return sum;
  } catch {
    return 0;
  }
}

// Private memory (Private_Clean + Private_Dirty) of the tree.
export const treePrivateKiB = (pid) =>
  descendants(pid).reduce((s, p) => s + rollupKiB(p, /^Private_\w+:\s+(\d+) kB/gm), 0);

// Proportional set size of the tree: shared pages counted once overall.
export const treePssKiB = (pid) =>
  descendants(pid).reduce((s, p) => s + rollupKiB(p, /^Pss:\s+(\d+) kB/gm), 0);

// The anonymous part of the tree's PSS (heaps, stacks, relocated library
// data): private to the tree, so unlike the file part it does not shrink when
// other programs on the machine map the same libraries.
export const treeAnonKiB = (pid) =>
  descendants(pid).reduce((s, p) => s + rollupKiB(p, /^Pss_Anon:\s+(\d+) kB/gm), 0);

export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
};
