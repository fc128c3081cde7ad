// Code and mathematics taken out of the text before Markdown parsing, as
// placeholder tokens. Code is protected first so that "$" inside code is never
// mathematics; mathematics is taken out because the parser's backslash escapes
// would destroy \( \) \[ \] \, \; and \!.
import { makeToken, restoreTokens, ZWSP } from './tokens.js';

// A triple-backtick pair anywhere, or a tilde fence that opens and closes at a
// line start. Tilde fences must begin a line: runs of "~" inside TeX are
// non-breaking spaces, never fences.
const FENCED = /```[\s\S]*?```|^[ \t]{0,3}~~~[^\S\n]*\n[\s\S]*?^[ \t]{0,3}~~~/gm;
const CODE_SPAN = /`[^`\n]+`/g;
const DISPLAY_MATH = /\$\$([\s\S]+?)\$\$|\\\[([\s\S]+?)\\\]/g;
const INLINE_MATH = /\$([^\n$]+?)\$|\\\(([\s\S]+?)\\\)/g;

export const CODE_TAG = 'CODE';
export const MATH_TAG = 'MATH';

/** Replaces fenced blocks, then inline code spans, by CODE tokens. Returns { src, store }. */
export function protectCode(text) {
  const store = [];
  const keep = (match) => makeToken(CODE_TAG, store.push(match) - 1);
  const src = text.replace(FENCED, keep).replace(CODE_SPAN, keep);
  return { src, store };
}

/**
 * Puts the protected code back. With escapeAngles, every "<" and ">" of the text
 * outside the code is escaped first, so that prose is never parsed as HTML tags.
 */
export function restoreCode(src, store, { escapeAngles = false } = {}) {
  const text = escapeAngles ? src.replace(/</g, '&lt;').replace(/>/g, '&gt;') : src;
  return restoreTokens(text, CODE_TAG, store);
}

function mathEntry(display, tex, codeStore) {
  let inner = tex.trim();
  // A code span inside a formula was protected first; KaTeX gets the original text.
  if (codeStore && inner.includes(ZWSP)) inner = restoreTokens(inner, CODE_TAG, codeStore);
  return { display, tex: inner };
}

/**
 * Takes display, then inline mathematics out of the text. Returns { src, store }
 * with store entries { display, tex }. A dollar pair whose inner text begins or
 * ends with white space stays text, so two prices in one sentence are not a formula.
 * `codeStore` (optional) resolves CODE tokens that ended up inside a formula.
 */
export function extractMath(text, codeStore = null) {
  const store = [];
  const put = (display, tex) => makeToken(MATH_TAG, store.push(mathEntry(display, tex, codeStore)) - 1);
  const src = text
    .replace(DISPLAY_MATH, (_, dollars, brackets) => put(true, dollars ?? brackets))
    .replace(INLINE_MATH, (match, dollar, paren) => {
      if (dollar !== undefined) {
        if (/^\s|\s$/.test(dollar)) return match;
        return put(false, dollar);
      }
      return put(false, paren);
    });
  return { src, store };
}

// Stands in for a piece already found while the later patterns run. Like a token it holds
// no "$", backtick, backslash, white space or line break, so those patterns match exactly
// as they do over the tokens; unlike one it keeps the piece's length, so offsets stay the text's.
const FILLER = '\u0001';

/**
 * Where protectCode and extractMath find code and mathematics in text, as [start, end)
 * offsets of the text itself: { code, math }.
 */
export function protectedRanges(text) {
  const code = [];
  const math = [];
  const found = (ranges) => (match, ...rest) => {
    const at = rest[rest.length - 2];
    ranges.push([at, at + match.length]);
    return FILLER.repeat(match.length);
  };
  const src = String(text ?? '').replace(FENCED, found(code)).replace(CODE_SPAN, found(code));
  const take = found(math);
  src.replace(DISPLAY_MATH, take).replace(INLINE_MATH, (match, dollar, paren, at, whole) => {
    if (dollar !== undefined && /^\s|\s$/.test(dollar)) return match;
    return take(match, at, whole);
  });
  code.sort((a, b) => a[0] - b[0]);
  return { code, math: math.sort((a, b) => a[0] - b[0]) };
}
