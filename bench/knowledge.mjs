// Citation and wikilink benchmark: the full preview render of a 100 KB document holding
// 500 citations (both syntaxes, groups and locators, against an embedded bibliography)
// and 500 wikilinks, beside the same document with each of them replaced by plain text of
// the same length, in headless Chromium. The difference is what the citation and
// wikilink stages cost (goal: under 15 %).
import { launchBrowser, openPage } from '../tests/helpers/page.mjs';

// Single renders of this size vary by a few milliseconds (collections, the machine), as
// much as the difference measured: enough runs for the medians to settle.
const RUNS = Number(process.env.BENCH_RUNS || 15);
const WARM_UP = 3;
// Profiled renders of each text for the breakdown by stage (apart from the timed ones).
const PROFILED = 9;
const TARGET = 100_000;
const CITES = 500;
const LINKS = 500;
const KEYS = Array.from({ length: 40 }, (_, i) => `key${i}`);
const PAGES = ['Attention', 'Glossary', 'Notes/Reading', 'Methods', 'Results'];
const WORDS = 'the reader keeps notes while reading and links them to earlier pages of the same vault'.split(' ');

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function bibliography() {
  return KEYS.map((k, i) => (i % 2
    ? `@article{${k},\n  author = {Doe, Jane and Roe, Richard},\n  title = {On topic ${i}},\n  journal = {Journal of Notes},\n  year = {20${10 + (i % 10)}},\n  volume = {${i}},\n  number = {2},\n  pages = {1--10}\n}`
    : `@inproceedings{${k},\n  author = {Smith, J. and Lee, K.-H.},\n  title = {Proceedings paper ${i}},\n  booktitle = {Conference on Reading},\n  year = {2021}\n}`)).join('\n\n');
}

function citation(i) {
  const a = KEYS[i % KEYS.length];
  const b = KEYS[(i * 7 + 3) % KEYS.length];
  switch (i % 4) {
    case 0: return `[@${a}]`;
    case 1: return `[@${a}, p. ${i}; @${b}]`;
    case 2: return `\\cite{${a},${b}}`;
    default: return `[@${b}]`;
  }
}

function wikilink(i) {
  const page = PAGES[i % PAGES.length];
  return i % 3 === 0 ? `[[${page}#Heading ${i % 5}|see ${page}]]` : `[[${page}]]`;
}

/** The document with the marks, and the same document with every mark replaced by letters. */
function documents() {
  const marks = [];
  for (let i = 0; i < Math.max(CITES, LINKS); i++) {
    if (i < CITES) marks.push(citation(i));
    if (i < LINKS) marks.push(wikilink(i));
  }
  const plain = (s) => 'x'.repeat(s.length);
  const withMarks = [];
  const without = [];
  let size = 0;
  let w = 0;
  let m = 0;
  while (size < TARGET || m < marks.length) {
    const words = [];
    for (let i = 0; i < 24; i++) words.push(WORDS[(w++ * 5) % WORDS.length]);
    const para = words.join(' ');
    const mark = m < marks.length ? marks[m++] : '';
    const mark2 = m < marks.length ? marks[m++] : '';
    withMarks.push(`${para} ${mark} and ${mark2}.`);
    without.push(`${para} ${plain(mark)} and ${plain(mark2)}.`);
    size += para.length + mark.length + mark2.length + 8;
    if (withMarks.length % 20 === 0) {
      withMarks.push(`## Section ${withMarks.length}`);
      without.push(`## Section ${without.length}`);
    }
  }
  const bib = `\`\`\`bibtex\n${bibliography()}\n\`\`\``;
  // Without the marks the bibliography block is blank lines of the same length.
  return { marked: `${withMarks.join('\n\n')}\n\n${bib}\n`, plain: `${without.join('\n\n')}\n\n${bib.replace(/[^\n]/g, ' ')}\n` };
}

/**
 * Loads the text into the editor; resolves once the render the edit scheduled has been
 * mounted (both texts have one length, so the length cannot tell them apart), so that it
 * never runs inside a timed render.
 */
async function load(page, text) {
  await page.evaluate((t) => {
    window.__benchGen = document.getElementById('preview').dataset.renderGen;
    window.tova.editor.value = t;
  }, text);
  await page.waitForFunction(() => document.getElementById('preview').dataset.renderGen !== window.__benchGen, null, { timeout: 120_000 });
}

