// The errors a TeX engine found in a written .tex file, as rows of the check panel: each
// error's .tex line is led back to the Markdown line its piece came from (the converter's
// line map), and that line's start in the text is where the row puts the caret.
import { markdownLineOf } from './tex-blocks.js';

const DETAIL_CHARS = 120;

/** The offset of the start of line (1-based) in text; null past the text's end. */
export function lineStart(text, line) {
  let offset = 0;
  for (let l = 1; l < line; l++) {
    const next = text.indexOf('\n', offset);
    if (next < 0) return null;
    offset = next + 1;
  }
  return offset;
}

/** "message context (l.N)" on one line, at most DETAIL_CHARS characters. */
function detailOf(error) {
  const parts = [error.message, error.context].filter((p) => typeof p === 'string' && p.trim() !== '');
  let detail = parts.join(' ').replace(/\s+/g, ' ').trim();
  if (detail.length > DETAIL_CHARS) detail = `${detail.slice(0, DETAIL_CHARS - 1)}…`;
  return Number.isInteger(error.line) ? `${detail} (l.${error.line})` : detail;
}

/**
 * Rows { kind: "tex", line, offset, texLine, detail } for the host's errors ({ line,
 * message, context }, line the .tex line or null). lineMap null (no map, as for a
 * converted HTML tab) or an error outside the converted pieces: line and offset null.
 */
export function compileRows(errors, lineMap, text) {
  return (errors || []).map((error) => {
    const texLine = Number.isInteger(error.line) ? error.line : null;
    const md = lineMap && texLine != null ? markdownLineOf(lineMap, texLine) : null;
    const offset = md == null ? null : lineStart(String(text), md);
    return { kind: 'tex', line: offset == null ? null : md, offset, texLine, detail: detailOf(error) };
  });
}

/** The last line of a log excerpt that says something, for a failure without errors. */
export function lastLogLine(log) {
  const lines = String(log || '').split('\n').map((l) => l.trim()).filter(Boolean);
  return lines.length ? lines[lines.length - 1] : '';
}
