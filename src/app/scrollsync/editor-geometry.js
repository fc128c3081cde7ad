// The editor's side of scroll synchronisation: the line-start table of its text, the
// line height of its font, and the mappings between content Y (the distance from the top
// of its scrollable content) and source offsets, from CodeMirror's drawn rows and height map.
import { buildLineStarts, DEFAULT_LINE_HEIGHT } from './mapping.js';

const EDITOR_PROBE_X = [8, 30];
/** Fallback height of an editor line block whose height is unknown. */
const BLOCK_JUMP_PX = 26;

/** editor: the editor adapter (its CodeMirror view and scroller). */
export function createEditorGeometry({ win, doc, editor }) {
  const view = editor.view;
  const scroller = editor.element;
  let lineStarts = [0];
  // The text the table was built from: the next text's table takes over its unchanged lines.
  let lineStartsText = '';
  let lineHeight = DEFAULT_LINE_HEIGHT;
  let fontMeasured = false;

  /** Rebuilds the line-start table from the editor text (and measures the font once). */
  function computeEditorMap() {
    rebuildLineStarts(editor.value);
    if (!fontMeasured) measureEditorFont();
  }

  function rebuildLineStarts(text) {
    const next = String(text ?? '');
    lineStarts = buildLineStarts(next, { text: lineStartsText, starts: lineStarts });
    lineStartsText = next;
  }

  /** Line height of the editor's font, from the hidden measuring element. */
  function measureEditorFont() {
    const probe = doc.getElementById('editor-measure');
    if (!probe) return lineHeight;
    probe.style.fontSize = win.getComputedStyle(view.contentDOM).fontSize;
    const h = probe.getBoundingClientRect().height / 10;
    if (h > 0) {
      lineHeight = h;
      fontMeasured = true;
    }
    return lineHeight;
  }

  /** Content Y of the editor's document top (padding above the first line included). */
  const editorDocTop = () => view.documentTop - scroller.getBoundingClientRect().top + scroller.scrollTop;

  /** Offset at content Y of the editor, or -1. */
  function editorYToOff(y) {
    const rect = scroller.getBoundingClientRect();
    const clientY = rect.top + y - scroller.scrollTop;
    for (const dx of EDITOR_PROBE_X) {
      const pos = view.posAtCoords({ x: rect.left + dx, y: clientY });
      if (pos != null) return pos;
    }
    return -1;
  }

  /** Content Y of offset in the editor, or -1: the drawn row when trustworthy, else the height map. */
  function offToEditorY(offset) {
    const pos = Math.min(view.state.doc.length, Math.max(0, Math.trunc(offset) || 0));
    const block = view.lineBlockAt(pos);
    if (!block) return -1;
    const yL = editorDocTop() + block.top + (block.length > 0 ? (pos - block.from) / block.length : 0) * block.height;
    const coords = view.coordsAtPos(pos);
    if (coords) {
      const yC = coords.top - scroller.getBoundingClientRect().top + scroller.scrollTop;
      return Math.abs(yC - yL) >= (block.height || BLOCK_JUMP_PX) ? yL : yC;
    }
    return Number.isFinite(yL) ? yL : -1;
  }

  const editorCentreOffset = () => editorYToOff(scroller.scrollTop + scroller.clientHeight / 2);

  /** Start offsets of the lines at the top and bottom of the editor's view, from its height map. */
  function editorViewLines() {
    const top = editorDocTop();
    const at = (y) => view.lineBlockAtHeight(Math.max(0, y - top)).from;
    return { first: at(scroller.scrollTop), last: at(scroller.scrollTop + scroller.clientHeight) };
  }

  return {
    computeEditorMap, rebuildLineStarts, measureEditorFont, editorDocTop, editorYToOff, offToEditorY,
    editorCentreOffset, editorViewLines,
    lineStarts: () => lineStarts,
    lineHeight: () => lineHeight,
  };
}
