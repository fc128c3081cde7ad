// Start-up benchmark, cold launches (a fresh home folder each): for build/tova opening a
// 10 KB document, the time from process start to the paint of the document's first screen
// in the preview; for build/tova-floor, a Qt WebEngine window showing only a blank page,
// the time to its first paint. Both are the engine's paint times (when the frame was
// presented). Then the memory (PSS of each process tree) once it has settled.
import { spawn } from 'node:child_process';
import { copyFileSync } from 'node:fs';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { startXvfb, makeSandbox, appEnv, freePort, waitFor, sleep, TOVA } from '../tests/e2e/app/harness.mjs';
import { median, treePssKiB } from './lib/proc.mjs';

const RUNS = Number(process.env.BENCH_RUNS || 5);
const FLOOR = join(TOVA, '..', 'tova-floor');
const DOC = new URL('./fixtures/notes.md', import.meta.url).pathname;
const SETTLE_MS = 2000;

// Epoch milliseconds of the floor's first paint.
function firstPaint() {
  const e = performance.getEntriesByName('first-paint')[0] || performance.getEntriesByName('first-contentful-paint')[0];
  return e ? performance.timeOrigin + e.startTime : null;
}

// Epoch milliseconds of the paint of the preview's first screen: the first largest-
// contentful-paint entry after the document's first mount that is a block of the
// document's text. The fixture's first screen holds paragraphs of some 90,000 px²; no
// label of the window's frame comes near MIN_BLOCK_AREA. (The mark set on the next
// animation frame after the mount is earlier: that frame may be one the engine does not
// paint yet, and a painted frame is presented some 20-40 ms after it begins.)
function firstHeading() {
  const MIN_BLOCK_AREA = 20000;
  const mount = performance.getEntriesByName('tova:first-preview')[0];
  const h1 = document.querySelector('#preview h1');
  if (!mount || !h1 || !h1.textContent.includes('Field notes')) return null;
  const observer = new PerformanceObserver(() => {});
  observer.observe({ type: 'largest-contentful-paint', buffered: true });
  const entries = observer.takeRecords();
  observer.disconnect();
  const painted = entries.find((e) => e.renderTime >= mount.startTime && e.size >= MIN_BLOCK_AREA);
  return painted ? performance.timeOrigin + painted.renderTime : null;
}

async function measure(binary, display, { args = [], probe }) {
  const sandbox = makeSandbox();
  copyFileSync(DOC, join(sandbox.dir, 'notes.md'));
  const port = await freePort();
  const env = appEnv(sandbox, display, { QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}` });
  const started = Date.now();
  const proc = spawn(binary, args, { env, cwd: sandbox.dir, stdio: 'ignore' });
  try {
    await waitFor(async () => (await fetch(`http://127.0.0.1:${port}/json/version`)).ok, { timeout: 30000 });
    const browser = await chromium.connectOverCDP(`http://127.0.0.1:${port}`, { noDefaults: true });
    const page = await waitFor(() => browser.contexts()[0].pages()[0], { timeout: 30000 });
    const paintAt = await waitFor(() => page.evaluate(probe), { timeout: 30000, what: 'the measured frame' });
    await sleep(SETTLE_MS);
    const pss = treePssKiB(proc.pid);
    await browser.close().catch(() => {});
    return { paintMs: paintAt - started, pssMiB: pss / 1024 };
  } finally {
    proc.kill('SIGTERM');
    await new Promise((r) => (proc.exitCode !== null ? r() : proc.once('exit', r)));
    sandbox.cleanup();
  }
}

const xvfb = await startXvfb();
try {
  const rows = { tova: [], floor: [] };
  for (let i = 0; i < RUNS; i++) {
    rows.floor.push(await measure(FLOOR, xvfb.display, { probe: firstPaint }));
    rows.tova.push(await measure(TOVA, xvfb.display, { args: ['notes.md'], probe: firstHeading }));
  }
  const fmt = (n) => n.toFixed(0).padStart(8);
  const range = (xs) => `${Math.min(...xs).toFixed(0)}–${Math.max(...xs).toFixed(0)}`;
  console.log(`start-up, median of ${RUNS} cold launches under Xvfb: spawn → floor's first paint,`);
  console.log(`spawn → paint of a 10 KB document's first screen in tova's preview; memory ${SETTLE_MS} ms later`);
  console.log(`${'program'.padEnd(24)}${'ms'.padStart(8)}${'PSS MiB'.padStart(10)}   range ms`);
  const stats = {};
  for (const [name, rs] of Object.entries(rows)) {
    stats[name] = { paint: median(rs.map((r) => r.paintMs)), pss: median(rs.map((r) => r.pssMiB)) };
    const label = name === 'floor' ? 'blank Qt WebEngine page' : 'tova';
    console.log(`${label.padEnd(24)}${fmt(stats[name].paint)}${fmt(stats[name].pss).padStart(10)}   ${range(rs.map((r) => r.paintMs))}`);
  }
  console.log(
    `ratio tova / floor: first screen painted ${(stats.tova.paint / stats.floor.paint).toFixed(2)}x (goal 1.3x), ` +
      `memory ${(stats.tova.pss / stats.floor.pss).toFixed(2)}x (goal 1.3x)`,
  );
} finally {
  await xvfb.stop();
}
