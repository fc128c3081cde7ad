// Which parts of a rendered tree belong to its first screen. At the top of a document,
// what lies further down may wait for a library that is not loaded yet; what the user
// sees first may not.

/** About a screen of preview, in characters of text. */
export const FIRST_SCREEN_CHARS = 3000;

/**
 * Whether el, under root, begins within the first screen's worth of text: the text of
 * root's top-level elements before the one holding el is under the budget.
 */
export function inFirstScreen(root, el, budget = FIRST_SCREEN_CHARS) {
  let top = el;
  while (top.parentNode && top.parentNode !== root) top = top.parentNode;
  let chars = 0;
  for (let node = root.firstChild; node && node !== top; node = node.nextSibling) {
    chars += (node.textContent || '').length;
    if (chars >= budget) return false;
  }
  return true;
}

// Anything that lets a later part of the text change how an earlier part renders: a
// link reference definition, or a citation (numbered against the whole text, with a
// reference list at its end).
const WHOLE_TEXT_NEEDED = /^ {0,3}\[[^\]\n]+\]:|\[\s*-?@|\\cite|\r/m;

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
