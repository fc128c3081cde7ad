// Window mode's pure side: window bounds at blank-line blocks, the skeleton of estimated
// block heights over the whole text and its mappings between offsets and content Y,
// the spacer heights, and the virtualised visible range.
//
// The skeleton keeps offsets and heights in typed arrays, never the blocks' text: a
// block's text is read from the one source string when it is needed.
import { minimalChange } from '../editor/geometry.js';

/** The end of the window moves past at most this many blank lines after a closing "$". */
export const DOLLAR_STEPS = 200;
/** Virtualised blocks this far above and below the view are mounted, in px. */
export const VISIBLE_BUFFER = 320;

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
const clamp01 = (v) => clamp(v, 0, 1);

/**
 * [a, b) widened to blank-line block boundaries: the start back to just after the
 * nearest "\n\n" at or before a, the end on to the nearest "\n\n" at or after b; an end
 * right after a "$" (a formula closing before the blank line) moves on to the next one.
 */
export function expandToBlockBounds(text, a, b) {
  const n = text.length;
  const a0 = clamp(Math.floor(Number(a) || 0), 0, n);
  let end = clamp(Math.floor(Number(b) || 0), a0, n);
  // The nearest pair ending at or before a.
  const before = a0 >= 2 ? text.lastIndexOf('\n\n', a0 - 2) : -1;
  const start = before < 0 ? 0 : before + 2;
  const next = (from) => {
    const i = text.indexOf('\n\n', from);
    return i < 0 ? n : i;
  };
  end = next(end);
  for (let step = 0; step < DOLLAR_STEPS && end < n; step++) {
    if (text[end - 1] !== '$' && text[end - 2] !== '$') break;
    end = next(end + 2);
  }
  return { start, end };
}

const SEPARATOR = /\n{2,}/g;

/**
 * The non-blank parts of text between runs of two or more line breaks, from `from` (0
 * or the end of such a run) on: onPart(start, end) for each. Stops before a part that
 * starts at or after `stopAt` and answers its start; -1 once the text has ended.
 */
function scanParts(text, from, stopAt, onPart) {
  const sep = new RegExp(SEPARATOR);
  sep.lastIndex = from;
  let start = from;
  for (;;) {
    if (start >= stopAt) return start;
    const m = sep.exec(text);
    const end = m ? m.index : text.length;
    if (/\S/.test(text.slice(start, end))) onPart(start, end);
    if (!m) return -1;
    start = m.index + m[0].length;
  }
}

/** The non-blank parts of text between runs of two or more line breaks: [[start, end], …]. */
export function blankLineBlocks(text) {
  const starts = [];
  const ends = [];
  scanParts(text, 0, Infinity, (start, end) => {
    starts.push(start);
    ends.push(end);
  });
  return { starts, ends };
}

/** Prefix sums of heights: out[i] = heights 0 … i - 1. */
export function prefixSums(heights, count = heights.length) {
  const out = new Float64Array(count + 1);
  for (let i = 0; i < count; i++) out[i + 1] = out[i] + (Number.isFinite(heights[i]) ? heights[i] : 0);
  return out;
}

function newSkeleton(length, count) {
  return {
    length,
    count,
    off: new Float64Array(count),
    end: new Float64Array(count),
    est: new Float64Array(count),
    measured: new Float64Array(count).fill(NaN),
    prefix: null,
  };
}

/**
 * The skeleton of text: per blank-line block its offsets, estimate (estimate(blockText))
 * and measured height (NaN until measured), and the prefix sums over measured-or-estimate.
 * `prev` ({ skel, text }: the skeleton of an earlier text, made with the same estimates)
 * lends the blocks outside the part that differs, offsets moved and estimates kept, so
 * that an edit reads and estimates only the blocks it touched. The result is the same
 * as without it; no measured height is taken over.
 */
