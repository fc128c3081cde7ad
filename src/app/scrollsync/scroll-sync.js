// Scroll synchronisation of the editor and the preview, and click-to-source.
//
// Both panes meet in source offsets: the preview's blocks, list items and table rows carry
// data-src-offset / data-src-end, the editor knows the pixel row of any offset. Following
// maps the centre of the pane being moved to an offset and centres the other pane on it.
// The hard part is telling the user's scrolling from the echoes of our own writes, which
// arrive late: only input events (wheel, touch, pointer press, key press) count as the
// user, a short-lived driver mark says which pane leads, steps larger than a wheel step
// pause following until scrolling settles, and a click in the preview anchors it for a
// while. Every step measures first and writes once at its end.
//
// Joins: the renderer calls rebuildLineStarts(text) before a Markdown render;
// "preview-mounted" (order 10, after display-math breaking) measures the blocks;
// "tab-switched" forgets positions the page set; "zoom-changed" re-measures a pane; the
// editor's hooks bring the scroll bar's drag and settled clicks. The large-document
// renderer plugs in with setLargeDoc (see LARGE_DOC below).
import { centredScrollTop } from '../editor/geometry.js';
import {
  ANCHOR_MS, CLICK_MARK_MS, CLICK_MAX_MOVE_SCREENS, ECHO_MS, INPUT_WINDOW_MS,
  JUMP_GAP_PX, SCROLLEND_RESET_MS, SETTLE_INPUT_MS, SETTLE_MS,
  centredTop, clamp01, clickOffset, directionGuard,
  isJump, lastAtOrBefore, plausibleOffset, proportional,
  validTarget, within,
} from './mapping.js';
import { createEditorGeometry } from './editor-geometry.js';
import { createPreviewGeometry, TAGGED } from './preview-geometry.js';

/**
 * What the large-document renderer may provide through setLargeDoc(api); every member is
 * optional and a missing one means "not in that mode":
 *   mode()                       'virtual', 'window' or null (everything mounted)
 *   windowBounds()               { start, end } source range of the mounted window
 *   windowContainer()            the window's content container
 *   refreshWindowHeights()       re-measure the window's blocks and spacers
 *   blockTops()                  virtualised: [{ off, top, end, h }] from its prefix sums
 *   skeletonYToOff(y), skeletonOffToY(offset)   estimates over the whole text
 *   hasSkeleton()
 *   renderWindowLazyAtEditor(), scheduleWindowLazyParse(), scheduleWindowRecenter(),
 *   scheduleRenderVisible()
 *   rendersInProgress()          count of window renders running
 */
const LARGE_DOC = Object.freeze([
  'mode', 'windowBounds', 'windowContainer', 'refreshWindowHeights', 'blockTops', 'skeletonYToOff',
  'skeletonOffToY', 'hasSkeleton', 'renderWindowLazyAtEditor', 'scheduleWindowLazyParse',
  'scheduleWindowRecenter', 'scheduleRenderVisible', 'rendersInProgress',
]);

/** Pause after the last image load before re-measuring. */
const IMAGE_SETTLE_MS = 60;
const RESIZE_SETTLE_MS = 80;
/** sbFinishAlign after the scroll bar's release, and its retries while a window renders. */
const DRAG_END_ALIGN_MS = 120;
const FINISH_RETRY_MS = 150;
const FINISH_RETRIES = 8;
/** Click in the preview: caret after, line centred after, follow-up after (ms). */
const CLICK_CARET_MS = 350;
const CLICK_CENTRE_MS = 60;
const CLICK_FOLLOW_MS = 80;
const WINDOW_FOLLOW_FIRST_MS = 180;
const WINDOW_FOLLOW_EVERY_MS = 160;
const WINDOW_FOLLOW_TRIES = 6;
/** A pane quiet this long has ended its scroll ("scrollend" does not come for every write). */
const SCROLL_QUIET_MS = 150;
/** Clicks on these are someone else's (links, controls, images, diagrams). */
const NOT_SOURCE_CLICKS = 'a, button, input, select, textarea, label, summary, img, video, .mermaid-wrap, .tab-close';
const WEB_OR_MAIL = /^(https?:\/\/|mailto:)/i;

