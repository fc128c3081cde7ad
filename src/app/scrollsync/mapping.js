// Pure arithmetic of scroll synchronisation: line starts, offset ↔ pixel interpolation
// over measured units, and the guards that decide whether an alignment step may act.
// Units are { off, end, top, h }: a source range [off, end) (end null when unknown)
// drawn from content Y `top` over `h` pixels. Block tops are { off, top }.
import { minimalChange } from '../editor/geometry.js';

/** A single scroll step larger than this is a drag or a fling, not a wheel step. */
export const JUMP_PX = 800;
/** Input on a pane within this window means the user is moving that pane. */
export const INPUT_WINDOW_MS = 600;
/** The settle timers accept input this old. */
export const SETTLE_INPUT_MS = 900;
/** A jump seen this long after our own preview write is the user's, not an echo. */
export const ECHO_MS = 1500;
/** After a click in the preview, editor scrolling leaves the preview alone this long. */
export const ANCHOR_MS = 1300;
export const SETTLE_MS = 300;
/** The driver mark is dropped this long after a "scrollend". */
export const SCROLLEND_RESET_MS = 120;
/** The driver mark of a click-driven positioning lasts this long. */
export const CLICK_MARK_MS = 300;
/** Direction guard of preview → editor steps. */
export const GLITCH_PX = 80;
export const BACKWARD_SLACK_PX = 2;
export const DEFAULT_LINE_HEIGHT = 23.8;
/** Block-level jumps leave this gap above the block. */
export const JUMP_GAP_PX = 20;
/** A click in the editor recentres the preview only by up to this many preview heights. */
export const CLICK_MAX_MOVE_SCREENS = 2.5;

export const clamp01 = (x) => (Number.isFinite(x) ? Math.min(1, Math.max(0, x)) : 0);
export const clampTo = (x, lo, hi) => Math.min(hi, Math.max(lo, x));

/**
 * Start offset of every line of text, ascending; the first is 0. With `prev`, the table
 * { text, starts } of an earlier text: only the lines of the part that differs are read
 * again (an edit of a long text costs its own lines, not the text's).
 */
export function buildLineStarts(text, prev = null) {
  if (prev && prev.text === text) return prev.starts;
  const change = prev ? minimalChange(prev.text, text) : null;
  if (!change) return breaksFrom(text, 0, text.length, [0]);
  const { starts: old } = prev;
  const delta = change.insert.length - (change.to - change.from);
  // Lines starting at or before the change keep their starts; those whose line break
  // lies after it move by the change's length; the breaks inside it are read anew.
  const keep = lastAtOrBefore(old, change.from) + 1;
  const starts = breaksFrom(text, change.from, change.from + change.insert.length, old.slice(0, keep));
  for (let k = lastAtOrBefore(old, change.to) + 1; k < old.length; k++) starts.push(old[k] + delta);
  return starts;
}

/** starts with the start of the line after each line break in text[from, to). */
function breaksFrom(text, from, to, starts) {
  for (let i = text.indexOf('\n', from); i !== -1 && i < to; i = text.indexOf('\n', i + 1)) starts.push(i + 1);
  return starts;
}

/** Index of the last element of an ascending list that is ≤ value; -1 when none. */
export function lastAtOrBefore(list, value, key = (x) => x) {
  let lo = 0;
  let hi = list.length - 1;
  let found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (key(list[mid]) <= value) {
      found = mid;
      lo = mid + 1;
    } else hi = mid - 1;
  }
  return found;
}

/** 0-based line index of offset in a line-start table. */
export function lineIndexOf(lineStarts, offset) {
  return Math.max(0, lastAtOrBefore(lineStarts, offset));
}

const hasEnd = (u) => u.end != null && u.end > u.off;

/** The finer of two candidate units: larger start, then one with an end. */
function finer(best, u) {
  if (!best || u.off > best.off) return u;
  if (u.off === best.off && hasEnd(u) && !hasEnd(best)) return u;
  return best;
}

/** The finest unit whose range holds offset (start ≤ offset < end, or start ≤ offset without an end). */
export function unitAtOffset(units, offset) {
  let best = null;
  for (const u of units) {
    if (u.off <= offset && (u.end == null || u.end > offset)) best = finer(best, u);
  }
  return best;
}

/** The finest unit drawn across y (top ≤ y < top + h). */
export function unitAtY(units, y) {
  let best = null;
  for (const u of units) {
    if (u.h > 0 && u.top <= y && y < u.top + u.h) best = finer(best, u);
  }
  return best;
}

/** Offset at y inside unit: proportional over its height when it has an end, else its start. */
export function offsetInUnit(u, y) {
  if (!hasEnd(u)) return u.off;
  return u.off + clamp01((y - u.top) / u.h) * (u.end - u.off);
}

/** Content Y of offset inside unit: proportional over its range when it has an end, else its top. */
export function yInUnit(u, offset) {
  if (!hasEnd(u)) return u.top;
  return u.top + clamp01((offset - u.off) / (u.end - u.off)) * u.h;
}

/**
 * Offset at y when y falls between units (a gap or padding): from the end (or start) of the
 * nearest unit above to the start of the nearest below, linearly across the gap; one side
 * only gives that side; nothing gives -1.
 */
