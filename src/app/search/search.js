// Literal, case-sensitive search over the editor text: match offsets, stepping and
// replacing, as plain functions of strings (no DOM, no editor).

/**
 * Start offsets of every occurrence of `query` in `text`, ascending. The scan goes on
 * after the end of each occurrence, so matches never overlap ("aaa" holds one "aa").
 * An empty query has no matches.
 */
export function findMatches(text, query) {
  const out = [];
  if (!query) return out;
  const step = query.length;
  let at = text.indexOf(query, 0);
  while (at !== -1) {
    out.push(at);
    at = text.indexOf(query, at + step);
  }
  return out;
}

/**
 * The match to select when stepping from the selection selStart..selEnd: forward, the
 * first match starting at or after selEnd, else the first; backward, the last match
 * starting before selStart, else the last. -1 when there are no matches.
 */
export function stepIndex(matches, direction, selStart, selEnd) {
  const n = matches.length;
  if (n === 0) return -1;
  if (direction < 0) {
    // Last index whose offset is < selStart.
    let lo = 0;
    let hi = n;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (matches[mid] < selStart) lo = mid + 1;
      else hi = mid;
    }
    return lo === 0 ? n - 1 : lo - 1;
  }
  // First index whose offset is >= selEnd.
  let lo = 0;
  let hi = n;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (matches[mid] < selEnd) lo = mid + 1;
    else hi = mid;
  }
  return lo === n ? 0 : lo;
}

/** The count shown beside the query: "current/total" (current from 1), "0/0" without matches. */
export function countLabel(index, total) {
  if (total === 0 || index < 0) return '0/0';
  return `${index + 1}/${total}`;
}

/**
 * The text with every non-overlapping occurrence of `query`, scanned left to right,
 * replaced by `replacement` (taken literally: no "$" patterns). Also answers how many
 * were replaced.
 */
export function replaceAllText(text, query, replacement) {
  if (!query) return { text, count: 0 };
  const parts = [];
  let count = 0;
  let from = 0;
  let at = text.indexOf(query, 0);
  while (at !== -1) {
    parts.push(text.slice(from, at), replacement);
    count++;
    from = at + query.length;
    at = text.indexOf(query, from);
  }
  if (count === 0) return { text, count: 0 };
  parts.push(text.slice(from));
  return { text: parts.join(''), count };
}

/** Pieces of a text node split at each occurrence: [{text, match}] in order, or null without one. */
export function splitAtMatches(text, query) {
  if (!query) return null;
  let at = text.indexOf(query);
  if (at === -1) return null;
  const pieces = [];
  let from = 0;
  while (at !== -1) {
    if (at > from) pieces.push({ text: text.slice(from, at), match: false });
    pieces.push({ text: query, match: true });
    from = at + query.length;
    at = text.indexOf(query, from);
  }
  if (from < text.length) pieces.push({ text: text.slice(from), match: false });
  return pieces;
}
