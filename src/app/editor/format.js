// Formatting commands as text edits: each function returns the change to make and the
// selection to set afterwards, { from, to, insert, selStart, selEnd }. No DOM, no editor.

/** The formatting table: toolbar buttons (data-md) and menu ids run these commands. */
export const MD = Object.freeze({
  bold: { op: 'wrap', before: '**', after: '**', placeholder: '加粗文本' },
  italic: { op: 'wrap', before: '*', after: '*', placeholder: '斜体文本' },
  strike: { op: 'wrap', before: '~~', after: '~~', placeholder: '删除线' },
  code: { op: 'wrap', before: '`', after: '`', placeholder: 'code' },
  h1: { op: 'prefix', prefix: '# ' },
  h2: { op: 'prefix', prefix: '## ' },
  h3: { op: 'prefix', prefix: '### ' },
  quote: { op: 'prefix', prefix: '> ' },
  ul: { op: 'prefix', prefix: '- ' },
  ol: { op: 'prefix', prefix: '1. ' },
  task: { op: 'prefix', prefix: '- [ ] ' },
  link: { op: 'wrap', before: '[', after: '](https://)', placeholder: '链接文字' },
  image: { op: 'image' },
  table: {
    op: 'block',
    text: '\n| 列1 | 列2 | 列3 |\n| --- | --- | --- |\n| A | B | C |\n| D | E | F |\n',
    from: 0,
    to: 0,
  },
  // The caret lands just after the "E" of the formula.
  formula: { op: 'block', text: '\n$$\nE = mc^2\n$$\n', from: 5, to: 5 },
  hr: { op: 'block', text: '\n---\n', from: 0, to: 0 },
});

/** The text-colour palette, in display order. */
export const COLOR_SWATCHES = Object.freeze([
  '#e03131', '#f08c00', '#e8a317', '#2f9e44', '#0c8599', '#1971c2',
  '#9c36b5', '#d6336c', '#a0522d', '#868e96', '#1098ad', '#1a1a1a',
]);

const HEX_COLOR = /^#[0-9a-fA-F]{3,8}$/;

export function isHexColor(color) {
  return typeof color === 'string' && HEX_COLOR.test(color);
}

/** Markers that colour a piece of text; null for anything but a hexadecimal colour. */
export function colorMarkers(color) {
  if (!isHexColor(color)) return null;
  return { before: `<span style="color: ${color};">`, after: '</span>' };
}

/**
 * Wraps the selected text start..end in before/after. White space at either end stays
 * outside the markers (emphasis must touch the text); an empty or blank selection gets
 * the placeholder. The core (or placeholder) ends up selected.
 */
export function wrapSelection(selected, start, end, before, after, placeholder) {
  const lead = /^\s*/.exec(selected)[0];
  const rest = selected.slice(lead.length);
  const trail = /\s*$/.exec(rest)[0];
  const core = rest.slice(0, rest.length - trail.length) || placeholder;
  const selStart = start + lead.length + before.length;
  return {
    from: start,
    to: end,
    insert: lead + before + core + after + trail,
    selStart,
    selEnd: selStart + core.length,
  };
}

/** Offset of the start of the line holding offset. */
export function lineStartOf(text, offset) {
  return offset <= 0 ? 0 : text.lastIndexOf('\n', offset - 1) + 1;
}

/**
 * Puts prefix at the start of the line holding the selection start; the caret moves
 * with the text it was in (the selection collapses).
 */
export function linePrefix(text, selStart, prefix) {
  const at = lineStartOf(text, selStart);
  const caret = selStart + prefix.length;
  return { from: at, to: at, insert: prefix, selStart: caret, selEnd: caret };
}

/**
 * Inserts a block at the selection start, on a line of its own: a line break goes first
 * unless the caret is at the start of a line. Selected text stays after the block.
 * from/to select a part of the block, counted from its start (after that line break).
 */
export function insertBlock(text, selStart, block, from, to) {
  const needsBreak = selStart > 0 && text[selStart - 1] !== '\n';
  const base = selStart + (needsBreak ? 1 : 0);
  return {
    from: selStart,
    to: selStart,
    insert: (needsBreak ? '\n' : '') + block,
    selStart: base + from,
    selEnd: base + to,
  };
}

/**
 * The edit of one formatting command over the text and its selection; null for an
 * unknown command or one that is not a text edit (image).
 */
export function formatEdit(command, text, selStart, selEnd) {
  const entry = Object.prototype.hasOwnProperty.call(MD, command) ? MD[command] : null;
  if (!entry) return null;
  switch (entry.op) {
    case 'wrap':
      return wrapSelection(text.slice(selStart, selEnd), selStart, selEnd, entry.before, entry.after, entry.placeholder);
    case 'prefix':
      return linePrefix(text, selStart, entry.prefix);
    case 'block':
      return insertBlock(text, selStart, entry.text, entry.from, entry.to);
    default:
      return null;
  }
}

/** Applies an edit to a string (for tests and callers that hold the text). */
export function applyEdit(text, edit) {
  return text.slice(0, edit.from) + edit.insert + text.slice(edit.to);
}
