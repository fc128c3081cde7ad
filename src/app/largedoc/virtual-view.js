// Virtualised mounting: a render with more than VIRTUAL_BLOCKS top-level blocks keeps
// its blocks and mounts those near the view between two spacers, with estimated heights
// until a block has been mounted and measured. A block is mounted as it is, not a copy:
// scrolling then allocates no new nodes (less garbage, fewer major collections while
// scrolling), and what was done to a block while mounted (formulas fitted, images
// resolved) is still there when it comes back. With citation and wikilink marks waiting,
// copies are mounted instead: a re-render compares the kept blocks with the new ones as
// trees, so they stay as they were made.
import { estimateFromNode } from './estimate.js';
import { makeFrame, setHeight } from './frame-view.js';
import { prefixSums, visibleRange } from './skeleton.js';
import { PENDING_MATH, typesetPendingMath } from '../render/math.js';

const DEFAULT_PREVIEW_H = 600;
// An idle period is used for typesetting while it has this much time left, in ms.
const IDLE_MIN_MS = 4;

/** render: the renderer (afterMount, highlightAll, highlightIfLoaded, highlightLoaded, katexLib); inWindowMode(): whether a window is mounted. */
export function createVirtual({ win, doc, libs, render, inWindowMode }) {
  const preview = doc.getElementById('preview');

  // { blocks, heights (Float64Array), prefix, start, end, frame, mounted } while virtualised;
  // mounted: the elements in the container, for blocks [start, end).
  let v = null;
  let visibleFrame = 0;
  let idleTask = 0;
  let measureFrame = 0;

  function vClear() {
    v = null;
    preview.replaceChildren();
  }

  /**
   * Mounts a tagged fragment virtualised; true when it did (never in window mode).
   * `marks` (optional) puts the citation and wikilink marks in place under a list of
   * blocks; each block is in one such list, before it is first mounted. `markup`
   * (optional): per block its markup before tagging; a mounted block of the previous
   * render with the same markup stays mounted as it is (only its source tags change), so
   * an edit lays out only what changed. With marks, a mounted block stays when, marks in
   * place, it comes out the same as the new block (see takeMounted).
   */
  function vSetup(fragment, marks = null, markup = null) {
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
    // The markup before tagging says which blocks are the same. Marks put in later (a number,
    // a resolved page) are not in it, so with marks it only pairs candidates (by kind and
    // text length), which takeMounted compares once both are marked.
    let sigs = null;
    if (marks) sigs = blocks.map((el, i) => `${el.tagName}:${lengths[i]}`);
    else if (markup && markup.length === blocks.length) sigs = markup;
    const reusable = sigs ? mountedBlocks(old) : null;
    const typeset = new Uint8Array(blocks.length);
    const lit = new Uint8Array(blocks.length);
    const kept = !marks && sigs ? keepSameBlocks(old, blocks, sigs, typeset, lit) : null;
    if (reusable) reusable.kept = kept;
    const frame = reusable ? old.frame : makeFrame(doc);
    // The engine's scroll anchoring would move the view whenever blocks come and go above
    // a block that stays (spacers stand for heights without margins): the spacers alone
    // place what is mounted.
    for (const el of [frame.top, frame.container, frame.bottom]) el.style.overflowAnchor = 'none';
    const marked = marks ? new Uint8Array(blocks.length) : null;
    v = {
      blocks, heights, lengths, marks, marked, sigs, prefix: prefixSums(heights), start: 0, end: 0, frame, mounted: [], tops: null, tagged: null, typeset, lit,
    };
    if (!reusable) preview.replaceChildren(frame.top, frame.container, frame.bottom);
    setHeight(frame.bottom, v.prefix[blocks.length]);
    const total = v.prefix[blocks.length];
    preview.scrollTop = Math.max(0, Math.min(keep, total - preview.clientHeight));
    renderVisible({ mounting: true, reuse: reusable });
    return true;
  }

  /**
   * Where the previous mount had a block of the same markup at the same place, that block
   * (its formulas typeset and its code highlighted as far as they were) stands for the new
   * one, with the new one's source tags: an edit then leaves no block to typeset again,
   * and the ones it replaces no garbage. Without marks only (a mark may change without
   * the markup). Answers the kept blocks by their new index (null when none were).
   */
  function keepSameBlocks(old, blocks, sigs, typeset, lit) {
    if (!old || !old.sigs || old.marks || old.blocks.length !== blocks.length) return null;
    const kept = new Map();
    for (let i = 0; i < blocks.length; i++) {
      if (old.sigs[i] !== sigs[i] || !retag(old.blocks[i], blocks[i])) continue;
      blocks[i] = old.blocks[i];
      typeset[i] = old.typeset[i];
      lit[i] = old.lit[i];
      kept.set(blocks[i], i);
    }
    return kept;
  }

  /**
   * The blocks the previous virtualised mount has in the preview, by their markup (in
   * order), with their measured heights; null when there are none to keep.
   */
  function mountedBlocks(old) {
    if (!old || !old.sigs || old.mounted.length === 0) return null;
    const { frame } = old;
    if (frame.container.parentNode !== preview || frame.top.parentNode !== preview || frame.bottom.parentNode !== preview
      || preview.childElementCount !== 3) return null;
    const bySig = new Map();
    old.mounted.forEach((el, k) => {
      const i = old.start + k;
      const sig = old.sigs[i];
      if (!bySig.has(sig)) bySig.set(sig, []);
      bySig.get(sig).push({
        el, block: old.blocks[i], at: k, height: old.heights[i], typeset: old.typeset[i], lit: old.lit[i],
      });
    });
    return { bySig, mounted: old.mounted, last: -1, kept: null };
  }

  /**
   * A mounted element of the previous render that stands for block i (same markup, after
   * the last one taken, so that kept elements stay in their order; not a block kept for
   * another place), with block i's source tags, or null. Without marks the element is
   * the previous block itself, and it becomes block i.
   */
  function takeMounted(reuse, i) {
    const list = reuse.bySig.get(v.sigs[i]);
    if (!list) return null;
    const elsewhere = (found) => reuse.kept && reuse.kept.has(found.el) && reuse.kept.get(found.el) !== i;
    while (list.length && (list[0].at <= reuse.last || elsewhere(list[0]))) list.shift();
    if (!list.length) return null;
    const found = list[0];
    if (v.marks && !sameMarkedBlock(found.block, v.blocks[i])) return null;
    if (found.el !== v.blocks[i] && !retag(found.el, v.blocks[i])) return null;
    list.shift();
    reuse.last = found.at;
    v.heights[i] = found.height;
    if (!v.marks) {
      v.blocks[i] = found.el;
      v.typeset[i] = found.typeset;
      v.lit[i] = found.lit;
    }
    return found.el;
  }

  /**
   * Whether the previous mount's block (its marks in place; the block is not used again)
   * and the new one (marks in place too, see markRange) are the same but for their source
   * tags: then a copy of the one shows the other. The trees are compared node by node,
   * which unlike their markup needs no serialising of either.
   */
  function sameMarkedBlock(was, block) {
    // The new block's code is highlighted before it is mounted (see highlightRange); the
    // previous one's may not have been yet.
    render.highlightIfLoaded(was);
    return retag(was, block) && was.isEqualNode(block);
  }

  /** Gives a kept block the source tags of the new block (the block and its list items or rows); false when they do not pair. */
  function retag(kept, block) {
    const from = block.querySelectorAll('[data-src-offset]');
    const to = kept.querySelectorAll('[data-src-offset]');
    if (from.length !== to.length) return false;
    const copyTags = (a, b) => {
      for (const name of ['data-src-offset', 'data-src-end']) {
        const value = a.getAttribute(name);
        if (value === null) b.removeAttribute(name);
        else if (b.getAttribute(name) !== value) b.setAttribute(name, value);
      }
    };
    copyTags(block, kept);
    from.forEach((el, k) => copyTags(el, to[k]));
    return true;
  }

  function setVirtualSpacers() {
    const n = v.blocks.length;
    setHeight(v.frame.top, v.prefix[v.start]);
    setHeight(v.frame.bottom, v.prefix[n] - v.prefix[v.end]);
  }

  /**
   * Mounts the blocks near the view. `mounting`: inside the renderer's own mount, which
   * runs the after-mount steps itself.
   */
  function renderVisible({ mounting = false, again = false, reuse = null } = {}) {
    if (!v) return;
    const { start, end } = visibleRange(v.prefix, v.blocks.length, preview.scrollTop, preview.clientHeight || DEFAULT_PREVIEW_H);
    if (!mounting && !again && start === v.start && end === v.end) return;
    // A preview scrolled to its end stays there when the last blocks come out taller or
    // shorter than their estimate: that is where the user dragged it.
    const atEnd = !mounting && end >= v.blocks.length && preview.scrollTop + preview.clientHeight >= preview.scrollHeight - 1;
    const before = { start: v.start, end: v.end };
    v.start = start;
    v.end = end;
    setVirtualSpacers();
    markRange(start, end);
    if (!typesetRange(start, end)) return;
    highlightRange(start, end);
    if (reuse) mountReusing(reuse);
    else mountBlocks(before, mounting || again);
    if (!mounting) render.afterMount(v.frame.container, 'virtual');
    if (atEnd) preview.scrollTop = preview.scrollHeight - preview.clientHeight;
    scheduleIdleTypeset();
  }

  /** What is mounted for block i: the block itself, or a copy while marks wait (see the top). */
  const shown = (i) => (v.marks ? v.blocks[i].cloneNode(true) : v.blocks[i]);

  /**
   * Puts the blocks [v.start, v.end) in the container. Blocks that were already mounted
   * (range `before`) stay as they are, with their layout: scrolling adds and removes
   * blocks only at the edges. `fresh`: every block put in anew (a new mount, or kept
   * blocks that changed).
   */
  function mountBlocks(before, fresh) {
    const { start, end, frame } = v;
    const from = Math.max(start, before.start);
    const to = Math.min(end, before.end);
    const range = (a, b) => {
      const out = [];
      for (let i = a; i < b; i++) out.push(shown(i));
      return out;
    };
    if (fresh || from >= to) {
      v.mounted = range(start, end);
      frame.container.replaceChildren(...v.mounted);
      return;
    }
    const old = v.mounted;
    for (let i = before.start; i < from; i++) old[i - before.start].remove();
    for (let i = to; i < before.end; i++) old[i - before.start].remove();
    const kept = old.slice(from - before.start, to - before.start);
    const above = range(start, from);
    const below = range(to, end);
    if (above.length) frame.container.prepend(...above);
    if (below.length) frame.container.append(...below);
    v.mounted = above.concat(kept, below);
  }

  /**
   * A new mount's blocks where the previous mount's elements that stand for new blocks
   * stay in place: the others are removed and new ones go in between, so kept elements
   * are never taken out of the page (which would lay them out anew).
   */
  function mountReusing(reuse) {
    const { start, end, frame } = v;
    const wanted = [];
    for (let i = start; i < end; i++) wanted.push(takeMounted(reuse, i) || shown(i));
    const staying = new Set(wanted);
    for (const el of reuse.mounted) if (!staying.has(el)) el.remove();
    const { container } = frame;
    let cur = container.firstChild;
    for (const el of wanted) {
      if (el === cur) cur = cur.nextSibling;
      else container.insertBefore(el, cur);
    }
    while (cur) {
      const next = cur.nextSibling;
      cur.remove();
      cur = next;
    }
    v.mounted = wanted;
    if (reuse.last >= 0) {
      v.prefix = prefixSums(v.heights);
      setVirtualSpacers();
    }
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
   * Typesets the pending formulas of blocks [start, end) before they are mounted. False
   * while the formula library is still coming (the range is mounted again once it has).
   */
  function typesetRange(start, end) {
    const pending = [];
    for (let i = start; i < end; i++) if (mathPending(i)) pending.push(i);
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
    for (const i of pending) {
      typesetPendingMath(v.blocks[i], katex);
      v.typeset[i] = 1;
    }
    return true;
  }

  /** Whether block i still has formulas to typeset; marks it done when it has none. */
  function mathPending(i) {
    if (v.typeset[i]) return false;
    if (v.blocks[i].querySelector(`span.${PENDING_MATH}`)) return true;
    v.typeset[i] = 1;
    return false;
  }

  /** Whether block i still has code to highlight; marks it done when it has none. */
  function codePending(i) {
    if (v.lit[i]) return false;
    if (v.blocks[i].querySelector('pre code')) return true;
    v.lit[i] = 1;
    return false;
  }

  /**
   * Highlights the code of blocks [start, end) before they are mounted, once the
   * highlighting library is loaded (so that they compare equal to the previous mount's
   * blocks, which were highlighted the same way). Before that, the mounted blocks load it
   * and are highlighted in place (see virtualMounted).
   */
  function highlightRange(start, end) {
    for (let i = start; i < end; i++) {
      if (!codePending(i)) continue;
      if (!render.highlightIfLoaded(v.blocks[i])) return;
      v.lit[i] = 1;
    }
  }

  /**
   * The blocks not mounted yet have their formulas typeset and their code highlighted
   * while the page is idle, those nearest the mounted range first: a scroll then mounts
   * them ready, and the frame that mounts a block only lays it out. Nothing before the
   * formula or highlighting library is loaded (the first mount with formulas loads it and
   * mounts again; the first with code loads the other).
   */
  function scheduleIdleTypeset() {
    if (idleTask || !v || typeof win.requestIdleCallback !== 'function') return;
    idleTask = win.requestIdleCallback(typesetWhileIdle);
  }

  function typesetWhileIdle(deadline) {
    idleTask = 0;
    if (!v) return;
    const katex = render.katexLib();
    const hl = render.highlightLoaded();
    if (!katex && !hl) return;
    const pending = (i) => (katex && mathPending(i)) || (hl && codePending(i));
    while (deadline.timeRemaining() > IDLE_MIN_MS) {
      const i = nearestPending(pending);
      if (i < 0) return;
      if (katex && !v.typeset[i]) {
        typesetPendingMath(v.blocks[i], katex);
        v.typeset[i] = 1;
      }
      if (hl && !v.lit[i]) {
        render.highlightIfLoaded(v.blocks[i]);
        v.lit[i] = 1;
      }
    }
    scheduleIdleTypeset();
  }

  /**
   * The unmounted block nearest the mounted range for which pending(i) holds, or -1. The
   * mounted blocks are the mount's own (typesetting one here would change its height
   * unmeasured).
   */
  function nearestPending(pending) {
    const n = v.blocks.length;
    for (let d = 0; v.end + d < n || v.start - 1 - d >= 0; d++) {
      if (v.end + d < n && pending(v.end + d)) return v.end + d;
      if (v.start - 1 - d >= 0 && pending(v.start - 1 - d)) return v.start - 1 - d;
    }
    return -1;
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
    measureMounted();
    render.highlightAll(v.frame.container);
  }

  /**
   * Content of the mounted container changed height after its mount (formulas fitted
   * later): its blocks are measured on the next frame, by when the page has laid them
   * out anyway (a mount in between measures them as well).
   */
  function remeasureLater(container) {
    if (!v || container !== v.frame.container || measureFrame) return;
    measureFrame = win.requestAnimationFrame(() => {
      measureFrame = 0;
      measureMounted();
    });
  }

  /** The mounted blocks' heights measured, into the prefix sums and spacers. */
  function measureMounted() {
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
      v.tops = null;
      setVirtualSpacers();
    }
  }

  /**
   * Virtualised block tops from the prefix sums, for scroll sync; the same list until a
   * height changes. The blocks' source tags are read once per mount of a document.
   */
  function blockTops() {
    if (!v) return [];
    if (v.tops) return v.tops;
    if (!v.tagged) {
      v.tagged = [];
      v.blocks.forEach((el, i) => {
        const at = el.getAttribute('data-src-offset');
        const off = Number(at);
        if (at === null || !Number.isFinite(off)) return;
        const endAttr = el.getAttribute('data-src-end');
        v.tagged.push({ i, off, end: endAttr === null ? null : Number(endAttr) });
      });
    }
    v.tops = Object.freeze(v.tagged.map(({ i, off, end }) => Object.freeze({ off, end, top: v.prefix[i], h: v.heights[i] })));
    return v.tops;
  }

  return {
    vSetup,
    vClear,
    renderVisible,
    scheduleRenderVisible,
    virtualMounted,
    remeasureLater,
    blockTops,
    /** Forgets the blocks (another kind of mount replaced them). */
    forget: () => { v = null; },
    active: () => Boolean(v) && v.frame.container.isConnected,
    status: () => (v ? { start: v.start, end: v.end, blocks: v.blocks.length } : null),
  };
}
