// Mouse selection in the editor text: the guarded plain drag and column selection with Alt.
import {
  columnRanges, columnRowYs, dragCollapses, FALLBACK_LINE_HEIGHT, interpolateInLine,
} from './geometry.js';

const lineHeightOf = (view) => view.defaultLineHeight || FALLBACK_LINE_HEIGHT;

/** The ".cm-line" element at client height y (probed at x, then across the content), or null. */
export function lineElementAt(view, x, y) {
  const doc = view.dom.ownerDocument;
  const content = view.contentDOM.getBoundingClientRect();
  for (const px of [x, content.left + content.width / 2]) {
    const el = doc.elementFromPoint(px, y);
    const line = el && el.closest ? el.closest('.cm-line') : null;
    if (line && view.contentDOM.contains(line)) return line;
  }
  return null;
}

/** Offset in a line element by the vertical fraction of its height at client height y. */
export function offsetInLineElement(view, lineEl, y) {
  const from = view.posAtDOM(lineEl, 0);
  const line = view.state.doc.lineAt(from);
  const rect = lineEl.getBoundingClientRect();
  return interpolateInLine(line.from, line.length, rect.height > 0 ? (y - rect.top) / rect.height : 0);
}

/** Where a press lands: the exact position, else interpolated in the line under it, else null. */
function pressAnchor(view, event) {
  const exact = view.posAtCoords({ x: event.clientX, y: event.clientY });
  if (exact != null) return exact;
  const lineEl = lineElementAt(view, event.clientX, event.clientY);
  return lineEl ? offsetInLineElement(view, lineEl, event.clientY) : null;
}

/**
 * A plain left drag that cannot run away: after a deep scroll the height map may not
 * have converged, and the position under the pointer can be far from what the user sees.
 * Such a drag collapses to a caret at the anchor instead of selecting half the document.
 */
function guardedStyle(cm, view, event) {
  const { EditorSelection } = cm;
  let anchor = pressAnchor(view, event);
  if (anchor == null) return null;
  let startSel = view.state.selection;
  const startScroll = view.scrollDOM.scrollTop;
  const lineHeight = lineHeightOf(view);
  return {
    update(update) {
      if (!update.docChanged) return false;
      anchor = update.changes.mapPos(anchor);
      startSel = startSel.map(update.changes);
      return false;
    },
    get(ev, extend, multiple) {
      const cur = view.posAtCoords({ x: ev.clientX, y: ev.clientY });
      const span = cur == null ? Infinity : Math.abs(cur - anchor);
      const viewportChars = view.viewport.to - view.viewport.from;
      if (dragCollapses({ scrollDelta: view.scrollDOM.scrollTop - startScroll, lineHeight, span, viewportChars })) {
        return EditorSelection.single(anchor);
      }
      if (extend) return startSel.replaceRange(startSel.main.extend(cur));
      const range = cur !== anchor
        ? EditorSelection.range(Math.min(anchor, cur), Math.max(anchor, cur))
        : EditorSelection.cursor(cur);
      return multiple ? startSel.addRange(range) : EditorSelection.create([range]);
    },
  };
}

/** Plain single-click drags only; double and triple clicks keep the library's word and line selection. */
export function guardedMouseSelection(cm) {
  return cm.EditorView.mouseSelectionStyle.of((view, event) => {
    if (event.button !== 0 || event.shiftKey || event.altKey || event.ctrlKey || event.metaKey) return null;
    if (event.detail > 1) return null;
    return guardedStyle(cm, view, event);
  });
}

/**
 * Rectangular selection: Alt with a left press. Positions are resolved per visual row,
 * so a soft-wrapped line gives one range per row. The press is kept in document
 * coordinates so that scrolling during the drag keeps its corner in place.
 */
export function columnSelection(cm, { onStart = () => {}, onEnd = () => {} } = {}) {
  const { EditorSelection, EditorView } = cm;

  function select(view, press, ev) {
    const contentLeft = view.contentDOM.getBoundingClientRect().left;
    const x0 = press.x + contentLeft;
    const y0 = press.y + view.documentTop;
    const left = Math.min(x0, ev.clientX);
    const right = Math.max(x0, ev.clientX);
    const rows = columnRowYs(Math.min(y0, ev.clientY), Math.max(y0, ev.clientY), lineHeightOf(view)).map((y) => {
      const a = view.posAtCoords({ x: left, y });
      const b = view.posAtCoords({ x: right, y });
      return a == null || b == null ? null : [a, b];
    });
    const ranges = columnRanges(rows);
    if (ranges.length === 0) return;
    view.dispatch({
      selection: EditorSelection.create(ranges.map(([from, to]) => EditorSelection.range(from, to)), 0),
      userEvent: 'select.pointer',
    });
  }

  return EditorView.domEventHandlers({
    mousedown(event, view) {
      if (event.button !== 0 || !event.altKey || event.ctrlKey || event.metaKey) return false;
      event.preventDefault();
      const doc = view.dom.ownerDocument;
      const press = {
        x: event.clientX - view.contentDOM.getBoundingClientRect().left,
        y: event.clientY - view.documentTop,
      };
      const move = (ev) => {
        if (ev.buttons === 0) end();
        else select(view, press, ev);
      };
      const end = () => {
        doc.removeEventListener('mousemove', move);
        doc.removeEventListener('mouseup', end);
        onEnd();
      };
      doc.addEventListener('mousemove', move);
      doc.addEventListener('mouseup', end);
      view.focus();
      onStart();
      select(view, press, event);
      return true;
    },
  });
}
