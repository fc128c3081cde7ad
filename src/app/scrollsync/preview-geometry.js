// The preview's side of scroll synchronisation: where the mounted blocks, list items and
// table rows (elements tagged with data-src-offset / data-src-end) are, measured in
// content Y (the distance from the top of the preview's scrollable content), and the
// mappings between content Y and source offsets, from caches of the last measurement or
// measured in the DOM. The large-document renderer's calls come through `call`.
import { cachedOffToY, cachedYToOff, offsetAtY, offsetInUnit } from './mapping.js';

export const TAGGED = '[data-src-offset]';

/**
 * preview: the preview element; call(name, ...args): a large-document call (undefined when
 * it is not attached); textLength() and sourceText(): the editor text's length and text;
 * lineStarts(): the editor text's line-start table.
 */
export function createPreviewGeometry({ doc, preview, call, textLength, sourceText, lineStarts }) {
  const mode = () => call('mode') || null;
  // Caches of the last measurement: the top-level blocks and every tagged unit. Null
  // blocks: virtualised, where the renderer's prefix sums give them when asked (a
  // scroll mounts every frame, and most mounts are never mapped).
  let blocks = [];
  let fine = [];
  const blockList = () => blocks ?? (call('blockTops') || []);

  const previewRect = () => preview.getBoundingClientRect();
  /** Content Y of a viewport row in the preview. */
  const contentYOf = (clientY, rect = previewRect()) => clientY - rect.top - preview.clientTop + preview.scrollTop;
  const attrOffset = (el, name) => {
    const v = el.getAttribute(name);
    if (v === null || v === '') return null;
    const n = Number(v);
    return Number.isFinite(n) ? n : null;
  };
  /** The unit of one tagged element, measured. */
  function unitOf(el, rect = previewRect()) {
    const r = el.getBoundingClientRect();
    return { off: attrOffset(el, 'data-src-offset'), end: attrOffset(el, 'data-src-end'), top: contentYOf(r.top, rect), h: r.height };
  }
  const contentRoot = () => (mode() === 'window' && call('windowContainer')) || preview;
  /** Every tagged unit under root, measured, and the top-level ones among them (by offset). */
  function measureUnits(root = contentRoot()) {
    const rect = previewRect();
    const units = [];
    const tops = [];
    for (const el of root.querySelectorAll(TAGGED)) {
      const u = unitOf(el, rect);
      if (u.off === null) continue;
      units.push(u);
      if (!el.parentElement?.closest(TAGGED)) tops.push(u);
    }
    tops.sort((a, b) => a.off - b.off);
    return { units, tops };
  }
  const measureAll = () => measureUnits().units;

  /** Rebuilds block tops and the fine cache from what is mounted. */
  function buildPreviewBlockY() {
    const m = mode();
    if (m === 'virtual') {
      fine = [];
      blocks = null;
    } else if (m === 'window') {
      call('refreshWindowHeights');
      fine = measureAll();
      blocks = [];
    } else {
      ({ units: fine, tops: blocks } = measureUnits(preview));
    }
  }

  /** Preview content Y → offset from the caches, or -1. */
  function previewYToOff(y) {
    if (mode() === 'window') {
      const u = fine.length ? offsetAtY(fine, y) : -1;
      if (u >= 0 && fine.some((f) => f.top <= y && y < f.top + f.h)) return u;
      const est = call('skeletonYToOff', y);
      return Number.isFinite(est) ? est : -1;
    }
    return cachedYToOff(fine, blockList(), y, textLength());
  }

  /** Offset → preview content Y from the caches, or null. */
  function offToPreviewY(offset) {
    let off = offset;
    if (mode() === 'window') {
      const b = call('windowBounds');
      if (b) off = Math.min(b.end, Math.max(b.start, off));
    }
    return cachedOffToY(fine, blockList(), off, sourceText(), lineStarts());
  }

  /** Offset → preview content Y measured in the DOM: the finest mounted unit holding it. */
  function previewOffsetToY(offset) {
    let best = null;
    let bestOff = -1;
    let bestEnd = null;
    for (const el of contentRoot().querySelectorAll(TAGGED)) {
      const off = attrOffset(el, 'data-src-offset');
      const end = attrOffset(el, 'data-src-end');
      if (off === null || off > offset || (end !== null && end <= offset)) continue;
      if (off > bestOff || (off === bestOff && end !== null && bestEnd === null)) {
        best = el;
        bestOff = off;
        bestEnd = end;
      }
    }
    if (!best) return offToPreviewY(offset);
    const u = unitOf(best);
    if (u.end === null || !(u.end > u.off)) return u.top;
    return u.top + ((offset - u.off) / (u.end - u.off)) * u.h;
  }

  /** Preview content Y → offset measured in the DOM (probes at the row, then all units), or -1. */
  function previewYToOffDom(y) {
    const rect = previewRect();
    const clientY = rect.top + preview.clientTop + y - preview.scrollTop;
    if (clientY >= rect.top && clientY < rect.bottom) {
      for (const f of [0.5, 0.25, 0.75]) {
        const hit = doc.elementFromPoint(rect.left + rect.width * f, clientY);
        const el = hit?.closest?.(TAGGED);
        if (el && preview.contains(el)) {
          const u = unitOf(el, rect);
          if (u.off !== null && u.h > 0) return offsetInUnit(u, y);
        }
      }
    }
    return offsetAtY(measureAll(), y);
  }

  const previewCentre = () => preview.scrollTop + preview.clientHeight / 2;
  const hasOffsets = () => blockList().length > 0 || fine.length > 0 || Boolean(call('hasSkeleton'));


  return {
    previewRect, contentYOf, unitOf, measureUnits, buildPreviewBlockY, previewYToOff, offToPreviewY,
    previewOffsetToY, previewYToOffDom, previewCentre, hasOffsets,
    blocks: blockList,
    fineCount: () => fine.length,
  };
}
