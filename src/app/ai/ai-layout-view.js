// The AI panel window sizes itself to its content: the edit zone on top keeps its height,
// the dialog below takes the rest, and the window grows while an answer streams (never
// shrinking on its own after the first fit). A separator between the two lets the user give
// the edit zone more room. The instruction box grows with its text in every window.
import { fitHeight, linesCap, titleBarOffset } from './ai-fit.js';

export const FIT_COOLDOWN_MS = 300;
const FIT_DEBOUNCE_MS = 150;
const MIN_WIDTH = 300;
const BODY_MIN_HEIGHT = 26;
const MAX_LINES = 10;
const DEFAULT_DRAG_BODY = 100;
/** The first resize grows the window by this much to measure what its title bar takes. */
const TITLE_PROBE = 80;
const PROBE_WAIT_MS = 500;
const ENABLE_RETRY_MS = 1200;
const INITIAL_RETRY_MS = 60;

const px = (v) => parseFloat(v) || 0;

/**
 * el: the panel's elements (pop, zone, body, dialog, chat, status, input); resizer: the
 * separator; active: whether this page is an AI panel window (else only the input grows).
 */
export function createPanelLayout({ win, doc, bridge, el, resizer, active }) {
  const inputRow = el.input.parentElement;
  let enabled = false;
  let inFlight = false;
  let cooldownUntil = 0;
  let offset = 0;
  let offsetMeasure = null;
  let handHeight = null;
  let dragging = null;
  let debounce = null;
  let frameAsked = false;
  let refitAfter = false;

  const style = (node) => win.getComputedStyle(node);
  const vertical = (cs, what) => px(cs[`${what}Top`]) + px(cs[`${what}Bottom`]);
  const lineHeight = (cs) => px(cs.lineHeight) || 20;

  function outerHeight(node) {
    if (!node) return 0;
    const cs = style(node);
    if (cs.display === 'none') return 0;
    return node.getBoundingClientRect().height + vertical(cs, 'margin');
  }

  /** The instruction box: one line at least, its text up to ten lines, then it scrolls. */
  function relayoutInput() {
    const input = el.input;
    const cs = style(input);
    const pad = vertical(cs, 'padding');
    const border = px(cs.borderTopWidth) + px(cs.borderBottomWidth);
    input.style.height = '0px';
    const content = input.scrollHeight;
    const cap = linesCap(MAX_LINES, lineHeight(cs), pad);
    const inner = Math.max(lineHeight(cs) + pad, Math.min(content, cap));
    input.style.height = `${Math.max(px(cs.minHeight), inner + border)}px`;
    input.style.overflowY = content > cap ? 'auto' : 'hidden';
  }

  /** The edit body: the larger of the hand-set height and its content, the content capped at ten lines. */
  function applyBodyHeight() {
    if (!active) return;
    const cs = style(el.body);
    const cap = linesCap(MAX_LINES, lineHeight(cs), vertical(cs, 'padding'));
    const hand = handHeight ?? 0;
    el.body.style.minHeight = `${Math.max(BODY_MIN_HEIGHT, hand)}px`;
    el.body.style.maxHeight = `${Math.max(hand, cap)}px`;
  }

  /** The input row is never cut: the dialog is at least as high as it plus the dialog's borders. */
  function setDialogMin() {
    const cs = style(el.dialog);
    el.dialog.style.minHeight = `${outerHeight(inputRow) + px(cs.borderTopWidth) + px(cs.borderBottomWidth)}px`;
  }

  /**
   * The window's content height: in "min" without the chat, in "fit" with the chat at
   * its content height up to ten lines. Styles are changed for one forced layout and put back.
   */
  function contentHeight(mode) {
    const saved = [el.dialog.style.cssText, el.chat.style.cssText];
    el.dialog.style.flex = 'none';
    el.dialog.style.height = 'auto';
    if (mode === 'min' || el.chat.childElementCount === 0) {
      el.chat.style.display = 'none';
    } else {
      const cs = style(el.chat);
      el.chat.style.flex = 'none';
      el.chat.style.height = 'auto';
      el.chat.style.maxHeight = `${linesCap(MAX_LINES, lineHeight(cs), vertical(cs, 'padding'))}px`;
    }
    const popStyle = style(el.pop);
    const sum = outerHeight(el.zone) + outerHeight(resizer) + outerHeight(el.dialog)
      + vertical(popStyle, 'padding') + px(popStyle.borderTopWidth) + px(popStyle.borderBottomWidth);
    [el.dialog.style.cssText, el.chat.style.cssText] = saved;
    return Math.ceil(sum);
  }

  function nextFrames(n) {
    return new Promise((resolve) => {
      const step = (left) => (left <= 0 ? resolve() : win.requestAnimationFrame(() => step(left - 1)));
      step(n);
    });
  }

  /** Sets the window's size; failures are logged and leave the panel working. */
  async function setWindowSize(width, height) {
    try {
      await bridge.window.setSize(Math.round(width), Math.round(height));
    } catch (err) {
      console.warn('AI panel: resizing the window failed', err);
    }
  }

  /**
   * What the window's title bar adds to a size set from the page, measured once by the
   * first resize; concurrent resizes share the measurement.
   */
  function measureOffset() {
    if (!offsetMeasure) {
      offsetMeasure = (async () => {
        const width = win.innerWidth;
        const before = win.innerHeight;
        await setWindowSize(width, before + TITLE_PROBE);
        await Promise.race([nextFrames(3), new Promise((r) => win.setTimeout(r, PROBE_WAIT_MS))]);
        offset = titleBarOffset(before, TITLE_PROBE, win.innerHeight);
        return offset;
      })();
    }
    return offsetMeasure;
  }

  async function resizeTo(width, height) {
    await measureOffset();
    await setWindowSize(width, height + offset);
  }

  /** Fits the window to its content: grows it when the content needs more room, shrinks it only when allowed. */
  async function maybeFitWindow(allowShrink = false) {
    if (!active || !enabled) return;
    if (inFlight) {
      // A content change met the program's own resize: it is fitted once that resize is done
      // (observer echoes never get here, they are dropped in `streamed`).
      refitAfter = true;
      return;
    }
    setDialogMin();
    bridge.window.setMinSize(MIN_WIDTH, contentHeight('min') + offset);
    if (dragging) return;
    const height = fitHeight(contentHeight('fit'), win.innerHeight, allowShrink);
    if (height === null) return;
    inFlight = true;
    cooldownUntil = Date.now() + FIT_COOLDOWN_MS;
    try {
      await resizeTo(win.innerWidth, height);
    } finally {
      inFlight = false;
    }
    if (refitAfter) {
      refitAfter = false;
      // After the window's new size has reached the page.
      await nextFrames(2);
      await maybeFitWindow(false);
    }
  }

  /** Content of the dialog changed (typing, a new message, the end of a reply). */
  function contentChanged() {
    relayoutInput();
    if (!active) return;
    if (debounce !== null) win.clearTimeout(debounce);
    debounce = win.setTimeout(() => {
      debounce = null;
      maybeFitWindow(false);
    }, FIT_DEBOUNCE_MS);
  }

  /** Growth while streaming and observed size changes: one fit in the next frame, none during the program's own resize. */
  function streamed() {
    if (!active || frameAsked || inFlight || Date.now() < cooldownUntil) return;
    frameAsked = true;
    win.requestAnimationFrame(() => {
      frameAsked = false;
      if (inFlight || Date.now() < cooldownUntil) return;
      maybeFitWindow(false);
    });
  }

  function forgetHandHeight() {
    handHeight = null;
    applyBodyHeight();
  }

  function onResizerDown(ev) {
    if (!active || ev.button !== 0) return;
    ev.preventDefault();
    dragging = {
      y: ev.clientY,
      body: el.body.getBoundingClientRect().height || DEFAULT_DRAG_BODY,
      win: win.innerHeight,
      zone: el.zone.getBoundingClientRect().height,
    };
    resizer.setPointerCapture?.(ev.pointerId);
  }

  function onResizerMove(ev) {
    if (!dragging) return;
    handHeight = Math.max(0, dragging.body + (ev.clientY - dragging.y));
    applyBodyHeight();
    // The dialog keeps its size: the window takes what the edit zone actually gained.
    const gained = el.zone.getBoundingClientRect().height - dragging.zone;
    resizeTo(win.innerWidth, dragging.win + gained);
  }

  function onResizerUp() {
    if (!dragging) return;
    dragging = null;
    maybeFitWindow(false);
  }

  /** Resizing is held back until the new window has painted: a resize during its first paint can leave it blank. */
  function enableSoon() {
    const enable = () => nextFrames(2).then(() => {
      enabled = true;
    });
    if (doc.readyState === 'complete') enable();
    else win.addEventListener('load', enable, { once: true });
    win.setTimeout(() => {
      enabled = true;
    }, ENABLE_RETRY_MS);
  }

  /** The first fit, after the hand-over record and the first layout: it may shrink the window. */
  function initialFit() {
    if (!active) return;
    const attempt = () => {
      if (!enabled) {
        win.setTimeout(attempt, INITIAL_RETRY_MS);
        return;
      }
      cooldownUntil = 0;
      maybeFitWindow(true);
    };
    win.requestAnimationFrame(attempt);
  }

  function start() {
    if (!active) return;
    applyBodyHeight();
    enableSoon();
    resizer.addEventListener('pointerdown', onResizerDown);
    resizer.addEventListener('pointermove', onResizerMove);
    resizer.addEventListener('pointerup', onResizerUp);
    resizer.addEventListener('pointercancel', onResizerUp);
    if (typeof win.ResizeObserver === 'function') {
      // The dialog follows the window; observing it would answer every resize with another.
      const observer = new win.ResizeObserver(() => streamed());
      for (const node of [el.zone, inputRow, el.status]) observer.observe(node);
    }
  }

  return {
    start, initialFit, maybeFitWindow, contentChanged, streamed, relayoutInput, forgetHandHeight, contentHeight,
    /** Sizing state, for diagnostics and tests. */
    info: () => ({ enabled, inFlight, offset, handHeight, dragging: Boolean(dragging) }),
  };
}