export function offsetInGap(units, y) {
  let above = null;
  let below = null;
  for (const u of units) {
    if (!(u.h > 0)) continue;
    const bottom = u.top + u.h;
    if (bottom <= y && (!above || bottom > above.top + above.h || (bottom === above.top + above.h && u.off > above.off))) above = u;
    if (u.top > y && (!below || u.top < below.top || (u.top === below.top && u.off < below.off))) below = u;
  }
  const aboveOff = above ? (hasEnd(above) ? above.end : above.off) : null;
  if (above && below) {
    const from = above.top + above.h;
    const span = below.top - from;
    const to = Math.max(aboveOff, below.off);
    return span > 0 ? aboveOff + clamp01((y - from) / span) * (to - aboveOff) : aboveOff;
  }
  if (above) return aboveOff;
  if (below) return below.off;
  return -1;
}

/** Offset at y measured over units: inside a unit, else across the gap. */
export function offsetAtY(units, y) {
  const u = unitAtY(units, y);
  return u ? offsetInUnit(u, y) : offsetInGap(units, y);
}

/**
 * Offset at y from block tops alone: the first offset before the first block, the last
 * past the last block's top, else linear between a block's offset and the next one's by
 * the position between their tops. textLength stands for the offset after the last block.
 */
export function blockYToOff(blocks, y, textLength) {
  if (!blocks.length) return -1;
  if (y < blocks[0].top) return blocks[0].off;
  const i = lastAtOrBefore(blocks, y, (b) => b.top);
  if (i >= blocks.length - 1) return blocks[blocks.length - 1].off;
  const a = blocks[i];
  const b = blocks[i + 1];
  const span = b.top - a.top;
  const nextOff = b.off ?? textLength;
  return span > 0 ? a.off + clamp01((y - a.top) / span) * (nextOff - a.off) : a.off;
}

/**
 * Content Y of offset from block tops: inside the last block starting at or before it,
 * by line number in a fenced code block (its lines are equally high), else by characters.
 * blocks: [{ off, top, end, h }] where end and h describe the block; text: the source.
 * null when there are no blocks.
 */
export function blockOffToY(blocks, offset, text, lineStarts) {
  if (!blocks.length) return null;
  const i = Math.max(0, lastAtOrBefore(blocks, offset, (b) => b.off));
  const b = blocks[i];
  const end = b.end ?? (blocks[i + 1] ? blocks[i + 1].off : text.length);
  const h = b.h ?? (blocks[i + 1] ? blocks[i + 1].top - b.top : 0);
  if (!(end > b.off) || !(h > 0)) return b.top;
  if (text.startsWith('```', b.off) && lineStarts?.length) {
    const first = lineIndexOf(lineStarts, b.off);
    const lines = lineIndexOf(lineStarts, Math.max(b.off, end - 1)) - first + 1;
    if (lines > 1) {
      const line = lineIndexOf(lineStarts, Math.min(offset, end - 1)) - first + 1;
      return b.top + clamp01((line - 1) / (lines - 1)) * h;
    }
  }
  return b.top + clamp01((offset - b.off) / (end - b.off)) * h;
}

/** Offset → preview Y from the caches: the finest fine unit holding it, else block tops. */
export function cachedOffToY(fine, blocks, offset, text, lineStarts) {
  const u = unitAtOffset(fine, offset);
  if (u) return yInUnit(u, offset);
  return blockOffToY(blocks, offset, text, lineStarts);
}

/** Preview Y → offset from the caches: the finest fine unit across y, else block tops. */
export function cachedYToOff(fine, blocks, y, textLength) {
  const u = unitAtY(fine, y);
  if (u) return Math.min(textLength, offsetInUnit(u, y));
  return blockYToOff(blocks, y, textLength);
}

/** Position in the target pane proportional to the source's: for documents without offsets. */
export function proportional(srcTop, srcRange, dstRange) {
  if (!(srcRange > 0) || !(dstRange > 0)) return 0;
  return clamp01(srcTop / srcRange) * dstRange;
}

/** Scroll position that puts content Y y at the middle of a view, within its range. */
export function centredTop(y, clientHeight, scrollHeight) {
  return clampTo(y - clientHeight / 2, 0, Math.max(0, scrollHeight - clientHeight));
}

/** A scroll step larger than the jump threshold (the first event, prev null, is none). */
export function isJump(prev, now) {
  return prev != null && Number.isFinite(prev) && Math.abs(now - prev) > JUMP_PX;
}

/** Whether an event at time `at` (null: never) lies within ms of now. */
export const within = (at, now, ms) => at != null && now - at <= ms;

/**
 * An offset taken at the editor's centre is a mis-hit when it lies more than the visible
 * height (in pixels, taken as characters) before the line at the view's top or after the
 * line at its bottom.
 */
export function plausibleOffset(offset, topLineStart, bottomLineStart, visibleHeight) {
  return offset >= topLineStart - visibleHeight && offset <= bottomLineStart + visibleHeight;
}

/**
 * Direction guard of a preview → editor step. The preview moves forward when there is no
 * previous centre or its centre did not go back by more than 2 px; moving forward, a wanted
 * editor position more than 80 px above the actual one is a glitch, moving backward one
 * more than 80 px below it. Returns { skip, forward }.
 */
export function directionGuard({ prevCentre, centre, wanted, actual }) {
  const forward = prevCentre == null || centre >= prevCentre - BACKWARD_SLACK_PX;
  const skip = forward ? wanted < actual - GLITCH_PX : wanted > actual + GLITCH_PX;
  return { skip, forward };
}

/** A usable scroll target: a finite number, not negative. */
export const validTarget = (y) => typeof y === 'number' && Number.isFinite(y) && y >= 0;

/**
 * Offset clicked in a unit: its start, or with an end after the start the pointer's
 * fraction of the unit's height over its range, rounded.
 */
export function clickOffset(u, pointerY) {
  if (!hasEnd(u)) return u.off;
  return Math.round(u.off + clamp01((pointerY - u.top) / u.h) * (u.end - u.off));
}
