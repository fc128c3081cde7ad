// Conversion without windows against the open application, for the generated 1 MB document
// to standalone HTML:
//   (a) `tova --export DOC --to html` with no display: spawn to exit (the file written),
//       median of several runs;
//   (b) the same export in the open application (launched with the document under Xvfb,
//       driven over the debugging port): the page's exporter writing the file, median of
//       several runs; the launch to the document's first heading beside it.
// Figures only; nothing fails on them. Every stage has a time limit.
import { spawn } from 'node:child_process';
import { existsSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchApp, makeSandbox, startXvfb, TOVA, waitFor } from '../tests/e2e/app/harness.mjs';
import { generateLargeDoc } from '../tests/helpers/large-doc-gen.mjs';
import { median } from './lib/proc.mjs';

const MiB = 1024 * 1024;
const BYTES = Number(process.env.BENCH_HEADLESS_BYTES || MiB);
const RUNS = Number(process.env.BENCH_HEADLESS_RUNS || 3);
const LIMIT_S = 300;
const TITLE = 'Large document';

const fmt = (ms) => `${(ms / 1000).toFixed(2)} s`;

/** One headless conversion; resolves its wall time in ms. */
function headlessRun(sandbox, input, output) {
  const env = { ...process.env, HOME: sandbox.home, XDG_RUNTIME_DIR: sandbox.runtime, QT_QPA_PLATFORM: 'offscreen' };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  delete env.QTWEBENGINE_REMOTE_DEBUGGING;
  rmSync(output, { force: true });
  return new Promise((resolve, reject) => {
    const started = performance.now();
    const proc = spawn(TOVA, ['--export', input, '--to', 'html', '--out', output], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let err = '';
    proc.stderr.on('data', (d) => (err += d));
    const timer = setTimeout(() => proc.kill('SIGKILL'), LIMIT_S * 1000);
    proc.on('exit', (code) => {
      clearTimeout(timer);
      if (code !== 0 || !existsSync(output)) reject(new Error(`the conversion failed (${code}): ${err.trim()}`));
      else resolve(performance.now() - started);
    });
  });
}

async function inApplication(sandbox, input, output) {
  const xvfb = await startXvfb();
  let app;
  try {
    const started = performance.now();
    app = await launchApp({ args: [input], sandbox, display: xvfb.display });
    const page = await app.pageFor('main');
    await waitFor(() => page.evaluate((title) => document.querySelector('#preview h1')?.textContent.includes(title), TITLE),
      { timeout: LIMIT_S * 1000, interval: 50, what: 'the first heading' });
    const opened = performance.now() - started;
    const times = [];
    for (let i = 0; i < RUNS; i++) {
      rmSync(output, { force: true });
      times.push(await page.evaluate(async (path) => {
        const tab = window.tova.tabs.activeTab();
        const t0 = performance.now();
        await window.tova.exporter.exportHtmlTo(tab, path);
        return performance.now() - t0;
      }, output));
    }
    return { opened, times };
  } finally {
    await app?.stop();
    await xvfb.stop();
  }
}

const sandbox = makeSandbox();
try {
  const input = join(sandbox.dir, 'large.md');
  writeFileSync(input, generateLargeDoc(BYTES));
  const size = `${(statSync(input).size / MiB).toFixed(2)} MB`;
  console.log(`headless conversion to HTML, ${size} document, ${RUNS} runs each`);

  const headless = [];
  for (let i = 0; i < RUNS; i++) headless.push(await headlessRun(sandbox, input, join(sandbox.dir, 'headless.html')));
  console.log(`  tova --export, spawn to exit:       median ${fmt(median(headless))} (${headless.map(fmt).join(', ')})`);

  const app = await inApplication(sandbox, input, join(sandbox.dir, 'app.html'));
  console.log(`  open application, export alone:     median ${fmt(median(app.times))} (${app.times.map(fmt).join(', ')})`);
  console.log(`  open application, launch to preview: ${fmt(app.opened)} (the export comes on top of it)`);
} catch (err) {
  console.log(`  headless benchmark did not finish: ${err.message}`);
} finally {
  sandbox.cleanup();
}
