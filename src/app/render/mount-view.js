// Source tags on rendered elements: every top-level block, and inside list and
// table blocks every list item and table row, carries data-src-offset and
// data-src-end.
import { fineUnitOffsets } from './offsets.js';

function setRange(el, start, end) {
  el.setAttribute('data-src-offset', String(start));
  el.setAttribute('data-src-end', String(end));
}

/**
 * Tags the list items or table rows of a top-level UL, OL or TABLE block (a wrapped
 * table counts as its table) whose source is [start, end) of `text`.
 */
export function tagFineInBlock(el, text, start, end) {
  let target = el;
  if (el.tagName === 'DIV' && el.classList.contains('table-wrap')) target = el.firstElementChild;
  if (!target) return;
  const tag = target.tagName;
  if (tag !== 'UL' && tag !== 'OL' && tag !== 'TABLE') return;
  const units = fineUnitOffsets(text, start, end);
  if (units.length === 0) return;
  const parts = target.querySelectorAll(tag === 'TABLE' ? 'tr' : 'li');
  const n = Math.min(units.length, parts.length);
  for (let i = 0; i < n; i++) setRange(parts[i], units[i].start, units[i].end);
}

// Code, formulas and diagrams read left to right in any document; marking them also keeps
// them out of the guess of the block around them (dir="auto" skips elements with a dir).
const LTR_INSIDE = 'pre, code, .mdmath, .katex, .math-pending, .mermaid-wrap';

/**
 * Every block and list item takes its direction from its own first strong character, so
 * that a right-to-left paragraph reads right-to-left and the rest left-to-right, whatever
 * the interface language is.
 */
export function setBlockDirections(root) {
  for (const el of root.querySelectorAll(LTR_INSIDE)) el.setAttribute('dir', 'ltr');
  for (const el of root.children) {
    if (!el.hasAttribute('dir')) el.setAttribute('dir', 'auto');
  }
  for (const el of root.querySelectorAll('li')) el.setAttribute('dir', 'auto');
}

/**
 * Pairs the top-level elements of `root` with the block offsets while both exist.
 * With `ends` (one per offset; null for the end of the text) element i ends at
 * ends[i]; without, where the next block starts. The text ends at `lastEnd`.
 */
export function tagBlocks(root, offsets, text, lastEnd, ends = null) {
  setBlockDirections(root);
  const blocks = root.children;
  const n = Math.min(blocks.length, offsets.length);
  const endOf = (i) => {
    if (ends && i < ends.length) return ends[i] ?? lastEnd;
    return i + 1 < offsets.length ? offsets[i + 1] : lastEnd;
  };
  for (let i = 0; i < n; i++) {
    const start = offsets[i];
    const end = endOf(i);
    setRange(blocks[i], start, end);
    tagFineInBlock(blocks[i], text, start, end);
  }
}
