// Formatting commands on the editor and the text-colour palette. Every command is one
// undo step of its own, leaves the focus in the editor and asks for a render.
import { colorMarkers, formatEdit, insertBlock as blockEdit, linePrefix as prefixEdit, MD, wrapSelection as wrapEdit } from './format.js';

/**
 * editor: the adapter (with its undo history); colorPlaceholder(): the localised
 * placeholder of coloured text; pickImages(): the image command. Edits reach the
 * preview through the editor's change listeners.
 */
export function createFormatting({ doc, editor, colorPlaceholder, pickImages }) {
  /** Runs makeEdit(entry before the edit) and records it as one undo step. */
  function edit(makeEdit) {
    const previous = editor.history.undoSnapshot();
    const change = makeEdit(previous);
    if (!change) return false;
    editor.replaceRange(change.from, change.to, change.insert, change.selStart, change.selEnd);
    editor.history.commitUndo(previous);
    editor.focus();
    return true;
  }

  const wrapSelection = (before, after, placeholder) =>
    edit(({ v, s, e }) => wrapEdit(v.slice(s, e), s, e, before, after, placeholder));
  const linePrefix = (prefix) => edit(({ v, s }) => prefixEdit(v, s, prefix));
  const insertBlock = (text, from, to) => edit(({ v, s }) => blockEdit(v, s, text, from, to));

  /** A command of the formatting table by name; unknown names do nothing. */
  function format(command) {
    if (!Object.prototype.hasOwnProperty.call(MD, command)) return false;
    if (MD[command].op === 'image') {
      pickImages();
      return true;
    }
    return edit(({ v, s, e }) => formatEdit(command, v, s, e));
  }

  /** Wraps the selection in a coloured span; anything but a hexadecimal colour does nothing. */
  function applyColor(color) {
    const markers = colorMarkers(color);
    if (!markers) return false;
    return wrapSelection(markers.before, markers.after, colorPlaceholder());
  }

  const button = doc.getElementById('color-btn');
  const palette = doc.getElementById('color-pop');

  function closePalette() {
    palette.hidden = true;
  }

  function openPalette() {
    // One pop-up at a time.
    const bib = doc.getElementById('bib-pop');
    if (bib) bib.hidden = true;
    palette.hidden = false;
  }

  button.addEventListener('click', () => {
    if (palette.hidden) openPalette();
    else closePalette();
  });
  palette.addEventListener('click', (ev) => {
    const swatch = ev.target instanceof Element ? ev.target.closest('.color-sw') : null;
    if (!swatch) return;
    closePalette();
    applyColor(swatch.dataset.color || swatch.title);
  });
  doc.addEventListener('pointerdown', (ev) => {
    if (palette.hidden || !(ev.target instanceof Node)) return;
    if (!palette.contains(ev.target) && !button.contains(ev.target)) closePalette();
  }, true);

  return { format, wrapSelection, linePrefix, insertBlock, applyColor, openPalette, closePalette };
}
