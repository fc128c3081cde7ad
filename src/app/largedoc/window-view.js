// Window mode: a text over the window-mode threshold is never parsed whole while
// browsing. A window of source around the editor's centre (or, when the preview is
// scrolled, around the preview's centre) is parsed and mounted between spacers sized
// from a skeleton of estimated block heights over the whole text, so that the preview's
// scroll bar covers the whole document. Edits re-render only the window.
import { createProbeCache, estBlockByRaw } from './estimate.js';
import { makeFrame, setHeight } from './frame-view.js';
import {
  buildSkeleton, expandToBlockBounds, lineOf, lineStartOr, recomputePrefix, storeMeasured,
  trimCuts, windowPosText, windowSpacers, winYToOff,
} from './skeleton.js';
import { runWindowPipeline } from './window-pipeline.js';
import { plausibleOffset } from '../scrollsync/mapping.js';

const DEFAULT_PREVIEW_H = 600;
const DEFAULT_EDITOR_H = 600;
/** Preview input this recent makes the preview the driver for positioning, in ms. */
const PREVIEW_DRIVING_MS = 250;
/** A covered preview centre whose skeleton target is this near the window needs nothing. */
const LAZY_NEAR_CHARS = 500;
const MIN_VISIBLE_LINES = 20;
/**
 * A preview moving more than this many of its heights in one frame (a fast drag of its
 * scroll bar) shows nothing anyone can read: the preview-driven window waits for the
 * first frame in which it slows down or stops, and the spacers stand for the text meanwhile.
 */
const FAST_SCROLL_HEIGHTS = 1;

const KATEX_PROBE = Object.freeze({ displayMode: true, throwOnError: true, strict: false, trust: false });

/**
 * render: the renderer (mountWindow, mountSlice, katexLib); scrollSync: its geometry and
 * alignment calls; onWindowMount(): another kind of mount is replaced by the window.
 */