/** state.syncScroll is this module's field; nav: the navigation history (navPush). */
export function createScrollSync({ win, doc, state, events, editor, nav = null }) {
  const preview = doc.getElementById('preview');
  const view = editor.view;
  const scroller = editor.element;
  const now = () => win.performance.now();
  let large = null;

  // Caches of the last mount and of the editor text.

  // Who drives, and when the user last touched each pane.
  const s = {
    mark: null,
    editorInput: null,
    previewInput: null,
    lastPreviewWrite: null,
    paused: false,
    dragging: false,
    aligning: false,
    anchorUntil: 0,
    prevCentre: null,
    previewScrollHeight: 0,
    lastPreviewRaw: null,
    lastEditorRaw: null,
  };
  let markTimer = null;
  let syncFrame = 0;
  let syncDirection = 'editor';
  let tickFrame = 0;
  let previewSettle = null;
  let editorSettle = null;
  let imageTimer = null;
  let resizeTimer = null;
  const quiet = { editor: null, preview: null };

  const call = (name, ...args) => (large && typeof large[name] === 'function' ? large[name](...args) : undefined);
  const mode = () => call('mode') || null;
  const inWindow = (off) => {
    const b = call('windowBounds');
    return Boolean(b) && off >= b.start && off <= b.end;
  };
  /** Covered by mounted content: always, except outside the large-document window. */
  const covered = (off) => mode() !== 'window' || inWindow(off);
  const rendersInProgress = () => Number(call('rendersInProgress')) || 0;
  const textLength = () => editor.length;

  function setMark(pane, resetAfter = null) {
    s.mark = pane;
    if (markTimer !== null) win.clearTimeout(markTimer);
    markTimer = resetAfter === null ? null : win.setTimeout(() => {
      markTimer = null;
      s.mark = null;
    }, resetAfter);
  }
  const noteEditorInput = () => { s.editorInput = now(); };
  const notePreviewInput = () => { s.previewInput = now(); };

  // ---- writers: the only places that set a scroll position -------------------------

  /** Sets the preview's scroll position; non-finite values are ignored. */
  function writePreview(top) {
    if (!Number.isFinite(top)) return;
    s.lastPreviewWrite = now();
    preview.scrollTop = top;
    // Our own write is no jump of the user's.
    s.lastPreviewRaw = preview.scrollTop;
  }

  function writeEditor(top) {
    if (!Number.isFinite(top)) return;
    editor.scrollTop = top;
    s.lastEditorRaw = editor.scrollTop;
  }

  // ---- editor geometry -------------------------------------------------------------

  const editorGeometry = createEditorGeometry({ win, doc, editor });
  const {
    computeEditorMap, rebuildLineStarts, measureEditorFont, editorDocTop, editorYToOff, offToEditorY,
    editorCentreOffset, editorViewLines,
  } = editorGeometry;

  // ---- preview geometry ------------------------------------------------------------

  const geometry = createPreviewGeometry({
    doc, preview, call, textLength, sourceText: () => state.srcText || editor.value, lineStarts: editorGeometry.lineStarts,
  });
  const {
    contentYOf, unitOf, measureUnits, previewYToOff, offToPreviewY, previewOffsetToY, previewYToOffDom, previewCentre,
    hasOffsets,
  } = geometry;
  /** Measures what is mounted again. */
  function buildPreviewBlockY() {
    geometry.buildPreviewBlockY();
    s.previewScrollHeight = preview.scrollHeight;
  }

  // ---- one alignment step ----------------------------------------------------------

  /** One alignment step from the source pane ('editor' or 'preview') to the other. */
  function syncAnchors(source) {
    if (!state.syncScroll) return;
    const toPreview = source === 'editor';
    const t = now();
    if (s.paused && !(s.dragging && toPreview)) return;
    if (!toPreview && !within(s.previewInput, t, INPUT_WINDOW_MS)) return;
    if (toPreview && rendersInProgress() > 0) return;
    // One pane hidden (editor-only or preview-only view): nothing to follow.
    if (!(preview.clientHeight > 0) || !(scroller.clientHeight > 0)) return;
    if (preview.scrollHeight !== s.previewScrollHeight) buildPreviewBlockY();

    if (!hasOffsets()) {
      if (toPreview) {
        const y = proportional(scroller.scrollTop, scroller.scrollHeight - scroller.clientHeight, preview.scrollHeight - preview.clientHeight);
        drive('editor');
        writePreview(y);
      } else {
        writeEditor(proportional(preview.scrollTop, preview.scrollHeight - preview.clientHeight, scroller.scrollHeight - scroller.clientHeight));
      }
      return;
    }
    if (toPreview) alignPreviewToEditor();
    else alignEditorToPreview();
  }

  function alignPreviewToEditor() {
    const off = editorCentreOffset();
    if (off < 0) return;
    if (s.dragging && mode() === 'window' && !inWindow(off)) {
      call('renderWindowLazyAtEditor');
      return;
    }
    const { first, last } = editorViewLines();
    if (!plausibleOffset(off, first, last, scroller.clientHeight)) return;
    const y = previewOffsetToY(off);
    if (!validTarget(y)) return;
    const top = centredTop(y, preview.clientHeight, preview.scrollHeight);
    drive('editor');
    writePreview(top);
  }

  function alignEditorToPreview() {
    const centre = previewCentre();
    let off = previewYToOffDom(centre);
    if (off < 0) {
      if (rendersInProgress() > 0) return;
      off = previewYToOff(centre);
    }
    if (off < 0) return;
    if (mode() === 'window' && !inWindow(off)) return;
    const y = offToEditorY(off);
    if (!validTarget(y)) return;
    const wanted = centredTop(y, scroller.clientHeight, scroller.scrollHeight);
    const { skip } = directionGuard({ prevCentre: s.prevCentre, centre, wanted, actual: scroller.scrollTop });
    s.prevCentre = centre;
    if (!skip) writeEditor(wanted);
  }

  /** At most one step per animation frame, in the latest direction asked for. */
  function scheduleSync(source) {
    syncDirection = source;
    if (syncFrame) return;
    syncFrame = win.requestAnimationFrame(() => {
      syncFrame = 0;
      syncAnchors(syncDirection);
    });
  }

  // ---- scroll events ---------------------------------------------------------------

  /** The driver mark drops 120 ms after a pane's scroll ended. */
  function scrollEnded() {
    win.setTimeout(() => {
      if (markTimer === null) s.mark = null;
    }, SCROLLEND_RESET_MS);
  }
  const hasScrollEnd = 'onscrollend' in win;
  function quietAfter(pane) {
    if (quiet[pane] !== null) win.clearTimeout(quiet[pane]);
    quiet[pane] = win.setTimeout(() => {
      quiet[pane] = null;
      scrollEnded();
    }, SCROLL_QUIET_MS);
  }

  /** Marks the driving pane; the mark drops once the panes are quiet again. */
  function drive(pane) {
    s.mark = pane;
    quietAfter(pane);
  }

  function onPreviewScroll() {
    const t = now();
    const top = preview.scrollTop;
    if (isJump(s.lastPreviewRaw, top)) s.paused = true;
    s.lastPreviewRaw = top;
    const editorDriving = s.mark === 'editor' && within(s.editorInput, t, INPUT_WINDOW_MS);
    const previewInput = within(s.previewInput, t, INPUT_WINDOW_MS);
    if (!s.paused && previewInput && !editorDriving) {
      drive('preview');
      scheduleSync('preview');
    }
    const m = mode();
    if (m === 'window' && (s.paused || previewInput)) call('scheduleWindowLazyParse');
    else if (m === 'virtual') call('scheduleRenderVisible');
    if (previewSettle !== null) win.clearTimeout(previewSettle);
    previewSettle = win.setTimeout(onPreviewSettled, SETTLE_MS);
    quietAfter('preview');
  }

  function onPreviewSettled() {
    previewSettle = null;
    const t = now();
    const userDriven = within(s.previewInput, t, SETTLE_INPUT_MS)
      || (s.paused && !within(s.lastPreviewWrite, t, ECHO_MS) && s.lastPreviewRaw !== null);
    if (!userDriven || s.mark === 'editor') return;
    s.paused = false;
    const off = previewYToOffDom(previewCentre());
    if (off < 0 || !covered(off)) return;
    drive('preview');
    // The user moved the preview (a scroll-bar drag can outlast the input window).
    notePreviewInput();
    syncAnchors('preview');
  }

  function onEditorScroll() {
    const t = now();
    const top = scroller.scrollTop;
    if (isJump(s.lastEditorRaw, top)) s.paused = true;
    s.lastEditorRaw = top;
    quietAfter('editor');
    const m = mode();
    if (s.paused) {
      if (m === 'window') call('scheduleWindowLazyParse');
      if (editorSettle !== null) win.clearTimeout(editorSettle);
      editorSettle = win.setTimeout(onEditorSettled, SETTLE_MS);
      return;
    }
    const previewDriving = s.mark === 'preview' || within(s.previewInput, t, INPUT_WINDOW_MS);
    const editorDriving = within(s.editorInput, t, INPUT_WINDOW_MS) && !previewDriving;
    if (m === 'window' && editorDriving) call('scheduleWindowRecenter');
    if (t < s.anchorUntil) return;
    if (editorDriving) {
      drive('editor');
      scheduleSync('editor');
    }
  }

  function onEditorSettled() {
    editorSettle = null;
    const t = now();
    if (!within(s.editorInput, t, SETTLE_INPUT_MS) || within(s.previewInput, t, INPUT_WINDOW_MS)) return;
    if (s.dragging) return;
    s.paused = false;
    // A click in the preview anchors it: the caret's jump in the editor that followed the
    // click (and paused following) must not move what was clicked. The click's own
    // follow-up brings the preview to the caret.
    if (t < s.anchorUntil) return;
    const off = editorCentreOffset();
    if (off < 0 || !covered(off)) return;
    drive('editor');
    syncAnchors('editor');
  }

  // ---- the editor's scroll bar and clicks ------------------------------------------

  function dragPaused(on) {
    noteEditorInput();
    if (on) {
      s.paused = true;
      s.dragging = true;
      drive('editor');
      return;
    }
    s.paused = false;
    s.dragging = false;
    if (tickFrame) win.cancelAnimationFrame(tickFrame);
    tickFrame = 0;
    drive('editor');
    scheduleSync('editor');
    win.setTimeout(() => sbFinishAlign(), DRAG_END_ALIGN_MS);
  }

  function dragTick() {
    noteEditorInput();
    if (tickFrame) return;
    tickFrame = win.requestAnimationFrame(() => {
      tickFrame = 0;
      drive('editor');
      syncAnchors('editor');
    });
  }

  /** Whether offset is on a line the editor shows. */
  function caretInView(offset) {
    const y = offToEditorY(offset);
    return y >= scroller.scrollTop && y <= scroller.scrollTop + scroller.clientHeight;
  }

  /**
   * Final editor-anchored alignment: the caret's text at the preview's centre when the
   * caret is in the editor's view, else an ordinary step from the editor's centre. In the
   * large-document window it waits (retrying) until the anchor is mounted.
   */
  function sbFinishAlign(retry = 0) {
    if (!state.syncScroll || s.dragging || s.aligning) return;
    drive('editor');
    noteEditorInput();
    s.aligning = true;
    try {
      const caret = view.state.selection.main.head;
      const useCaret = covered(caret) && caretInView(caret);
      const anchor = useCaret ? caret : editorCentreOffset();
      if (anchor >= 0 && !covered(anchor)) {
        call('renderWindowLazyAtEditor');
        if (retry < FINISH_RETRIES) win.setTimeout(() => sbFinishAlign(retry + 1), FINISH_RETRY_MS);
        return;
      }
      const y = useCaret ? previewOffsetToY(caret) : null;
      if (validTarget(y)) writePreview(centredTop(y, preview.clientHeight, preview.scrollHeight));
      else syncAnchors('editor');
    } finally {
      s.aligning = false;
    }
  }

  /** The caret's line to the preview's centre after a click in the editor (switch or not). */
  function editorClicked() {
    setMark('editor', CLICK_MARK_MS);
    if (!state.srcBlockOffsets.length && !hasOffsets()) return;
    const caret = view.state.selection.main.head;
    const m = mode();
    if (m === 'window' && !inWindow(caret)) return;
    const y = previewOffsetToY(caret);
    if (validTarget(y)) {
      const top = centredTop(y, preview.clientHeight, preview.scrollHeight);
      if (Math.abs(top - preview.scrollTop) <= CLICK_MAX_MOVE_SCREENS * preview.clientHeight) {
        writePreview(top);
        return;
      }
    }
    if (m === 'window') return;
    const by = blockFallbackY(caret);
    if (validTarget(by)) writePreview(centredTop(by, preview.clientHeight, preview.scrollHeight));
  }

  /** Top of the block holding offset plus its character fraction of the block's height. */
  function blockFallbackY(offset) {
    const list = mode() === 'virtual' ? (call('blockTops') || []) : geometry.blocks();
    const i = lastAtOrBefore(list, offset, (b) => b.off);
    if (i < 0) return null;
    const b = list[i];
    const end = b.end ?? list[i + 1]?.off ?? textLength();
    return b.top + (end > b.off ? clamp01((offset - b.off) / (end - b.off)) : 0) * (b.h || 0);
  }

  function clickAlign() {
    editorClicked();
    if (mode() === 'window') sbFinishAlign();
  }

  // ---- click in the preview --------------------------------------------------------

  function followLink(link, ev) {
    const href = (link.getAttribute('href') || '').trim();
    if (!href.startsWith('#')) return;
    ev.preventDefault();
    const id = href.slice(1);
    let target = null;
    try {
      target = preview.querySelector(`#${win.CSS.escape(id)}`) || preview.querySelector(`#${win.CSS.escape(decodeURIComponent(id))}`);
    } catch {
      target = null;
    }
    if (target) writePreview(unitOf(target).top);
  }

  function onPreviewClick(ev) {
    if (ev.defaultPrevented || ev.button !== 0 || !(ev.target instanceof win.Element)) return;
    const target = ev.target;
    if (!preview.contains(target)) return;
    const link = target.closest('a[href]');
    if (link && preview.contains(link)) {
      if (!WEB_OR_MAIL.test((link.getAttribute('href') || '').trim())) followLink(link, ev);
      return;
    }
    if (target.closest(NOT_SOURCE_CLICKS)) return;
    // A selection made by dragging in the preview is the user's copy, not a jump.
    const sel = win.getSelection();
    if (sel && !sel.isCollapsed && preview.contains(sel.anchorNode)) return;

    const el = target.closest(TAGGED);
    const unit = el && preview.contains(el) ? unitOf(el) : null;
    let offset;
    if (unit && unit.off !== null) {
      offset = clickOffset(unit, contentYOf(ev.clientY));
    } else {
      const y = contentYOf(ev.clientY);
      offset = previewYToOffDom(y);
      if (offset < 0) offset = proportional(y, preview.scrollHeight, textLength());
      offset = Math.round(offset);
    }
    goToSource(Math.min(textLength(), Math.max(0, offset)), Boolean(unit && unit.off !== null));
  }

  /** Click-to-source: the editor reaches offset, the preview stays where it was clicked. */
  function goToSource(offset, tagged) {
    setMark('preview', CLICK_MARK_MS);
    s.anchorUntil = now() + ANCHOR_MS;
    notePreviewInput();
    // Coarse first: deep in a long text the height map is not measured yet. Focusing
    // before this would bring back the editor's old position.
    const length = textLength();
    if (length > 0) writeEditor((offset / length) * Math.max(0, scroller.scrollHeight - scroller.clientHeight));
    editor.focus();
    win.setTimeout(() => {
      editor.setSelectionRange(offset, offset, true);
      win.setTimeout(() => {
        centreEditorLine(offset);
        if (tagged) win.setTimeout(() => followClick(offset), CLICK_FOLLOW_MS);
      }, CLICK_CENTRE_MS);
    }, CLICK_CARET_MS);
  }

  /** The caret's line to the editor's centre, unless that moves it by more than a screen. */
  function centreEditorLine(offset) {
    editor.measure(() => {
      const block = view.lineBlockAt(Math.min(offset, view.state.doc.length));
      const y = editorDocTop() + block.top;
      return centredScrollTop(y, scroller.clientHeight, scroller.scrollHeight);
    }, (top) => {
      if (Math.abs(top - scroller.scrollTop) <= scroller.clientHeight) writeEditor(top);
    });
  }

  function followClick(offset) {
    drive('editor');
    noteEditorInput();
    if (mode() === 'window') {
      call('renderWindowLazyAtEditor');
      let tries = 0;
      const attempt = () => {
        if (inWindow(offset)) {
          const y = previewOffsetToY(offset);
          if (validTarget(y)) writePreview(centredTop(y, preview.clientHeight, preview.scrollHeight));
          else syncAnchors('editor');
          return;
        }
        call('renderWindowLazyAtEditor');
        if (++tries < WINDOW_FOLLOW_TRIES) win.setTimeout(attempt, WINDOW_FOLLOW_EVERY_MS);
      };
      win.setTimeout(attempt, WINDOW_FOLLOW_FIRST_MS);
    } else if (!offsetVisibleInPreview(offset)) {
      // The clicked text left the view (a re-render moved it): bring it back once.
      syncAnchors('editor');
    }
    nav?.navPush();
  }

  function offsetVisibleInPreview(offset) {
    const y = previewOffsetToY(offset);
    return validTarget(y) && y >= preview.scrollTop && y <= preview.scrollTop + preview.clientHeight;
  }

  // ---- block-level jumps -----------------------------------------------------------

  /** Brings the block holding offset to the preview's top (citation and heading jumps). */
  function scrollPreviewToSrcOffset(offset) {
    const m = mode();
    if (!state.srcBlockOffsets.length && !geometry.blocks().length && !call('hasSkeleton')) return;
    if (m === 'window') {
      if (!inWindow(offset)) {
        drive('editor');
        const est = call('skeletonOffToY', offset);
        if (Number.isFinite(est)) writePreview(Math.max(0, est - JUMP_GAP_PX));
        call('scheduleWindowLazyParse');
        return;
      }
      const { tops } = measureUnits();
      const i = lastAtOrBefore(tops, offset, (b) => b.off);
      const y = i >= 0 ? tops[i].top : call('skeletonOffToY', offset);
      if (Number.isFinite(y)) writePreview(Math.max(0, y - JUMP_GAP_PX));
      return;
    }
    const list = m === 'virtual' ? (call('blockTops') || []) : geometry.blocks();
    const i = lastAtOrBefore(list, offset, (b) => b.off);
    if (i >= 0) writePreview(Math.max(0, list[i].top - JUMP_GAP_PX));
  }

  // ---- wiring ----------------------------------------------------------------------

  function onImageLoaded(ev) {
    if (!(ev.target instanceof win.HTMLImageElement)) return;
    if (imageTimer !== null) win.clearTimeout(imageTimer);
    imageTimer = win.setTimeout(() => {
      imageTimer = null;
      buildPreviewBlockY();
      const previewDriving = s.mark === 'preview' || within(s.previewInput, now(), INPUT_WINDOW_MS);
      if (previewDriving || now() < s.anchorUntil) return;
      drive('editor');
      syncAnchors('editor');
    }, IMAGE_SETTLE_MS);
  }

  /** Positions set by the page (a tab switch, a restored position) are not the user's. */
  function forgetPositions() {
    s.lastEditorRaw = null;
    s.lastPreviewRaw = null;
    s.prevCentre = null;
    s.paused = false;
    s.mark = null;
  }

  for (const type of ['wheel', 'touchstart', 'pointerdown']) {
    preview.addEventListener(type, notePreviewInput, { passive: true, capture: true });
    scroller.addEventListener(type, noteEditorInput, { passive: true, capture: true });
  }
  view.dom.addEventListener('keydown', noteEditorInput, true);
  // A press in the preview is input until its release: a drag of the preview's scroll bar
  // can outlast the input window, and it may start soon after a write of ours.
  let pressInPreview = false;
  preview.addEventListener('pointerdown', () => { pressInPreview = true; }, { passive: true, capture: true });
  for (const type of ['pointerup', 'pointercancel']) {
    win.addEventListener(type, () => {
      if (!pressInPreview) return;
      pressInPreview = false;
      notePreviewInput();
    }, { passive: true, capture: true });
  }
  preview.addEventListener('scroll', onPreviewScroll, { passive: true });
  scroller.addEventListener('scroll', onEditorScroll, { passive: true });
  if (hasScrollEnd) {
    preview.addEventListener('scrollend', scrollEnded);
    scroller.addEventListener('scrollend', scrollEnded);
  }
  preview.addEventListener('load', onImageLoaded, true);
  // After the preview's own handlers (wikilinks, citations), which mark what they took.
  doc.addEventListener('click', onPreviewClick);
  if (typeof win.ResizeObserver === 'function') {
    new win.ResizeObserver(() => {
      if (resizeTimer !== null) win.clearTimeout(resizeTimer);
      resizeTimer = win.setTimeout(() => {
        resizeTimer = null;
        computeEditorMap();
      }, RESIZE_SETTLE_MS);
    }).observe(scroller);
  }
  editor.setHooks({ dragPaused, dragTick, clickAlign, programmaticScroll: () => { s.lastEditorRaw = null; } });

  const on = (event, fn, order = 0) => events.on(event, fn, { order, name: 'scroll sync' });
  on('preview-mounted', () => {
    buildPreviewBlockY();
    // New content may have clamped the position: that step was not the user's.
    s.lastPreviewRaw = preview.scrollTop;
  }, 10);
  on('tab-switched', forgetPositions);
  on('zoom-changed', ({ pane }) => {
    if (pane === 'editor') {
      measureEditorFont();
      computeEditorMap();
    } else win.requestAnimationFrame(() => buildPreviewBlockY());
  });
  on('view-mode-changed', () => win.requestAnimationFrame(() => buildPreviewBlockY()));

  /** Flips scroll synchronisation of the two panes (not persisted). */
  function toggleSync() {
    state.syncScroll = !state.syncScroll;
  }

  /** The large-document renderer's calls (see LARGE_DOC); null detaches it. */
  function setLargeDoc(api) {
    for (const name of Object.keys(api || {})) {
      if (!LARGE_DOC.includes(name)) throw new Error(`unknown large-document call: ${name}`);
    }
    large = api || null;
  }

  return {
    toggleSync,
    rebuildLineStarts,
    computeEditorMap,
    measureEditorFont,
    buildPreviewBlockY,
    editorLineHeight: editorGeometry.lineHeight,
    lineStarts: editorGeometry.lineStarts,
    editorYToOff,
    offToEditorY,
    previewYToOff,
    offToPreviewY,
    previewOffsetToY,
    previewYToOffDom,
    editorCentreOffset,
    previewCentreOffset: () => previewYToOffDom(previewCentre()),
    syncAnchors,
    scheduleSync,
    sbFinishAlign,
    scrollPreviewToSrcOffset,
    setLargeDoc,
    /** For tests and the console: the transient state. */
    status: () => ({ ...s, blocks: geometry.blocks().length, fine: geometry.fineCount() }),
    actions: { toggleSync },
  };
}
