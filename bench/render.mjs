// Render benchmark: the full preview render of generated documents of 10 KB, 100 KB
// and 1 MB in headless Chromium, beside floors measured in the same page and run:
//   marked      marked.parse of the same text, mounted into the preview
//   marked+tex  the same plus KaTeX for every formula of the text (no offsets, tokens
//               or sanitising), mounted together
// Every figure includes the layout of the mounted preview. Also the time from a key
// press to the updated preview in a 100 KB document.
import { launchBrowser, openPage } from '../tests/helpers/page.mjs';
import { formulasOf, makeDocument } from './render-corpus.mjs';

const RUNS = Number(process.env.BENCH_RUNS || 5);
const SIZES = [['10 KB', 10_000], ['100 KB', 100_000], ['1 MB', 1_000_000]];
const KEY_PRESSES = 5;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => `${x.toFixed(1)} ms`.padStart(10);

/** Puts the text into the editor and lets its own debounced render pass. */
async function load(page, text) {
  await page.evaluate((t) => { window.tova.editor.value = t; }, text);
  await page.waitForFunction((n) => window.tova.state.srcText.length === n, text.length, { timeout: 120_000 });
  await page.waitForTimeout(300);
}

/** One timed pass of each contender over the text already in the editor. */
function measureInPage({ formulas }) {
  const { marked } = window.TovaVendor;
  const preview = document.getElementById('preview');
  const text = window.tova.editor.value;
  const settle = () => preview.getBoundingClientRect().height + preview.scrollHeight;
  const time = async (fn, profile = {}) => {
    const t0 = performance.now();
    await fn();
    const t1 = performance.now();
    settle();
    const t2 = performance.now();
    profile.layout = t2 - t1;
    return t2 - t0;
  };
  return (async () => {
    // The formula library comes at first use; the floor takes it as loaded.
    const { katex } = await window.tova.libs.load('katex');
    const profile = {};
    const pipeline = await time(() => window.tova.render(true, profile), profile);
    const floorMarked = await time(() => {
      preview.innerHTML = marked.parse(text);
    });
    const floorTex = await time(() => {
      const html = marked.parse(text);
      const math = formulas.map(([tex, displayMode]) => katex.renderToString(tex, { displayMode, throwOnError: false, strict: false }));
      preview.innerHTML = html + math.join('');
    });
    return { pipeline, floorMarked, floorTex, profile };
  })();
}

async function fullRenders(page) {
  const rows = [];
  for (const [name, bytes] of SIZES) {
    const text = makeDocument(bytes);
    const formulas = formulasOf(text);
    await load(page, text);
    const runs = [];
    for (let i = 0; i < RUNS + 1; i++) runs.push(await page.evaluate(measureInPage, { formulas }));
    runs.shift(); // the first pass warms the code paths up
    const stages = {};
    for (const key of Object.keys(runs[0].profile)) stages[key] = median(runs.map((r) => r.profile[key] || 0));
    rows.push({
      name,
      formulas: formulas.length,
      pipeline: median(runs.map((r) => r.pipeline)),
      floorMarked: median(runs.map((r) => r.floorMarked)),
      floorTex: median(runs.map((r) => r.floorTex)),
      stages,
    });
  }
  return rows;
}

/** Key press → the preview's next finished mount (its data-render-gen moves on), then the next animation frame. */
async function keystrokeLatency(page) {
  const text = makeDocument(100_000);
  await load(page, text);
  await page.evaluate(() => {
    const preview = document.getElementById('preview');
    window.__bench = { key: 0, shown: [] };
    window.addEventListener('keydown', () => { window.__bench.key = performance.now(); }, true);
    // A virtualised preview keeps its frame and the copies of unchanged blocks: the mount
    // counter says when the edit's render is in place.
    new MutationObserver(() => {
      const { key } = window.__bench;
      if (!key) return;
      window.__bench.key = 0;
      requestAnimationFrame(() => window.__bench.shown.push(performance.now() - key));
    }).observe(preview, { attributes: true, attributeFilter: ['data-render-gen'] });
  });
  await page.click('#editor .cm-content');
  await page.evaluate(() => window.tova.editor.setSelectionRange(50_000, 50_000));
  for (let i = 0; i < KEY_PRESSES; i++) {
    await page.keyboard.press('x');
    await page.waitForFunction((n) => window.__bench.shown.length > n, i, { timeout: 30_000 });
    await page.waitForTimeout(200);
  }
  return page.evaluate(() => window.__bench.shown);
}

const browser = await launchBrowser();
try {
  const { page, errors } = await openPage(browser);
  const rows = await fullRenders(page);
  console.log(`render: full render, median of ${RUNS} (forced render of the whole document, layout included)`);
  // The floors draw no diagrams; the last column leaves the pipeline's diagram stage out too.
  console.log('  document  formulas   pipeline     marked  marked+tex   ×marked  ×marked+tex  ×marked+tex w/o diagrams');
  for (const r of rows) {
    const ratio = (x, floor) => `${(x / floor).toFixed(2)}x`;
    const noDiagrams = r.pipeline - (r.stages.diagrams || 0);
    console.log(`  ${r.name.padEnd(8)}${String(r.formulas).padStart(9)} ${ms(r.pipeline)} ${ms(r.floorMarked)} ${ms(r.floorTex)}  `
      + `${ratio(r.pipeline, r.floorMarked).padStart(8)}  ${ratio(r.pipeline, r.floorTex).padStart(11)}  ${ratio(noDiagrams, r.floorTex).padStart(24)}`);
  }
  console.log('  pipeline stages (median ms):');
  for (const r of rows) {
    const parts = Object.entries(r.stages).map(([k, v]) => `${k} ${v.toFixed(1)}`).join(', ');
    console.log(`    ${r.name.padEnd(8)}${parts}`);
  }
  const latency = await keystrokeLatency(page);
  const m = median(latency);
  console.log(`render: key press → updated preview in a 100 KB document, median of ${KEY_PRESSES}: ${ms(m).trim()} (of which the 450 ms debounce; ${ms(m - 450).trim()} after it)`);
  if (errors.length) console.log(`render: page errors: ${errors.join('; ')}`);
} finally {
  await browser.close();
}
