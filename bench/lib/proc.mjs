// Process-tree figures read from /proc, and small statistics, shared by the benchmarks.
import { readFileSync, readdirSync } from 'node:fs';

/** The ids of the direct children of `pid`. */
export function children(pid) {
  const out = [];
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = readFileSync(`/proc/${d}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) out.push(Number(d));
    } catch {
      /* the process ended meanwhile */
    }
  }
  return out;
}

/** Memory of `root` and all its descendants in KiB: proportional set size and resident set size. */
export function treeMemKiB(root) {
  let pss = 0;
  let rss = 0;
  const stack = [root];
  while (stack.length) {
    const pid = stack.pop();
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const p = rollup.match(/^Pss:\s+(\d+) kB/m);
      const r = rollup.match(/^Rss:\s+(\d+) kB/m);
      if (p) pss += Number(p[1]);
      if (r) rss += Number(r[1]);
    } catch {
      /* gone */
    }
    stack.push(...children(pid));
  }
  return { pss, rss };
}

export const treePssKiB = (root) => treeMemKiB(root).pss;

/**
 * Samples the tree's memory every `everyMs` until stopped; `peak()` answers the highest
 * PSS and RSS seen so far (KiB), each on its own.
 */
export function sampleTreeMemory(root, everyMs = 250) {
  const peak = { pss: 0, rss: 0 };
  const take = () => {
    const now = treeMemKiB(root);
    peak.pss = Math.max(peak.pss, now.pss);
    peak.rss = Math.max(peak.rss, now.rss);
  };
  take();
  const timer = setInterval(take, everyMs);
  return {
    peak: () => { take(); return { ...peak }; },
    stop: () => clearInterval(timer),
  };
}

export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