/** One render as an edit schedules it (unforced): what a user waits for after a keystroke. */
const timeOne = (page) => page.evaluate(async () => {
  const preview = document.getElementById('preview');
  const t0 = performance.now();
  await window.tova.render(false);
  preview.getBoundingClientRect();
  void preview.scrollHeight;
  return performance.now() - t0;
});

/** One render as timeOne does, with the pipeline's laps (see render/profile.js). */
const profileOne = (page) => page.evaluate(async () => {
  const profile = {};
  await window.tova.render(false, profile);
  void document.getElementById('preview').scrollHeight;
  return profile;
});

/** Median laps of PROFILED profiled renders of each text, in turns: where the difference goes. */
async function lapsOfBoth(page, marked, plain) {
  const laps = { marked: [], plain: [] };
  for (let i = 0; i < PROFILED; i++) {
    for (const [name, text] of [['marked', marked], ['plain', plain]]) {
      await load(page, text);
      laps[name].push(await profileOne(page));
    }
  }
  const names = [...new Set([...laps.marked, ...laps.plain].flatMap(Object.keys))];
  return names.map((lap) => ({
    lap,
    marked: median(laps.marked.map((p) => p[lap] || 0)),
    plain: median(laps.plain.map((p) => p[lap] || 0)),
  }));
}

/**
 * Medians of RUNS renders of each text, taken in turns (marked, plain, marked, ...) so that
 * both meet the same machine. The first WARM_UP turns are not counted: the first loads
 * the BibTeX parser, and the engine takes a few renders to compile the code of the
 * citation and wikilink stages as it has the rest (a cost paid once per session, not per
 * keystroke).
 * Also the median of the differences within each turn: a collection or a busy moment of
 * the machine lands in one render of a turn and moves each median a little, but few of
 * the turns' differences; the two figures apart say the run was a noisy one.
 */
async function timeBoth(page, marked, plain) {
  const times = { marked: [], plain: [] };
  for (let i = 0; i < WARM_UP + RUNS; i++) {
    for (const [name, text] of [['marked', marked], ['plain', plain]]) {
      await load(page, text);
      const ms = await timeOne(page);
      if (i >= WARM_UP) times[name].push(ms);
    }
  }
  const added = median(times.marked.map((ms, i) => ms - times.plain[i]));
  return { withMarks: median(times.marked), plain: median(times.plain), added };
}

const browser = await launchBrowser();
try {
  const { page, errors } = await openPage(browser);
  const docs = documents();
  const { withMarks, plain, added } = await timeBoth(page, docs.marked, docs.plain);
  await load(page, docs.marked);
  const counted = await page.evaluate(() => ({
    cites: document.querySelectorAll('#preview .cite').length,
    links: document.querySelectorAll('#preview .wiki-link, #preview .wiki-pending').length,
  }));
  const kb = (s) => `${Math.round(s.length / 1000)} KB`;
  console.log(`knowledge: full render of a ${kb(docs.marked)} document, median of ${RUNS} (layout included)`);
  console.log(`  with ${CITES} citations and ${LINKS} wikilinks: ${withMarks.toFixed(1)} ms `
    + `(preview shows ${counted.cites} citation marks, ${counted.links} wikilinks)`);
  console.log(`  the same text without them:           ${plain.toFixed(1)} ms`);
  console.log(`  citation and wikilink stages add ${(((withMarks / plain) - 1) * 100).toFixed(1)} % (goal: under 15 %)`);
  console.log(`  median of the turns' differences: ${added.toFixed(1)} ms, ${((added / plain) * 100).toFixed(1)} %`);
  const laps = await lapsOfBoth(page, docs.marked, docs.plain);
  console.log(`  by stage (median of ${PROFILED} profiled renders each, ms with / without / difference):`);
  for (const { lap, marked, plain: without } of laps) {
    if (marked === 0 && without === 0) continue;
    console.log(`    ${lap.padEnd(12)} ${marked.toFixed(1).padStart(6)} ${without.toFixed(1).padStart(6)} ${(marked - without).toFixed(1).padStart(6)}`);
  }
  if (errors.length) console.log(`knowledge: page errors: ${errors.join('; ')}`);
} finally {
  await browser.close();
}
