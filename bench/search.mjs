// Search benchmark in headless Chromium, over a generated 5 MB Markdown document:
//   all matches   stepping to the first match of a common word: every match found,
//                 marked in the editor, the match selected and centred (the search
//                 bar's whole synchronous step), beside a String.prototype.indexOf loop
//                 counting the same matches over the same text in the same page
//   burst         a query typed key by key faster than the 80 ms debounce: how many
//                 times the matches are recomputed per burst
import { launchBrowser, openPage } from '../tests/helpers/page.mjs';

const RUNS = Number(process.env.BENCH_RUNS || 5);
const BYTES = 5_000_000;
const WORD = 'the';
const BURSTS = 3;
const KEY_GAP_MS = 30;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => `${x.toFixed(1)} ms`;

/** A document of plain paragraphs from a fixed word list and a seeded generator. */
function makeText(bytes) {
  const words = ['the', 'of', 'and', 'a', 'to', 'in', 'is', 'editor', 'preview', 'document', 'markdown', 'search',
    'window', 'theory', 'other', 'there', 'text', 'line', 'with', 'for'];
  let seed = 7;
  const next = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  const out = [];
  let size = 0;
  while (size < bytes) {
    const n = 40 + Math.floor(next() * 60);
    const para = Array.from({ length: n }, () => words[Math.floor(next() * words.length)]).join(' ');
    out.push(`${para}.\n\n`);
    size += para.length + 3;
  }
  return out.join('');
}

function allMatchesInPage(word) {
  const input = document.getElementById('search-input');
  const editor = window.tova.editor;
  const text = editor.value;
  editor.setSelectionRange(0);
  input.value = word;
  const t0 = performance.now();
  input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  const t1 = performance.now();
  const shown = document.getElementById('search-count').textContent;
  let floorCount = 0;
  const t2 = performance.now();
  for (let at = text.indexOf(word); at !== -1; at = text.indexOf(word, at + word.length)) floorCount++;
  const t3 = performance.now();
  return { search: t1 - t0, floor: t3 - t2, shown, floorCount };
}

const browser = await launchBrowser();
try {
  const { page, errors } = await openPage(browser);
  const text = makeText(BYTES);
  // Editor-only view: the preview of 5 MB is not what is measured here.
  await page.evaluate((t) => {
    window.tova.setViewMode('editor');
    window.tova.editor.value = t;
    window.tova.handleMenu('find');
  }, text);

  const runs = [];
  for (let i = 0; i < RUNS + 1; i++) runs.push(await page.evaluate(allMatchesInPage, WORD));
  runs.shift(); // warm-up
  const search = median(runs.map((r) => r.search));
  const floor = median(runs.map((r) => r.floor));
  console.log(`search: all matches of "${WORD}" in ${(text.length / 1e6).toFixed(1)} MB, median of ${RUNS}`);
  console.log(`  search step ${ms(search)}  indexOf loop ${ms(floor)}  ratio ${(search / floor).toFixed(2)}x  `
    + `(count ${runs[0].shown}; indexOf finds ${runs[0].floorCount})`);

  await page.evaluate(() => {
    const ed = window.tova.editor;
    const push = ed.setSearchMatches.bind(ed);
    window.__recomputes = 0;
    ed.setSearchMatches = (starts, length, current) => {
      window.__recomputes++;
      push(starts, length, current);
    };
  });
  // Keys are typed inside the page (input events 30 ms apart on the page's own timers), so
  // that the driver's round trips do not stretch the gaps; the widest gap is reported.
  const bursts = [];
  for (let b = 0; b < BURSTS; b++) {
    bursts.push(await page.evaluate(async ({ query, gap }) => {
      const input = document.getElementById('search-input');
      input.value = '';
      input.focus();
      window.__recomputes = 0;
      let last = performance.now();
      let widest = 0;
      for (const ch of query) {
        input.value += ch;
        input.dispatchEvent(new Event('input', { bubbles: true }));
        await new Promise((r) => setTimeout(r, gap));
        const now = performance.now();
        widest = Math.max(widest, now - last);
        last = now;
      }
      const start = performance.now();
      while (window.__recomputes === 0 && performance.now() - start < 30_000) await new Promise((r) => setTimeout(r, 20));
      await new Promise((r) => setTimeout(r, 400));
      return { recomputes: window.__recomputes, widest };
    }, { query: 'theory', gap: KEY_GAP_MS }));
  }
  console.log(`search: a 6-key query typed ${KEY_GAP_MS} ms apart in the 5 MB document, ${BURSTS} bursts: `
    + `recomputes per burst ${bursts.map((b) => b.recomputes).join(', ')} (one is the goal); `
    + `widest key gap ${bursts.map((b) => `${b.widest.toFixed(0)} ms`).join(', ')}`);
  if (errors.length) console.log(`search: page errors: ${errors.join('; ')}`);
} finally {
  await browser.close();
}
