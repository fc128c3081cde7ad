// The stages of the Markdown pipeline that take something out of the text as
// placeholder tokens and put it back into the sanitised tree: code (taken out only),
// mathematics, citations and wikilinks. A stage's `run(job)` works on the text before
// parsing; its `restore(job)` works on the sanitised tree (never a serialised string)
// and is called by the pipeline's "restore" stage. A stage whose tokens are inline marks
// may also offer `restoreLater(job)`: the whole-document work now, answering a function
// that puts the tokens back under a list of elements (null when there are none), for
// renders that mount only some blocks.
// See pipeline.js for the whole list.
import { restoreMath } from './math.js';
import { extractMath, protectCode } from './protect.js';

/** Citation functions until the citation feature provides its own: the text passes through. */
export const plainCitations = Object.freeze({
  buildBibDB: (_tab, _embedded) => null,
  scanCitations: (src) => ({ src, list: [] }),
  renderCitations: (_root, _list, _db) => {},
});

/** Wikilink functions until the wikilink feature provides its own. */
export const plainWikilinks = Object.freeze({
  scanWikilinks: (src) => ({ src, list: [] }),
  renderWikilinks: (_root, _list) => {},
});

/** Code spans and blocks become CODE tokens, so that nothing later reads inside them. */
export const protectCodeStage = Object.freeze({
  name: 'protect code',
  run(job) {
    job.code = protectCode(job.raw);
    job.src = job.code.src;
  },
});

/** Formulas become MATH tokens before parsing and typeset elements after it. */
export const mathStage = Object.freeze({
  name: 'mathematics',
  run(job) {
    job.math = extractMath(job.src, job.code.store);
    job.src = job.math.src;
  },
  restore(job) {
    restoreMath(job.fragment, job.math.store, job.katex || null);
  },
  restoreLap: 'math',
});

/**
 * The citation stage over the citation feature (an object with any of buildBibDB,
 * scanCitations and renderCitations; missing ones pass through). job.bibDB comes from
 * its buildBibDB before the stages run.
 */
export function citationStage(feature = null) {
  const { buildBibDB, scanCitations, renderCitations } = { ...plainCitations, ...pickFns(feature, Object.keys(plainCitations)) };
  const defer = feature && typeof feature.deferCitations === 'function' ? feature.deferCitations : null;
  return Object.freeze({
    name: 'citations',
    buildBibDB,
    run(job) {
      job.cites = scanCitations(job.src);
      job.src = job.cites.src;
    },
    restore(job) {
      renderCitations(job.fragment, job.cites.list, job.bibDB);
    },
    // The numbering and the reference list now; the marks when a block is mounted.
    restoreLater: defer && ((job) => defer(job.fragment, job.cites.list, job.bibDB)),
  });
}

/** The wikilink stage over the wikilink feature (scanWikilinks, renderWikilinks; missing ones pass through). */
export function wikilinkStage(feature = null) {
  const { scanWikilinks, renderWikilinks } = { ...plainWikilinks, ...pickFns(feature, Object.keys(plainWikilinks)) };
  return Object.freeze({
    name: 'wikilinks',
    run(job) {
      job.wiki = scanWikilinks(job.src);
      job.src = job.wiki.src;
    },
    restore(job) {
      // As for formulas: without links there is nothing to put back, and the walk over
      // every element's attributes is the cost of a whole tree.
      if (job.wiki.list.length) renderWikilinks(job.fragment, job.wiki.list);
    },
    restoreLater: (job) => {
      // The list alone: the job's texts need not live as long as the mounted blocks.
      const { list } = job.wiki;
      return list.length ? (roots) => renderWikilinks(roots, list) : null;
    },
    restoreLap: 'links',
  });
}

function pickFns(obj, keys) {
  const out = {};
  if (!obj) return out;
  for (const key of keys) if (typeof obj[key] === 'function') out[key] = obj[key];
  return out;
}
