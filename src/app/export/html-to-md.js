// HTML to Markdown with Turndown (its GFM plug-in when present), with formulas kept as
// they were written: Markdown escaping inside "$...$" and "$$...$$" is undone.

export const TURNDOWN_OPTIONS = Object.freeze({
  headingStyle: 'atx',
  codeBlockStyle: 'fenced',
  bulletListMarker: '-',
  emDelimiter: '*',
  strongDelimiter: '**',
  linkStyle: 'inlined',
});

const DISPLAY = /\$\$([\s\S]+?)\$\$/g;
const INLINE = /\$([^\n$]+?)\$/g;
const ESCAPED = /\\([\\_*`[\]])/g;
// Display formulas wait under tokens while the inline ones are done.
const HOLD = '\u200BDMATH';
const HELD = /\u200BDMATH(\d+)\u200B/g;

/** A backslash before one of \ _ * ` [ ] removed inside every formula. */
export function unescapeMath(md) {
  const unescape = (tex) => tex.replace(ESCAPED, '$1');
  // Display formulas first, each kept whole, so that their "$" never pair up as inline ones.
  const kept = [];
  const held = md.replace(DISPLAY, (_, tex) => `${HOLD}${kept.push(`$$${unescape(tex)}$$`) - 1}\u200B`);
  return held
    .replace(INLINE, (_, tex) => `$${unescape(tex)}$`)
    .replace(HELD, (_, i) => kept[Number(i)]);
}

/**
 * Markdown of an HTML text. lib: { TurndownService, turndownGfm } (the turndown library's
 * members); without it the HTML comes back unchanged.
 */
export function htmlToMd(html, lib) {
  if (!lib || typeof lib.TurndownService !== 'function') return html;
  const service = new lib.TurndownService({ ...TURNDOWN_OPTIONS });
  const gfm = lib.turndownGfm && (lib.turndownGfm.gfm || lib.turndownGfm.default?.gfm);
  if (typeof gfm === 'function') service.use(gfm);
  return unescapeMath(service.turndown(html));
}