export function buildSkeleton(text, estimate, prev = null) {
  if (prev && prev.skel) {
    const change = minimalChange(prev.text, text);
    if (change) return rebuildAround(prev.skel, text, change, estimate);
    const { skel: old } = prev;
    const same = newSkeleton(text.length, old.count);
    same.off.set(old.off);
    same.end.set(old.end);
    same.est.set(old.est);
    return recomputePrefix(same);
  }
  const { starts, ends } = blankLineBlocks(text);
  const skel = newSkeleton(text.length, starts.length);
  skel.off.set(starts);
  skel.end.set(ends);
  for (let i = 0; i < skel.count; i++) skel.est[i] = estimate(text.slice(starts[i], ends[i]));
  return recomputePrefix(skel);
}

/** Index of the first of the ascending values[0 … count) at or above value (count when none is). */
function firstAtOrAbove(values, count, value) {
  let lo = 0;
  let hi = count;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (values[mid] < value) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/**
 * Where a part starts depends only on the characters just before it (two line breaks)
 * and at it (not a line break), so the old blocks before the change and after it stand:
 * the scan restarts at the last old block starting before the change and stops at the
 * first part whose start and the two line breaks before it lie after the change; from
 * there on the old blocks follow, moved by the change's length.
 */
function rebuildAround(old, text, change, estimate) {
  const delta = change.insert.length - (change.to - change.from);
  const kept = Math.max(0, firstAtOrAbove(old.off, old.count, change.from) - 1);
  const restart = kept < old.count && old.off[kept] < change.from ? old.off[kept] : 0;
  const keptAbove = restart === 0 ? 0 : kept;
  const starts = [];
  const ends = [];
  const stop = scanParts(text, restart, change.from + change.insert.length + 2, (start, end) => {
    starts.push(start);
    ends.push(end);
  });
  const tail = stop < 0 ? old.count : firstAtOrAbove(old.off, old.count, stop - delta);
  const skel = newSkeleton(text.length, keptAbove + starts.length + (old.count - tail));
  skel.off.set(old.off.subarray(0, keptAbove));
  skel.end.set(old.end.subarray(0, keptAbove));
  skel.est.set(old.est.subarray(0, keptAbove));
  let i = keptAbove;
  for (let k = 0; k < starts.length; k++, i++) {
    skel.off[i] = starts[k];
    skel.end[i] = ends[k];
    skel.est[i] = estimate(text.slice(starts[k], ends[k]));
  }
  for (let k = tail; k < old.count; k++, i++) {
    skel.off[i] = old.off[k] + delta;
    skel.end[i] = old.end[k] + delta;
    skel.est[i] = old.est[k];
  }
  return recomputePrefix(skel);
}

/** The height of skeleton block i: measured, else estimated. */
export const heightOf = (skel, i) => (Number.isFinite(skel.measured[i]) ? skel.measured[i] : skel.est[i]);

export function recomputePrefix(skel) {
  const out = new Float64Array(skel.count + 1);
  for (let i = 0; i < skel.count; i++) out[i + 1] = out[i] + heightOf(skel, i);
  skel.prefix = out;
  return skel;
}

export const totalHeight = (skel) => (skel && skel.count ? skel.prefix[skel.count] : 0);

/** Index of the last skeleton block starting at or before offset (0 when none does), or -1 without blocks. */
export function blockAt(skel, offset) {
  if (!skel || skel.count === 0) return -1;
  let lo = 0;
  let hi = skel.count - 1;
  let found = 0;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (skel.off[mid] <= offset) {
      found = mid;
      lo = mid + 1;
    } else hi = mid - 1;
  }
  return found;
}

/** Top of the skeleton block holding offset. */
export function winPrefixOf(skel, offset) {
  const i = blockAt(skel, offset);
  return i < 0 ? 0 : skel.prefix[i];
}

/** Content Y → offset over the skeleton's heights, rounded; -1 without blocks. */
export function winYToOff(skel, y) {
  if (!skel || skel.count === 0) return -1;
  let lo = 0;
  let hi = skel.count - 1;
  let found = skel.count - 1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (skel.prefix[mid + 1] > y) {
      found = mid;
      hi = mid - 1;
    } else lo = mid + 1;
  }
  const top = skel.prefix[found];
  const h = heightOf(skel, found);
  const f = h > 0 ? clamp01((y - top) / h) : 0;
  return Math.round(skel.off[found] + f * (skel.end[found] - skel.off[found]));
}