export function createWindowMode({ win, doc, vendor, state, editor, libs, render, scrollSync, onWindowMount }) {
  const preview = doc.getElementById('preview');
  const posEl = doc.getElementById('s-winpos');
  const scroller = editor.element;
  const now = () => win.performance.now();

  let source = null; // { raw, bibDB, stages } of the last window render
  let skel = null;
  // The last skeleton built, with its text and whether the formula library answered its
  // probes: the next text's skeleton takes over its blocks outside the edit.
  let built = null;
  const bounds = { start: -1, end: -1 };
  let wOffsets = [];
  let wEnds = [];
  let frame = null;
  let inProgress = 0;
  let extending = false;
  let recenterFrame = 0;
  let lazyFrame = 0;
  // The preview's scroll position when the preview-driven window last looked at it.
  let lazyLastTop = null;
  let buttonInEditor = false;
  // The block kept in place across a slice mount (see captureAnchor).
  let anchor = null;

  const probes = createProbeCache((tex) => {
    const lib = libs.get('katex');
    if (!lib || !lib.katex) return null;
    try {
      // Parsing alone tells; building the markup would cost several times more.
      if (typeof lib.katex.__parse === 'function') lib.katex.__parse(tex, KATEX_PROBE);
      else lib.katex.renderToString(tex, KATEX_PROBE);
      return true;
    } catch {
      return false;
    }
  });
  const estimate = (text) => estBlockByRaw(text, (tex) => probes.parses(tex));

  const active = () => Boolean(skel && bounds.start >= 0 && frame && frame.container.isConnected);
  const mode = () => (active() ? 'window' : null);

  /** Forgets the window and the skeleton (every full render starts without them). */
  function reset() {
    bounds.start = -1;
    bounds.end = -1;
    skel = null;
    wOffsets = [];
    wEnds = [];
    if (posEl) posEl.textContent = '';
  }

  /** The skeleton of the current text, kept while the text's length is unchanged. */
  function buildWinSkelByLines() {
    if (!source) return null;
    if (skel && skel.length === source.raw.length) return skel;
    // Without the library every display formula is estimated as one that typesets; once
    // it is in, its answers may differ, so only a skeleton made in the same state lends.
    const lib = libs.get('katex');
    const probing = Boolean(lib && lib.katex);
    const lender = built && built.probing === probing ? built : null;
    skel = buildSkeleton(source.raw, estimate, lender);
    built = { skel, text: source.raw, probing };
    return skel;
  }

  function ensureFrame() {
    if (!frame) frame = makeFrame(doc);
    if (frame.container.parentNode !== preview) preview.replaceChildren(frame.top, frame.container, frame.bottom);
    return frame;
  }

  /** In window mode with a skeleton: where the renderer mounts the window. */
  function windowMount() {
    if (!skel || bounds.start < 0) return null;
    onWindowMount();
    return { container: ensureFrame().container, end: bounds.end };
  }

  function updateWindowSpacers() {
    if (!skel || !frame || bounds.start < 0) return;
    const { top, bottom } = windowSpacers(skel, bounds.start, bounds.end);
    setHeight(frame.top, top);
    setHeight(frame.bottom, bottom);
  }

  /** Measured heights of the window's blocks into the skeleton. */
  function winMeasuresFill() {
    if (!skel || !frame) return;
    let changed = false;
    const kids = frame.container.children;
    for (let i = 0; i < kids.length && i < wOffsets.length; i++) {
      if (storeMeasured(skel, wOffsets[i], kids[i].getBoundingClientRect().height)) changed = true;
    }
    if (changed) recomputePrefix(skel);
  }

  function refreshWindowHeights() {
    winMeasuresFill();
    updateWindowSpacers();
  }

  function publishOffsets() {
    state.srcBlockOffsets = wOffsets;
    state.srcBlockEnds = wEnds;
  }

  const lineStarts = () => scrollSync.lineStarts();
  const lineHeight = () => scrollSync.editorLineHeight() || 23.8;
  const textLength = () => (source ? source.raw.length : 0);

  function updateWindowPos(line) {
    if (!posEl) return;
    posEl.textContent = mode() === 'window' || (skel && bounds.start >= 0) ? windowPosText(line, lineStarts().length) : '';
  }

  /** Start offsets of the lines at the editor's top and bottom, from its height map. */
  function editorViewLines() {
    const view = editor.view;
    const top = view.documentTop - scroller.getBoundingClientRect().top + scroller.scrollTop;
    const at = (y) => view.lineBlockAtHeight(Math.max(0, y - top)).from;
    return { first: at(scroller.scrollTop), last: at(scroller.scrollTop + scroller.clientHeight) };
  }

  /** The offset at the editor's centre when it is plausible, else -1. */
  function editorCentre() {
    const off = scrollSync.editorCentreOffset();
    if (!(off >= 0)) return -1;
    const { first, last } = editorViewLines();
    return plausibleOffset(off, first, last, scroller.clientHeight) ? off : -1;
  }

  const pipeline = (start, end) => runWindowPipeline(source.raw, start, end, {
    vendor, katex: render.katexLib(), stages: source.stages, bibDB: source.bibDB,
  });

  const previewDriving = () => {
    const st = scrollSync.status();
    return st.mark === 'preview' || (st.previewInput !== null && now() - st.previewInput < PREVIEW_DRIVING_MS);
  };

  /** Centres the measured preview position of the editor's centre (the normal editor → preview step). */
  function positionWindow(offset = null) {
    if (previewDriving()) return;
    if (offset === null || !state.syncScroll) {
      if (state.syncScroll) {
        scrollSync.syncAnchors('editor');
        return;
      }
    }
    const off = offset === null ? scrollSync.editorCentreOffset() : offset;
    if (!(off >= 0)) return;
    const y = scrollSync.previewOffsetToY(off);
    if (!Number.isFinite(y) || y < 0) return;
    const h = preview.clientHeight || DEFAULT_PREVIEW_H;
    const top = Math.max(0, Math.min(y - h / 2, preview.scrollHeight - h));
    if (Number.isFinite(top)) preview.scrollTop = top;
  }

  /** Counts a window render for its whole duration; failures are logged. */
  async function counted(what, fn) {
    inProgress += 1;
    try {
      return await fn();
    } catch (err) {
      console.error(`large document: ${what} failed`, err);
      return false;
    } finally {
      inProgress -= 1;
    }
  }

  /** The renderer's entry: a fresh window around the editor's centre. */
  function renderWindowFrom(src) {
    source = src;
    return renderWindow(true);
  }

  function windowSizes() {
    const lh = lineHeight();
    const visible = Math.max(MIN_VISIBLE_LINES, Math.round((scroller.clientHeight || DEFAULT_EDITOR_H) / lh));
    return { lh, half: Math.min(400, Math.round(visible * 3)) };
  }

  /** Editor-driven window: reset, extension towards the editor's centre, or only the position display. */
  async function renderWindow(resetWindow = false) {
    if (!source) return false;
    const ls = lineStarts();
    if (!ls || ls.length === 0) return false;
    let off = editorCentre();
    if (off < 0) {
      // Nothing mounted yet (a fresh render): the editor's top is as good a centre as any.
      if (bounds.start >= 0 && !resetWindow) return false;
      off = resetWindow ? Math.max(0, scrollSync.editorCentreOffset()) : -1;
      if (off < 0) return false;
    }
    const n = textLength();
    const line = lineOf(ls, off);
    const { lh, half } = windowSizes();
    const far = half * lh * 3;
    if (resetWindow || bounds.start < 0 || off < bounds.start - far || off > bounds.end + far) {
      const { start, end } = expandToBlockBounds(source.raw, lineStartOr(ls, line - half, n), lineStartOr(ls, line + half + 1, n));
      buildWinSkelByLines();
      const mounted = await counted('window render', () => {
        const out = pipeline(start, end);
        return render.mountWindow(out.fragment, { offsets: out.offsets, ends: out.ends }, source.raw, () => {
          bounds.start = start;
          bounds.end = end;
          wOffsets = out.offsets;
          wEnds = out.ends;
        });
      });
      if (mounted) {
        positionWindow();
        updateWindowPos(line);
      }
      return mounted;
    }
    const quarter = (bounds.end - bounds.start) / 4;
    if (off >= bounds.start + quarter && off <= bounds.end - quarter) {
      updateWindowPos(line);
      return true;
    }
    if (extending) return false;
    extending = true;
    try {
      return await extendWindow(ls, off, line, half, n);
    } finally {
      extending = false;
    }
  }

  async function extendWindow(ls, off, line, half, n) {
    let done = false;
    if (off > bounds.end - (bounds.end - bounds.start) / 4) {
      const { end } = expandToBlockBounds(source.raw, bounds.end, lineStartOr(ls, line + half + 1, n));
      if (end > bounds.end) done = await mountPart(bounds.end, end, 'append');
    } else {
      const { start } = expandToBlockBounds(source.raw, lineStartOr(ls, line - half, n), bounds.start);
      if (start < bounds.start) done = await mountPart(start, bounds.start, 'prepend');
    }
    if (!done) return false;
    trimWindowFar(line, half);
    scrollSync.buildPreviewBlockY();
    positionWindow();
    updateWindowPos(line);
    return true;
  }

  /** Parses [start, end) and puts its blocks in the container: 'append', 'prepend' or 'replace'. */
  function mountPart(start, end, how) {
    const gen = skel;
    return counted('window slice', () => {
      const out = pipeline(start, end);
      return mountSliceBlocks(out, how, start, end, gen);
    });
  }

  /**
   * Mounts a parsed slice through the renderer; the window's bounds and offsets change
   * only when it does. `forSkel`: the skeleton it was made for (a newer render forgets it).
   */
  function mountSliceBlocks(out, how, start, end, forSkel = skel) {
    return render.mountSlice(out.fragment, { offsets: out.offsets, ends: out.ends, lastEnd: end }, (fragment) => {
      if (skel !== forSkel || !skel) return null;
      const { container } = ensureFrame();
      // What the user sees stays where it is when blocks above it change.
      if (how !== 'append') anchor = captureAnchor();
      if (how === 'append') {
        container.append(fragment);
        wOffsets = wOffsets.concat(out.offsets);
        wEnds = wEnds.concat(out.ends);
        bounds.end = end;
      } else if (how === 'prepend') {
        container.prepend(fragment);
        wOffsets = out.offsets.concat(wOffsets);
        wEnds = out.ends.concat(wEnds);
        bounds.start = start;
      } else {
        container.replaceChildren(fragment);
        wOffsets = out.offsets;
        wEnds = out.ends;
        bounds.start = start;
        bounds.end = end;
      }
      onWindowMount();
      publishOffsets();
      return container;
    });
  }

  /** The mounted block at the preview's centre and its top in the viewport, or null. */
  function captureAnchor() {
    if (!frame) return null;
    const rect = preview.getBoundingClientRect();
    const cy = rect.top + preview.clientTop + preview.clientHeight / 2;
    for (const el of frame.container.children) {
      const r = el.getBoundingClientRect();
      if (r.top <= cy && cy < r.bottom) {
        const off = el.getAttribute('data-src-offset');
        return off === null ? null : { off, top: r.top };
      }
    }
    return null;
  }

  /** After a slice mount: the anchored block back to where it was, if it is still mounted. */
  function restoreAnchor() {
    const a = anchor;
    anchor = null;
    if (!a || !frame) return;
    for (const el of frame.container.children) {
      if (el.getAttribute('data-src-offset') !== a.off) continue;
      const d = el.getBoundingClientRect().top - a.top;
      if (Number.isFinite(d) && Math.abs(d) >= 1) preview.scrollTop += d;
      return;
    }
  }

  /** After every window mount: measured heights, spacers, and the anchored block in place. */
  function windowMounted() {
    refreshWindowHeights();
    restoreAnchor();
  }

  /** Drops mounted blocks further than two half windows of lines from the centre line. */
  function trimWindowFar(centreLine, halfWindow) {
    if (!frame || bounds.start < 0) return;
    const { cutBefore, cutFrom } = trimCuts(lineStarts(), centreLine, halfWindow, bounds.start, bounds.end);
    const kids = Array.from(frame.container.children);
    const offOf = (el) => Number(el.getAttribute('data-src-offset'));
    if (cutBefore !== null) {
      const keepFrom = wOffsets.findIndex((o) => o >= cutBefore);
      if (keepFrom > 0) {
        for (const el of kids) if (offOf(el) < cutBefore) el.remove();
        wOffsets = wOffsets.slice(keepFrom);
        wEnds = wEnds.slice(keepFrom);
        bounds.start = wOffsets[0];
      }
    }
    if (cutFrom !== null) {
      const dropAt = wOffsets.findIndex((o) => o >= cutFrom);
      if (dropAt > 0) {
        for (const el of Array.from(frame.container.children)) if (offOf(el) >= cutFrom) el.remove();
        bounds.end = wOffsets[dropAt];
        wOffsets = wOffsets.slice(0, dropAt);
        wEnds = wEnds.slice(0, dropAt);
        if (wEnds.length) wEnds[wEnds.length - 1] = Math.min(wEnds[wEnds.length - 1], bounds.end);
      }
    }
    publishOffsets();
    updateWindowSpacers();
  }

  function scheduleWindowRecenter() {
    if (mode() !== 'window' || buttonInEditor || scrollSync.status().dragging || recenterFrame) return;
    recenterFrame = win.requestAnimationFrame(() => {
      recenterFrame = 0;
      if (buttonInEditor || scrollSync.status().dragging) return;
      renderWindow(false);
    });
  }

  /** Whether a mounted block's box holds the preview's content Y. */
  function coveredAt(y) {
    if (!frame) return false;
    const rect = preview.getBoundingClientRect();
    const clientY = rect.top + preview.clientTop + y - preview.scrollTop;
    for (const el of frame.container.children) {
      const r = el.getBoundingClientRect();
      if (r.top <= clientY && clientY < r.bottom) return true;
    }
    return false;
  }

  /**
   * Whether a spacer standing for text outside the window shows in the preview: at the
   * document's end (or start) the centre can be covered while its last (first) blocks
   * are still only a spacer's height.
   */
  function blankEdgeInView() {
    if (!frame) return false;
    const view = preview.getBoundingClientRect();
    const shows = (el) => {
      const r = el.getBoundingClientRect();
      return r.height >= 1 && r.bottom > view.top && r.top < view.bottom;
    };
    return (bounds.end < textLength() && shows(frame.bottom)) || (bounds.start > 0 && shows(frame.top));
  }

  /** Preview-driven: the window follows the preview's centre when it shows no mounted content. */
  async function renderWindowLazy() {
    if (mode() !== 'window' || !source) return false;
    const ph = preview.clientHeight || DEFAULT_PREVIEW_H;
    const centre = preview.scrollTop + ph / 2;
    const target = winYToOff(skel, centre);
    if (target < 0) return false;
    if (coveredAt(centre)) {
      const near = target >= bounds.start - LAZY_NEAR_CHARS && target <= bounds.end + LAZY_NEAR_CHARS;
      if (near && !blankEdgeInView()) return false;
      return renderWindowLazyAtOff(target);
    }
    const ls = lineStarts();
    const n = textLength();
    const visible = Math.max(MIN_VISIBLE_LINES, Math.round(ph / lineHeight()));
    const half = Math.min(200, Math.round(visible * 2));
    const line = lineOf(ls, target);
    const { start, end } = expandToBlockBounds(source.raw, lineStartOr(ls, line - half, n), lineStartOr(ls, line + half + 1, n));
    // A preview scrolled to its end stays at the end when the new blocks are taller or
    // shorter than the spacer they replace: that is where the user dragged it.
    const atEnd = end >= n && preview.scrollTop + preview.clientHeight >= preview.scrollHeight - 1;
    const mounted = await mountPart(start, end, 'replace');
    if (!mounted) return false;
    if (atEnd) preview.scrollTop = preview.scrollHeight - preview.clientHeight;
    const off = scrollSync.previewCentreOffset();
    const st = scrollSync.status();
    if (!atEnd && off >= bounds.start && off <= bounds.end && !st.paused) {
      const y = scrollSync.previewOffsetToY(off);
      const want = y - ph / 2;
      const recent = st.previewInput !== null && now() - st.previewInput < PREVIEW_DRIVING_MS;
      if (Number.isFinite(want) && Math.abs(want - preview.scrollTop) <= (recent ? 0.3 : 1) * ph) preview.scrollTop = Math.max(0, want);
    }
    updateWindowPos(lineOf(ls, off >= 0 ? off : target));
    return true;
  }

  /** One frame of the preview-driven window: it waits while the preview flies past (see FAST_SCROLL_HEIGHTS). */
  function lazyTick() {
    lazyFrame = 0;
    if (mode() !== 'window') return;
    const top = preview.scrollTop;
    const moved = lazyLastTop === null ? 0 : Math.abs(top - lazyLastTop);
    lazyLastTop = top;
    if (moved > FAST_SCROLL_HEIGHTS * (preview.clientHeight || DEFAULT_PREVIEW_H)) {
      lazyFrame = win.requestAnimationFrame(lazyTick);
      return;
    }
    renderWindowLazy();
  }

  function scheduleWindowLazyParse() {
    if (mode() === 'window' && !lazyFrame) lazyFrame = win.requestAnimationFrame(lazyTick);
  }

  /** A window around offset unless the current one covers it; the caller positions the preview. */
  function renderWindowLazyAtOff(offset) {
    if (mode() !== 'window' || !source || !(offset >= 0)) return Promise.resolve(false);
    const ls = lineStarts();
    const n = textLength();
    const ph = preview.clientHeight || DEFAULT_PREVIEW_H;
    const visible = Math.max(MIN_VISIBLE_LINES, Math.round(ph / lineHeight()));
    const half = Math.min(300, Math.round(visible * 3));
    const line = lineOf(ls, offset);
    const a = lineStartOr(ls, line - half, n);
    const b = lineStartOr(ls, line + half + 1, n);
    if (bounds.start <= a && bounds.end >= b) return Promise.resolve(false);
    const { start, end } = expandToBlockBounds(source.raw, a, b);
    return mountPart(start, end, 'replace');
  }

  function renderWindowLazyAtEditor() {
    const off = scrollSync.editorCentreOffset();
    return renderWindowLazyAtOff(off);
  }

  scroller.addEventListener('pointerdown', (ev) => {
    if (ev.button === 0) buttonInEditor = true;
  }, { capture: true, passive: true });
  for (const type of ['pointerup', 'pointercancel']) {
    win.addEventListener(type, () => { buttonInEditor = false; }, { capture: true, passive: true });
  }

  return {
    active,
    reset,
    renderWindowFrom,
    windowMount,
    renderWindow,
    renderWindowLazy,
    renderWindowLazyAtOff,
    renderWindowLazyAtEditor,
    scheduleWindowLazyParse,
    scheduleWindowRecenter,
    positionWindow,
    updateWindowPos,
    trimWindowFar,
    winMeasuresFill,
    updateWindowSpacers,
    refreshWindowHeights,
    windowMounted,
    buildWinSkelByLines,
    clearPos: () => { if (posEl) posEl.textContent = ''; },
    bounds: () => (bounds.start >= 0 ? { start: bounds.start, end: bounds.end } : null),
    container: () => (frame ? frame.container : null),
    skeleton: () => skel,
    rendersInProgress: () => inProgress,
  };
}
