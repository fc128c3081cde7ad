// Placeholder tokens: U+200B, a tag, a decimal index, U+200B. Markdown and the
// sanitiser leave them alone, so protected pieces survive both and come back in
// one regular-expression pass per kind.

export const ZWSP = '\u200B';

export function makeToken(tag, index) {
  return `${ZWSP}${tag}${index}${ZWSP}`;
}

/** The pattern that finds every token of one tag; group 1 is the index. */
export function tokenPattern(tag) {
  return new RegExp(`${ZWSP}${tag}(\\d+)${ZWSP}`, 'g');
}

/**
 * Replaces every token of the tag by its entry in one pass. `entries` is an array
 * (or a function of the index); an index with no entry becomes the empty string.
 */
export function restoreTokens(text, tag, entries) {
  if (text.indexOf(ZWSP + tag) < 0) return text;
  const pick = typeof entries === 'function' ? entries : (i) => entries[i];
  return text.replace(tokenPattern(tag), (_, i) => {
    const value = pick(Number(i));
    return value == null ? '' : String(value);
  });
}
