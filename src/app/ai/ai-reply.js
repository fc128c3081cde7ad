// What a streamed reply is: new content for the edit zone when it begins with "EDIT:",
// otherwise an answer for the chat. Decided as soon as the first five characters allow.

export const EDIT_PREFIX = 'EDIT:';

/**
 * The route of a reply accumulated so far: "unknown" while it is shorter than the prefix
 * and still a beginning of it, then "edit" or "chat" for good.
 */
export function routeReply(acc) {
  if (acc.length < EDIT_PREFIX.length && EDIT_PREFIX.startsWith(acc)) return 'unknown';
  return acc.startsWith(EDIT_PREFIX) ? 'edit' : 'chat';
}

/** The edit-zone text of an edit reply: without the prefix and one line break right after it. */
export function editTextOf(acc) {
  const rest = acc.slice(EDIT_PREFIX.length);
  if (rest.startsWith('\r\n')) return rest.slice(2);
  if (rest.startsWith('\n')) return rest.slice(1);
  return rest;
}

function count(text, piece) {
  let n = 0;
  for (let at = text.indexOf(piece); at !== -1; at = text.indexOf(piece, at + piece.length)) n++;
  return n;
}

/**
 * A text whose mathematics delimiters are balanced for rendering a reply that may still be
 * cut off: an odd number of "$$" gets one appended, then an odd number of the single "$"
 * left outside every "$$" gets one appended.
 */
export function balanceMathDelims(text) {
  let out = String(text ?? '');
  if (count(out, '$$') % 2 === 1) out += '$$';
  if (count(out.split('$$').join(''), '$') % 2 === 1) out += '$';
  return out;
}
