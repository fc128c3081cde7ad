// Pure arithmetic behind the editor's mouse handling and its scroll bar.

/** Line height used when the editor cannot tell its own. */
export const FALLBACK_LINE_HEIGHT = 24;
/** A drag whose view moved by more than this many lines is treated as scrolled. */
export const SCROLLED_LINES = 3;
export const MIN_SELECTION_LIMIT = 2000;
export const SB_MIN_THUMB_PX = 28;
/** Overflow up to this many pixels shows no scroll bar. */
export const SB_MIN_OVERFLOW_PX = 4;
export const SB_PAGE_FRACTION = 0.9;

export const clamp = (n, lo, hi) => Math.min(hi, Math.max(lo, n));

export function scrolledAway(scrollDelta, lineHeight) {
  return Math.abs(scrollDelta) > SCROLLED_LINES * (lineHeight || FALLBACK_LINE_HEIGHT);
}

/**
 * Whether a plain mouse drag collapses to a caret at its anchor instead of selecting:
 * after the view moved, a span larger than the limit is not what the user saw; without
 * moving, only an absurd span (four limits) is. span is Infinity when no position is
 * under the pointer; the limit grows with the rendered viewport.
 */
export function dragCollapses({ scrollDelta, lineHeight, span, viewportChars }) {
  const limit = Math.max(MIN_SELECTION_LIMIT, 3 * viewportChars);
  return (scrolledAway(scrollDelta, lineHeight) && span > limit) || span > 4 * limit;
}

/** Offset inside a line by the pointer's vertical fraction of the line's height. */
export function interpolateInLine(lineFrom, lineLength, fraction) {
  const f = Number.isFinite(fraction) ? clamp(fraction, 0, 1) : 0;
  return lineFrom + Math.round(f * lineLength);
}

/**
 * Heights at which column selection samples one visual row each: from the top of the
 * rectangle down in steps of one line height, and the bottom itself, so the pointer's
 * row is always included.
 */
export function columnRowYs(top, bottom, lineHeight) {
  const step = lineHeight > 0 ? lineHeight : FALLBACK_LINE_HEIGHT;
  const ys = [];
  for (let y = top; y <= bottom; y += step) ys.push(y);
  if (ys.length === 0 || ys[ys.length - 1] < bottom) ys.push(bottom);
  return ys;
}

/**
 * Column ranges from the positions at the rectangle's left and right edges of each row
 * ([left, right], or null when a row lies outside the rendered view and is skipped).
 * A row starting where the previous one started is the same visual row, sampled twice.
 */
export function columnRanges(rows) {
  const ranges = [];
  for (const row of rows) {
    if (!row || row[0] == null || row[1] == null) continue;
    const from = Math.min(row[0], row[1]);
    const to = Math.max(row[0], row[1]);
    if (ranges.length && ranges[ranges.length - 1][0] === from) continue;
    ranges.push([from, to]);
  }
  return ranges;
}

/** Scroll position that puts pixel row y of the content at the middle of the view, within bounds. */
export function centredScrollTop(y, clientHeight, scrollHeight) {
  const max = Math.max(0, scrollHeight - clientHeight);
  return Math.min(max, Math.max(0, Math.round(y - clientHeight / 2)));
}

/** Thumb of the editor's own scroll bar: { hidden } or { hidden, height, top }. */
export function thumbLayout({ scrollTop, scrollHeight, clientHeight }) {
  const overflow = scrollHeight - clientHeight;
  if (!(overflow > SB_MIN_OVERFLOW_PX) || !(clientHeight > 0)) return { hidden: true, height: 0, top: 0 };
  const height = Math.min(clientHeight, Math.max(SB_MIN_THUMB_PX, (clientHeight * clientHeight) / scrollHeight));
  const top = clamp(scrollTop / overflow, 0, 1) * (clientHeight - height);
  return { hidden: false, height, top };
}

/** Scroll position for a thumb dragged to thumbTop (clamped to the track). */
export function scrollForThumb(thumbTop, thumbHeight, { scrollHeight, clientHeight }) {
  const travel = clientHeight - thumbHeight;
  if (!(travel > 0)) return 0;
  return (clamp(thumbTop, 0, travel) / travel) * (scrollHeight - clientHeight);
}

/** Characters compared at a time by minimalChange: equal runs go by as native string comparisons. */
const CHANGE_CHUNK = 4096;

/**
 * The smallest single change turning a into b, { from, to, insert }, or null when they
 * are equal. Whole-text writes go through it so the unchanged parts keep their layout,
 * and the tables kept per text (line starts, the large-document skeleton) take over what
 * lies outside it; texts of megabytes are compared chunk by chunk, then character by
 * character inside the chunk that differs.
 */
export function minimalChange(a, b) {
  if (a === b) return null;
  const max = Math.min(a.length, b.length);
  let start = 0;
  while (start + CHANGE_CHUNK <= max && a.slice(start, start + CHANGE_CHUNK) === b.slice(start, start + CHANGE_CHUNK)) start += CHANGE_CHUNK;
  while (start < max && a.charCodeAt(start) === b.charCodeAt(start)) start++;
  let endA = a.length;
  let endB = b.length;
  while (endA - CHANGE_CHUNK >= start && endB - CHANGE_CHUNK >= start
    && a.slice(endA - CHANGE_CHUNK, endA) === b.slice(endB - CHANGE_CHUNK, endB)) {
    endA -= CHANGE_CHUNK;
    endB -= CHANGE_CHUNK;
  }
  while (endA > start && endB > start && a.charCodeAt(endA - 1) === b.charCodeAt(endB - 1)) {
    endA--;
    endB--;
  }
  // Never split a surrogate pair.
  if (start > 0 && isHighSurrogate(a.charCodeAt(start - 1))) start--;
  if (endA < a.length && isLowSurrogate(a.charCodeAt(endA))) {
    endA++;
    endB++;
  }
  return { from: start, to: endA, insert: b.slice(start, endB) };
}

const isHighSurrogate = (c) => c >= 0xd800 && c <= 0xdbff;
const isLowSurrogate = (c) => c >= 0xdc00 && c <= 0xdfff;
