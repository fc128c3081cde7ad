// Which parts of a rendered tree belong to its first screen. At the top of a document,
// what lies further down may wait for a library that is not loaded yet; what the user
// sees first may not.
import { WINDOW_MODE_CHARS } from './pipeline.js';

/** About a screen of preview, in characters of text. */
export const FIRST_SCREEN_CHARS = 3000;

/**
 * A test of whether an element under root lies below the first screen: the first
 * screen ends at the first top-level node whose preceding text reaches the budget, so
 * the text is measured once for any number of elements.
 */
export function belowFirstScreen(root, budget = FIRST_SCREEN_CHARS) {
  let chars = 0;
  let limit = root.firstChild;
  while (limit && chars < budget) {
    chars += (limit.textContent || '').length;
    limit = limit.nextSibling;
  }
  if (!limit) return () => false;
  return (el) => limit.contains(el) || Boolean(limit.compareDocumentPosition(el) & limit.DOCUMENT_POSITION_FOLLOWING);
}

// Anything that lets a later part of the text change how an earlier part renders: a
// link reference definition, or a citation (numbered against the whole text, with a
// reference list at its end).
export const WHOLE_TEXT_NEEDED = /^ {0,3}\[[^\]\n]+\]:|\[\s*-?@|\\cite|\r/m;

/**
 * Where a text may be cut so that its first screen renders alone exactly as it will in
 * the whole: the end of the first top-level block (as lex finds them) that reaches the
 * budget, or null when the text is short or its start depends on what follows.
 */
export function firstScreenCut(raw, lex, budget = FIRST_SCREEN_CHARS) {
  if (raw.length < budget * 2 || WHOLE_TEXT_NEEDED.test(raw)) return null;
  const slice = raw.slice(0, budget * 2);
  const tokens = lex(slice);
  let pos = 0;
  // The last token may be cut short by the slice: never end there.
  for (let i = 0; i < tokens.length - 1; i++) {
    const tokenRaw = tokens[i].raw || '';
    if (slice.slice(pos, pos + tokenRaw.length) !== tokenRaw) return null;
    pos += tokenRaw.length;
    if (pos < budget) continue;
    // A display formula may hold blank lines: the cut must not fall inside one.
    return (slice.slice(0, pos).match(/\$\$/g) || []).length % 2 === 0 ? pos : null;
  }
  return null;
}

// Text whose first rendering another part completes after the mount: formulas, wikilinks,
// images, diagrams and embedded bibliographies.
const LEFT_TO_THE_PAGE = /\$|\\[([]|\\begin\{|\[\[|!\[|<(?:img|picture|video|audio|iframe|object|embed|svg|math)\b|^ {0,3}(?:`{3,}|~{3,})\s*(?:mermaid|bibtex)/im;

/**
 * The part of a Markdown text the early preview draws (early-preview-view.js): the whole
 * of a short text, the first screen of a longer one (as the renderer cuts it), or null
 * when it is left to the page. lex: the parser's block lexer.
 */
export function earlySource(text, lex) {
  if (typeof text !== 'string' || text === '' || text.length > WINDOW_MODE_CHARS) return null;
  let source = text;
  if (text.length >= FIRST_SCREEN_CHARS * 2) {
    const cut = firstScreenCut(text, lex);
    if (cut === null) return null;
    source = text.slice(0, cut);
  } else if (WHOLE_TEXT_NEEDED.test(text)) {
    return null;
  }
  return LEFT_TO_THE_PAGE.test(source) ? null : source;
}
