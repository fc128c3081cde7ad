// Press and release correction in the editor text. When the view scrolls during a press
// (or the height map was still converging), the release coordinates no longer match what
// the user saw; the caret then goes where the press was aimed. Also keeps the
// gesture-active flag and asks for the click alignment once a click settles.
import { FALLBACK_LINE_HEIGHT, interpolateInLine, scrolledAway } from './geometry.js';
import { lineElementAt, offsetInLineElement } from './mouse-select.js';

export const CLICK_ALIGN_DELAY_MS = 60;
/** A selection start this far outside the visible area was not what the user aimed at. */
export const OFF_VIEW_SLACK_PX = 60;

/** The position aimed at from what is on screen, or null. */
function aimedPosition(view, x, y) {
  const lineEl = lineElementAt(view, x, y);
  if (lineEl) return offsetInLineElement(view, lineEl, y);
  const rect = view.scrollDOM.getBoundingClientRect();
  const centre = lineElementAt(view, rect.left + rect.width / 2, rect.top + rect.height / 2);
  if (centre) return view.state.doc.lineAt(view.posAtDOM(centre, 0)).from;
  const height = y - view.documentTop;
  const block = view.lineBlockAtHeight(height);
  if (block && block.height > 0) return interpolateInLine(block.from, block.length, (height - block.top) / block.height);
  return view.posAtCoords({ x, y }, false);
}

/** Whether the line holding pos lies more than the slack above or below the visible area. */
function lineOffView(view, pos) {
  const block = view.lineBlockAt(pos);
  const rect = view.scrollDOM.getBoundingClientRect();
  const top = view.documentTop + block.top;
  return top + block.height < rect.top - OFF_VIEW_SLACK_PX || top > rect.bottom + OFF_VIEW_SLACK_PX;
}

/** gesture: { text } flag holder; hooks.clickAlign() is called after each settled click. */
export function installPressCorrection({ view, win, gesture, hooks }) {
  const doc = view.dom.ownerDocument;
  const scroller = view.scrollDOM;
  let press = null;

  function caretAt(pos) {
    const at = Math.min(Math.max(0, pos), view.state.doc.length);
    view.dispatch({ selection: { anchor: at }, userEvent: 'select.pointer' });
  }

  function onPress(ev) {
    if (ev.button !== 0 || !(ev.target instanceof Node) || !view.contentDOM.contains(ev.target)) return;
    const rect = scroller.getBoundingClientRect();
    if (ev.clientY < rect.top || ev.clientY > rect.bottom) return;
    gesture.text = true;
    press = {
      scrollTop: scroller.scrollTop,
      lineHeight: view.defaultLineHeight || FALLBACK_LINE_HEIGHT,
      // Column selection owns its own result; only the flag applies to it.
      aimed: ev.altKey ? null : aimedPosition(view, ev.clientX, ev.clientY),
      scrolled: false,
    };
  }

  function onScroll() {
    if (press && !press.scrolled && scrolledAway(scroller.scrollTop - press.scrollTop, press.lineHeight)) {
      press.scrolled = true;
    }
  }

  function onRelease() {
    if (!press) return;
    const { aimed, scrolled } = press;
    press = null;
    gesture.text = false;
    if (aimed != null) {
      // After the library's own release handling has set its selection.
      win.setTimeout(() => {
        if (scrolled || lineOffView(view, view.state.selection.main.from)) caretAt(aimed);
      }, 0);
    }
    win.setTimeout(() => hooks.clickAlign(), CLICK_ALIGN_DELAY_MS);
  }

  // A release outside the window never arrives; the next move without buttons ends the press.
  function onMove(ev) {
    if (press && ev.buttons === 0) {
      press = null;
      gesture.text = false;
    }
  }

  scroller.addEventListener('mousedown', onPress, true);
  scroller.addEventListener('scroll', onScroll, { passive: true });
  doc.addEventListener('mouseup', onRelease, true);
  doc.addEventListener('mousemove', onMove, true);
}
