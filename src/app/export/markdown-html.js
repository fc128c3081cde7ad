// Markdown to HTML for files that leave the application (the standalone page, the
// conversion of a tab), with formulas kept as "$...$" text for the reader's browser or
// the editor. The standalone page's body runs the preview's own pipeline stages (code,
// citations, wikilinks, parsing, sanitising) with a mathematics stage that puts the
// formulas back as their source instead of typesetting them.
import { escapeHtml } from '../render/escape.js';
import { formulaSource } from '../render/math.js';
import {
  ANGLE_ESCAPE_CHARS, MARKED_OPTIONS, markdownStages, prepareSource, runStages,
  serializeFragment, wrapTables,
} from '../render/pipeline.js';
import { extractMath, MATH_TAG, protectCode, restoreCode } from '../render/protect.js';
import { mathStage } from '../render/stages.js';
import { restoreTokens } from '../render/tokens.js';
import { restoreTokensInTree } from '../render/tree-tokens.js';

/** Formulas taken out as the preview takes them, and put back as their source text. */
export const mathSourceStage = Object.freeze({
  name: 'mathematics as source',
  // Taken out exactly as the preview takes them.
  run: mathStage.run,
  restore(job) {
    const { store } = job.math;
    const source = (i) => (i < store.length ? formulaSource(store[i]) : null);
    restoreTokensInTree(job.fragment, MATH_TAG, {
      html: (i) => (source(i) === null ? null : escapeHtml(source(i))),
      text: source,
    });
  },
});

/** The export's stages: the preview's, with the formulas left as source. */
export function exportStages({ citations = null, wikilinks = null } = {}) {
  return markdownStages({ citations, wikilinks, math: mathSourceStage });
}

/**
 * The body of a Markdown document as sanitised markup: citations numbered with the
 * reference list, wikilinks marked, formulas as "$...$" text. features: { citations,
 * wikilinks } as joined to the renderer; tab: for its loaded bibliography.
 */
export function markdownBodyHtml(text, { vendor, tab = null, citations = null, wikilinks = null }) {
  const stages = exportStages({ citations, wikilinks });
  const { raw, bibDB } = prepareSource(text, { stages, tab });
  const job = runStages(stages, { raw, src: raw, vendor, katex: null, bibDB, angleEscapeOver: ANGLE_ESCAPE_CHARS });
  wrapTables(job.fragment);
  return serializeFragment(job.fragment);
}

/**
 * The HTML source of a Markdown text for an HTML tab: the Markdown library's output with
 * each formula back as "$...$" text (escaped for HTML), code untouched. It is the user's
 * own text, so nothing is sanitised away; the preview sanitises it when it renders.
 */
export function markdownSourceToHtml(text, vendor) {
  const code = protectCode(text);
  const math = extractMath(code.src, code.store);
  const src = restoreCode(math.src, code.store);
  const html = new vendor.Marked({ ...MARKED_OPTIONS }).parse(src);
  return restoreTokens(html, MATH_TAG, (i) => (i < math.store.length ? escapeHtml(formulaSource(math.store[i])) : null));
}