/** Offset → content Y over the skeleton's heights; 0 without blocks. */
export function winOffToY(skel, offset) {
  const i = blockAt(skel, offset);
  if (i < 0) return 0;
  const span = skel.end[i] - skel.off[i];
  const f = span > 0 ? clamp01((offset - skel.off[i]) / span) : 0;
  return skel.prefix[i] + f * heightOf(skel, i);
}

/** Spacer heights around the window [start, end): non-finite values become 0. */
export function windowSpacers(skel, start, end) {
  const fin = (v) => (Number.isFinite(v) ? Math.max(0, v) : 0);
  const top = fin(winPrefixOf(skel, start));
  const bottom = fin(totalHeight(skel) - winOffToY(skel, end));
  return { top, bottom };
}

/**
 * Stores a measured height for the skeleton block holding offset; true when it changed
 * by more than 1 px (the caller recomputes the prefix sums).
 */
export function storeMeasured(skel, offset, h) {
  const i = blockAt(skel, offset);
  if (i < 0 || !Number.isFinite(h)) return false;
  if (Math.abs(heightOf(skel, i) - h) <= 1 && Number.isFinite(skel.measured[i])) return false;
  if (Math.abs(heightOf(skel, i) - h) <= 1) {
    skel.measured[i] = h;
    return false;
  }
  skel.measured[i] = h;
  return true;
}

/**
 * The virtualised range [start, end) of blocks to mount for a view at scrollTop of
 * height viewHeight: from the first block whose bottom is below scrollTop - buffer to
 * before the first block whose top is at or below scrollTop + viewHeight + buffer. An
 * empty range becomes one block.
 */
export function visibleRange(prefix, count, scrollTop, viewHeight, buffer = VISIBLE_BUFFER) {
  if (count === 0) return { start: 0, end: 0 };
  const lo = scrollTop - buffer;
  const hi = scrollTop + viewHeight + buffer;
  let start = 0;
  while (start < count && prefix[start + 1] <= lo) start++;
  let end = start;
  while (end < count && prefix[end] < hi) end++;
  if (start >= count) start = count - 1;
  if (end <= start) end = start + 1;
  return { start, end };
}

/** Index of the last line starting at or before offset. */
export function lineOf(lineStarts, offset) {
  let lo = 0;
  let hi = lineStarts.length - 1;
  let found = 0;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (lineStarts[mid] <= offset) {
      found = mid;
      lo = mid + 1;
    } else hi = mid - 1;
  }
  return found;
}

/** Start of line i, clamped: before the first line 0, after the last the text's length. */
export function lineStartOr(lineStarts, i, length) {
  if (i <= 0) return 0;
  return i < lineStarts.length ? lineStarts[i] : length;
}

/**
 * What trimming keeps of the window [start, end) around centreLine: lines further than
 * two half windows away go. Returns { cutBefore, cutFrom }: remove blocks starting before
 * cutBefore (null: none) and blocks starting at or after cutFrom (null: none).
 */
export function trimCuts(lineStarts, centreLine, halfWindow, start, end) {
  const lo = centreLine - 2 * halfWindow;
  const hi = centreLine + 2 * halfWindow;
  const cutBefore = lo >= 0 && lo < lineStarts.length && lineStarts[lo] > start ? lineStarts[lo] : null;
  const cutFrom = hi >= 0 && hi < lineStarts.length && lineStarts[hi] < end ? lineStarts[hi] : null;
  return { cutBefore, cutFrom };
}

/** The lines shown around the window's centre: "line / lines · pct%" (line zero-based). */
export function windowPosText(line, lines) {
  if (!(lines > 0)) return '';
  return `${line + 1} / ${lines} · ${Math.round(((line + 1) / lines) * 100)}%`;
}
