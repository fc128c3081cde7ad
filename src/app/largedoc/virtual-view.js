// Virtualised mounting: a render with more than VIRTUAL_BLOCKS top-level blocks keeps
// its blocks unattached and mounts copies of those near the view between two spacers,
// with estimated heights until a block has been mounted and measured.
import { estimateFromNode } from './estimate.js';
import { makeFrame, setHeight } from './frame-view.js';
import { prefixSums, visibleRange } from './skeleton.js';
import { PENDING_MATH, typesetPendingMath } from '../render/math.js';

const DEFAULT_PREVIEW_H = 600;

/** render: the renderer (afterMount, highlightAll, katexLib); inWindowMode(): whether a window is mounted. */
export function createVirtual({ win, doc, libs, render, inWindowMode }) {
  const preview = doc.getElementById('preview');

  // { blocks, heights (Float64Array), prefix, start, end, frame } while virtualised.
  let v = null;
  let visibleFrame = 0;

  function vClear() {
    v = null;
    preview.replaceChildren();
  }

  /**
   * Mounts a tagged fragment virtualised; true when it did (never in window mode).
   * `marks` (optional) puts the citation and wikilink marks in place under a list of
   * blocks; each block is in one such list, before its first copy is mounted.
   */
  function vSetup(fragment, marks = null) {
    if (inWindowMode()) return false;
    const keep = preview.scrollTop;
    const blocks = Array.from(fragment.children);
    const heights = new Float64Array(blocks.length);
    // Text lengths as set up (before marks are put in), to recognise the same blocks later.
    const lengths = new Uint32Array(blocks.length);
    // Heights measured for the previous mount of the same blocks are better than estimates.
    const old = v;
    blocks.forEach((el, i) => {
      lengths[i] = el.textContent.length;
      const prev = old && old.blocks[i];
      heights[i] = prev && old.heights[i] > 0 && prev.getAttribute('data-src-offset') === el.getAttribute('data-src-offset') && old.lengths[i] === lengths[i]
        ? old.heights[i] : estimateFromNode(el);
    });
    const frame = makeFrame(doc);
    const marked = marks ? new Uint8Array(blocks.length) : null;
    v = { blocks, heights, lengths, marks, marked, prefix: prefixSums(heights), start: 0, end: 0, frame };
    preview.replaceChildren(frame.top, frame.container, frame.bottom);
    setHeight(frame.bottom, v.prefix[blocks.length]);
    const total = v.prefix[blocks.length];
    preview.scrollTop = Math.max(0, Math.min(keep, total - preview.clientHeight));
    renderVisible({ mounting: true });
    return true;
  }

  function setVirtualSpacers() {
    const n = v.blocks.length;
    setHeight(v.frame.top, v.prefix[v.start]);
    setHeight(v.frame.bottom, v.prefix[n] - v.prefix[v.end]);
  }

  /**
   * Mounts copies of the blocks near the view. `mounting`: inside the renderer's own
   * mount, which runs the after-mount steps itself.
   */
  function renderVisible({ mounting = false, again = false } = {}) {
    if (!v) return;
    const { start, end } = visibleRange(v.prefix, v.blocks.length, preview.scrollTop, preview.clientHeight || DEFAULT_PREVIEW_H);
    if (!mounting && !again && start === v.start && end === v.end) return;
    v.start = start;
    v.end = end;
    setVirtualSpacers();
    markRange(start, end);
    if (!typesetRange(start, end)) return;
    const copies = v.blocks.slice(start, end).map((el) => el.cloneNode(true));
    v.frame.container.replaceChildren(...copies);
    if (!mounting) render.afterMount(v.frame.container, 'virtual');
  }

  /** Puts the waiting citation and wikilink marks in place in the kept blocks [start, end), all in one go. */
  function markRange(start, end) {
    if (!v.marks) return;
    const fresh = [];
    for (let i = start; i < end; i++) {
      if (v.marked[i]) continue;
      v.marked[i] = 1;
      fresh.push(v.blocks[i]);
    }
    if (fresh.length) v.marks(fresh);
  }

  /**
   * Typesets the pending formulas of blocks [start, end) in the kept blocks, so that
   * every later copy has them. False while the formula library is still coming (the
   * range is mounted again once it has).
   */
  function typesetRange(start, end) {
    const pending = v.blocks.slice(start, end).filter((el) => el.querySelector(`span.${PENDING_MATH}`));
    if (pending.length === 0) return true;
    const katex = render.katexLib();
    if (!katex) {
      const mine = v;
      libs.load('katex').then(() => {
        if (v === mine) renderVisible({ mounting: false, again: true });
      }, (err) => console.warn('formulas are not available:', err));
      // Mount what there is meanwhile: the formulas show as their source.
      return true;
    }
    for (const el of pending) typesetPendingMath(el, katex);
    return true;
  }

  function scheduleRenderVisible() {
    if (!v || visibleFrame) return;
    visibleFrame = win.requestAnimationFrame(() => {
      visibleFrame = 0;
      renderVisible();
    });
  }

  /** After a virtualised mount: heights measured, spacers reset, code highlighted at once. */
  function virtualMounted() {
    if (!v) return;
    let changed = false;
    const kids = v.frame.container.children;
    for (let k = 0; k < kids.length && v.start + k < v.end; k++) {
      const h = kids[k].getBoundingClientRect().height;
      const i = v.start + k;
      if (Number.isFinite(h) && Math.abs(h - v.heights[i]) > 1) {
        v.heights[i] = h;
        changed = true;
      }
    }
    if (changed) {
      v.prefix = prefixSums(v.heights);
      setVirtualSpacers();
    }
    render.highlightAll(v.frame.container);
  }

  /** Virtualised block tops from the prefix sums, for scroll sync. */
  function blockTops() {
    if (!v) return [];
    const out = [];
    for (let i = 0; i < v.blocks.length; i++) {
      const el = v.blocks[i];
      const off = Number(el.getAttribute('data-src-offset'));
      if (!Number.isFinite(off) || el.getAttribute('data-src-offset') === null) continue;
      const endAttr = el.getAttribute('data-src-end');
      out.push({ off, end: endAttr === null ? null : Number(endAttr), top: v.prefix[i], h: v.heights[i] });
    }
    return out;
  }

  return {
    vSetup,
    vClear,
    renderVisible,
    scheduleRenderVisible,
    virtualMounted,
    blockTops,
    /** Forgets the blocks (another kind of mount replaced them). */
    forget: () => { v = null; },
    active: () => Boolean(v) && v.frame.container.isConnected,
    status: () => (v ? { start: v.start, end: v.end, blocks: v.blocks.length } : null),
  };
}
