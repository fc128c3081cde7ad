// HTML to Markdown with Turndown (and its GFM plug-in: tables, strike-through, task
// lists). Turndown escapes Markdown characters in text, which would damage formulas
// written as "$…$" inside the HTML; those escapes are undone inside formulas.

const TURNDOWN_OPTIONS = Object.freeze({
  headingStyle: 'atx',
  codeBlockStyle: 'fenced',
  bulletListMarker: '-',
  emDelimiter: '*',
  strongDelimiter: '**',
  linkStyle: 'inlined',
});

const FORMULA = /\$\$[\s\S]*?\$\$|\$[^\n$]*\$/g;

/** Inside every "$$…$$" and "$…$", a backslash before "\", "_", "*", "`", "[" or "]" is removed. */
export function unescapeFormulas(md) {
  return md.replace(FORMULA, (f) => f.replace(/\\([\\_*`[\]])/g, '$1'));
}

/**
 * The HTML as Markdown; lib holds the library's members { TurndownService, turndownGfm }.
 * Without the library the HTML is returned unchanged.
 */
export function htmlToMd(html, lib) {
  if (!lib || typeof lib.TurndownService !== 'function') return html;
  const service = new lib.TurndownService(TURNDOWN_OPTIONS);
  if (lib.turndownGfm && typeof lib.turndownGfm.gfm === 'function') service.use(lib.turndownGfm.gfm);
  return unescapeFormulas(service.turndown(html));
}
