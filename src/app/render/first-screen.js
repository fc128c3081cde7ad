// Which parts of a rendered tree belong to its first screen. At the top of a document,
// what lies further down may wait for a library that is not loaded yet; what the user
// sees first may not.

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
