// The points where citations and wikilinks join the Markdown pipeline. Until those
// features are present their stages pass the text through unchanged; a feature
// plugs in by providing the same functions. The scans work on the Markdown text;
// the render functions work on the sanitised tree (restoreTokensInTree puts the
// tokens back), never on a serialised string.

/** Citation stages: database, scan to CITE tokens, and markup with the reference list. */
export const plainCitations = Object.freeze({
  buildBibDB: (_tab, _embedded) => null,
  scanCitations: (src) => ({ src, list: [] }),
  renderCitations: (_root, _list, _db) => {},
});

/** Wikilink stages: scan to WIKI tokens, and the final links. */
export const plainWikilinks = Object.freeze({
  scanWikilinks: (src) => ({ src, list: [] }),
  renderWikilinks: (_root, _list) => {},
});

/** The stages to use: a feature's own functions where it provides them, else pass-through. */
export function pipelineStages(citations, wikilinks) {
  return { ...plainCitations, ...pickFns(citations), ...plainWikilinks, ...pickFns(wikilinks) };
}

function pickFns(obj) {
  const out = {};
  if (!obj) return out;
  for (const key of ['buildBibDB', 'scanCitations', 'renderCitations', 'scanWikilinks', 'renderWikilinks']) {
    if (typeof obj[key] === 'function') out[key] = obj[key];
  }
  return out;
}
