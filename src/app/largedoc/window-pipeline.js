// The Markdown stages of a full render run on one slice of a large text: code
// protection, mathematics, citations, wikilinks, offsets from the lexer, parsing,
// sanitising and the restores. Offsets come back absolute. Diagrams are drawn by the
// renderer when the slice is mounted.
import { markdownToFragment } from '../render/pipeline.js';

/**
 * The slice [start, end) of raw (the bibliography-blanked text) as a sanitised fragment:
 * { fragment, offsets, ends }, where element i came from [offsets[i], ends[i]) and every
 * value is absolute (the last element ends at end). No angle-bracket escaping: a slice
 * is small enough for the parser.
 */
export function runWindowPipeline(raw, start, end, { vendor, katex = null, stages, bibDB = null }) {
  const slice = raw.slice(start, end);
  const { fragment, offsets, ends } = markdownToFragment(slice, {
    vendor, katex, stages, bibDB, angleEscapeOver: Infinity,
  });
  return {
    fragment,
    offsets: offsets.map((o) => o + start),
    ends: ends.map((e) => (e === null ? end : e + start)),
  };
}
