// Which top-level element came from which Markdown block. The parser's output gets
// an empty marker element before every block; the sanitiser keeps the markers, so
// after sanitising every surviving element is paired with its own block, even when
// the blocks before it (a comment, a script, a frame) were removed entirely.

export const BLOCK_MARK_TYPE = 'tovaBlockMark';
const MARK_ATTR = 'data-tova-block';

/** A value that a document cannot guess, so its own markup is never taken for a marker. */
export function newMarkNonce() {
  return `m${Math.random().toString(36).slice(2)}${Date.now().toString(36)}`;
}

/** The Markdown parser extension that draws a marker token. */
export const blockMarkExtension = Object.freeze({
  name: BLOCK_MARK_TYPE,
  // <hr> ends an open paragraph, so markers stay between top-level blocks.
  renderer: (token) => `<hr ${MARK_ATTR}="${token.nonce}:${token.index}">`,
});

/**
 * The block tokens with a marker token before each one that has source text
 * (the same blocks that get a source offset). Keeps the reference-link table.
 */
export function withBlockMarks(tokens, nonce) {
  const out = [];
  let index = 0;
  for (const token of tokens) {
    if (token.type !== 'space' && token.raw) out.push({ type: BLOCK_MARK_TYPE, raw: '', nonce, index: index++ });
    out.push(token);
  }
  out.links = tokens.links;
  return out;
}

function markIndex(el, nonce) {
  const value = el.getAttribute(MARK_ATTR);
  if (!value || !value.startsWith(`${nonce}:`)) return -1;
  const n = Number(value.slice(nonce.length + 1));
  return Number.isInteger(n) && n >= 0 ? n : -1;
}

function topLevelOf(node, root) {
  let n = node;
  while (n.parentNode && n.parentNode !== root) n = n.parentNode;
  return n.parentNode === root ? n : null;
}

/**
 * Reads and removes the markers under root. Answers, for every top-level element
 * in order, the range of blocks it came from, [first, last]: the last marker before
 * it, through the last marker inside it (an element that swallowed later blocks,
 * such as an unclosed HTML element). Markers of any other nonce are removed as well.
 */
export function readBlockMarks(root, nonce) {
  const marks = Array.from(root.querySelectorAll(`hr[${MARK_ATTR}]`));
  const topMarks = new Map();
  const firstNested = new Map();
  const lastNested = new Map();
  for (const mark of marks) {
    const index = markIndex(mark, nonce);
    if (mark.parentNode === root) {
      topMarks.set(mark, index);
    } else {
      const top = topLevelOf(mark, root);
      if (top && index >= 0) {
        if (!firstNested.has(top)) firstNested.set(top, index);
        lastNested.set(top, index);
      }
      mark.remove();
    }
  }
  const blocks = [];
  let current = -1;
  for (const el of Array.from(root.children)) {
    if (topMarks.has(el)) {
      const index = topMarks.get(el);
      if (index >= 0) current = index;
      el.remove();
      continue;
    }
    if (current < 0 && firstNested.has(el)) current = firstNested.get(el);
    const first = Math.max(current, 0);
    const last = Math.max(first, lastNested.get(el) ?? first);
    blocks.push([first, last]);
    // What follows an element that swallowed blocks belongs to the last of them.
    current = Math.max(current, last);
  }
  return blocks;
}

/**
 * The source range of every top-level element from the blocks it came from:
 * { offsets, ends }, where an element ends where the block after its last one
 * starts (null: at the end of the text).
 */
export function elementRanges(blocks, offsets) {
  if (offsets.length === 0) return { offsets: [], ends: [] };
  const clamp = (b) => Math.min(b, offsets.length - 1);
  return {
    offsets: blocks.map(([first]) => offsets[clamp(first)]),
    ends: blocks.map(([, last]) => (last + 1 < offsets.length ? offsets[last + 1] : null)),
  };
}
