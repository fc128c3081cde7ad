// Source offsets of rendered blocks, and of the list items and table rows inside
// them. Offsets are positions in the bibliography-blanked text, which equal the
// editor's.

/**
 * Start offsets of the top-level blocks of `raw`, in order. `lex` (optional) is the
 * Markdown parser's lexer (text → tokens); without it the text is split at runs of
 * two or more line breaks.
 */
export function blockOffsets(raw, lex) {
  if (!lex) return paragraphOffsets(raw);
  const offsets = [];
  let pos = 0;
  for (const token of lex(raw)) {
    if (token.type === 'space' || !token.raw) continue;
    const probe = token.raw.replace(/\n+$/, '');
    const found = probe ? raw.indexOf(probe, pos) : -1;
    const offset = found < 0 ? pos : found;
    offsets.push(offset);
    pos = offset + token.raw.length;
  }
  return offsets;
}

/** Starts of the parts between runs of two or more line breaks that are not blank. */
export function paragraphOffsets(raw) {
  const offsets = [];
  const sep = /\n{2,}/g;
  let start = 0;
  for (;;) {
    const m = sep.exec(raw);
    const end = m ? m.index : raw.length;
    if (raw.slice(start, end).trim() !== '') offsets.push(start);
    if (!m) break;
    start = m.index + m[0].length;
  }
  return offsets;
}

const ITEM_LINE = /^[ \t]*([-*+]|\d+\.)[ \t]/;
const SEPARATOR_LINE = /^[ \t|:-]+$/;

const isSeparator = (line) => SEPARATOR_LINE.test(line) && line.includes('-');

/**
 * The fine units of a list or table block [start, end) of `text`: the item lines
 * (nested ones included) when there are any, else the table lines that hold "|"
 * and are not the separator, else none. Returns [{ start, end }] where each unit
 * ends where the next begins, the last at the block's end.
 */
export function fineUnitOffsets(text, start, end) {
  const lines = [];
  let pos = start;
  for (const line of text.slice(start, end).split('\n')) {
    lines.push({ line, start: pos });
    pos += line.length + 1;
  }
  let units = lines.filter((l) => ITEM_LINE.test(l.line));
  if (units.length === 0 && lines.some((l) => isSeparator(l.line))) {
    units = lines.filter((l) => l.line.includes('|') && !isSeparator(l.line));
  }
  return units.map((u, i) => ({ start: u.start, end: i + 1 < units.length ? units[i + 1].start : end }));
}
