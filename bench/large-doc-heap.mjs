// Where a large document's memory goes in the page: the application opens a generated
// 5 MB document (BENCH_HEAP_BYTES to change it) under Xvfb, one key is typed in the middle
// and the renders settle; then a heap snapshot is taken over the debugging port and every
// object of 1 MB or more is listed with the chain of what holds it, and the strings about
// the size of the document are counted (each is a copy of the text or of something as
// large made from it).
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startXvfb, makeSandbox, launchApp, waitFor } from '../tests/e2e/app/harness.mjs';
import { generateLargeDoc } from '../tests/helpers/large-doc-gen.mjs';
import { heapSnapshot, largeObjects } from './lib/heap.mjs';

const BYTES = Number(process.env.BENCH_HEAP_BYTES || 5 * 1024 * 1024);
const LIMIT_MS = 300_000;

async function settle(page) {
  await waitFor(() => page.evaluate(() => {
    const gen = document.getElementById('preview').dataset.renderGen;
    const now = performance.now();
    if (window.__heapGen !== gen) Object.assign(window, { __heapGen: gen, __heapGenAt: now });
    return now - window.__heapGenAt > 1500;
  }), { timeout: LIMIT_MS, interval: 100, what: 'the renders to settle' });
}

const xvfb = await startXvfb();
const sandbox = makeSandbox();
let app;
const timer = setTimeout(() => {
  console.log(`large-doc heap: did not finish within ${LIMIT_MS / 1000} s`);
  app?.proc.kill('SIGKILL');
  process.exit(0);
}, LIMIT_MS);
try {
  const file = join(sandbox.dir, 'large.md');
  const text = generateLargeDoc(BYTES);
  writeFileSync(file, text);
  app = await launchApp({ args: [file], sandbox, display: xvfb.display });
  const page = await app.pageFor('main', { timeout: 60000 });
  await waitFor(() => page.evaluate((n) => window.tova?.editor?.value.length === n, text.length), {
    timeout: LIMIT_MS, what: 'the document in the editor',
  });
  await settle(page);
  await page.evaluate(() => {
    const { editor } = window.tova;
    const at = editor.value.indexOf('.', Math.floor(editor.value.length / 2));
    editor.setSelectionRange(at, at, true);
    editor.focus();
  });
  await page.keyboard.press('q');
  await settle(page);

  const snapshot = await heapSnapshot(page);
  const big = largeObjects(snapshot, 1024 * 1024);
  const near = big.filter((o) => o.kind === 'string' && o.size >= text.length * 0.9);
  console.log(`large-doc heap: ${(text.length / 1e6).toFixed(1)} MB document, one key typed, renders settled`);
  console.log(`  strings of about the document's size alive: ${near.length}`);
  console.log(`  objects of 1 MB or more (${big.length}), largest first, with what holds them:`);
  for (const o of big) {
    console.log(`  ${(o.size / 1e6).toFixed(2).padStart(7)} MB  ${o.kind} ${o.name.slice(0, 40).replace(/\s+/g, ' ')}`);
    for (const chain of o.retainers) console.log(`             ← ${chain}`);
  }
} catch (err) {
  console.log(`large-doc heap: failed: ${err.message}`);
} finally {
  clearTimeout(timer);
  await app?.stop();
  sandbox.cleanup();
  await xvfb.stop();
}
