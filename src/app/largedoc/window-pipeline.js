// The Markdown stages of a full render run on one slice of a large text: code
// protection, mathematics, citations, wikilinks, offsets from the lexer, parsing,
// sanitising and the restores. Offsets come back absolute. Diagrams are drawn by the
// renderer when the slice is mounted.
import { escapeHtml } from '../render/escape.js';
import { markdownToFragment } from '../render/pipeline.js';

/**
 * The formula library as the window pipeline uses it: a formula that makes it throw
 * becomes a "katex-error" span with the tooltip "render failed" and its TeX as text, so
 * that a failed display formula is marked "defunct" like any other failure.
 */
export function windowKatex(katex) {
  if (!katex) return null;
  const facade = Object.create(katex);
  facade.renderToString = (tex, options) => {
    try {
      return katex.renderToString(tex, options);
    } catch {
      return `<span class="katex-error" title="render failed">${escapeHtml(tex)}</span>`;
    }
  };
  return facade;
}

/**
 * The slice [start, end) of raw (the bibliography-blanked text) as a sanitised fragment:
 * { fragment, offsets, ends }, where element i came from [offsets[i], ends[i]) and every
 * value is absolute (the last element ends at end). No angle-bracket escaping: a slice
 * is small enough for the parser.
 */
export function runWindowPipeline(raw, start, end, { vendor, katex = null, stages, bibDB = null }) {
  const slice = raw.slice(start, end);
  const { fragment, offsets, ends } = markdownToFragment(slice, {
    vendor, katex: windowKatex(katex), stages, bibDB, angleEscapeOver: Infinity,
  });
  return {
    fragment,
    offsets: offsets.map((o) => o + start),
    ends: ends.map((e) => (e === null ? end : e + start)),
  };
}
