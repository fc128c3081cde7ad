// Markdown to a complete LaTeX document, line by line: fenced code, display formulas,
// quotes, headings, rules, lists and tables are recognised at the start of a line;
// anything else is one paragraph of inline text. Nested lists join one flat list.
// Every converted piece remembers the Markdown line it starts on, so that a TeX engine's
// error on a line of the .tex leads back to the Markdown that produced it.
import { hasColoredSpan, texInline } from './tex-inline.js';
import { detectTexLangs, texPreamble } from './tex-preamble.js';

const HEADING_COMMANDS = ['section', 'subsection', 'subsubsection', 'paragraph', 'subparagraph', 'textbf'];
export const FIGURE_LINE = (name) =>
  `\\begin{figure}[h]\\centering\\includegraphics[width=0.8\\linewidth,height=\\textheight,keepaspectratio]{${name}}\\end{figure}`;

const FENCE = /^```(\w*)/;
const DOLLARS = /^\s*\$\$\s*$/;
const OPEN_BRACKET = /^\s*\\\[\s*$/;
const CLOSE_BRACKET = /^\s*\\\]\s*$/;
const QUOTE = /^>/;
const HEADING = /^(#{1,6})\s+(.*)$/;
const RULE = /^(?:---|\*\*\*|___)\s*$/;
const TASK = /^\s*[-*+]\s+\[([ xX])\]\s+(.*)$/;
const BULLET = /^\s*[-*+]\s+(.*)$/;
const NUMBERED = /^\s*\d+\.\s+(.*)$/;
const TABLE_ROW = /^\s*\|.*\|\s*$/;
const ALIGN_ROW = /^\s*\|[\s|:-]*-[\s|:-]*\|\s*$/;
const BLANK = /^\s*$/;
// A citation command other than plain \cite needs natbib to be defined.
const NATBIB_COMMAND = /\\cite[A-Za-z]+\s*\{/;

const verbatim = (body) => `\\begin{verbatim}\n${body.join('\n')}\n\\end{verbatim}`;

/**
 * The cells of a table row: without one leading and one trailing "|", split at every "|"
 * that is not escaped as "\|", trimmed.
 */
function rowCells(row) {
  return row.trim().replace(/^\|/, '').replace(/(?<!\\)\|$/, '').split(/(?<!\\)\|/).map((c) => c.trim());
}

/** A row as many cells wide as the table, as the preview shows it: missing cells empty, extra ones dropped. */
function fitCells(cells, width) {
  return Array.from({ length: width }, (_, i) => cells[i] ?? '');
}

function cellAlign(cell) {
  if (cell.startsWith(':') && cell.endsWith(':')) return 'c';
  return cell.endsWith(':') ? 'r' : 'l';
}

/** The lines of a Markdown table (header, alignment row, data rows) as a tabular. */
export function mdTableToLatex(rows) {
  const aligns = rowCells(rows[1] || '').map(cellAlign);
  const line = (row) => `${fitCells(rowCells(row), aligns.length).map((c) => texInline(c)).join(' & ')} \\\\`;
  const out = [`\\begin{tabular}{|${aligns.join('|')}|}`, '\\hline', line(rows[0]), '\\hline'];
  for (const row of rows.slice(2)) {
    if (BLANK.test(row)) continue;
    out.push(line(row), '\\hline');
  }
  out.push('\\end{tabular}');
  return out.join('\n');
}

/** The index of the first line from `from` on that matches re, or -1. */
function findLine(lines, from, re) {
  for (let j = from; j < lines.length; j++) if (re.test(lines[j])) return j;
  return -1;
}

/**
 * The body of the document: the converted pieces in order, each { text, line } with the
 * (1-based) Markdown line it starts on.
 */
function convertBlocks(lines, mermaidImgs) {
  const out = [];
  let list = null;
  let diagram = 0;
  let i = 0;
  // Pieces of the block starting at line `from` (the current one unless given).
  const pieces = { push: (text, from = i) => out.push({ text, line: from + 1 }) };
  const closeList = () => {
    if (list) pieces.push(`\\end{${list}}`);
    list = null;
  };
  const item = (kind, text) => {
    if (list !== kind) {
      closeList();
      pieces.push(`\\begin{${kind}}`);
      list = kind;
    }
    pieces.push(`\\item ${text}`);
  };

  while (i < lines.length) {
    const line = lines[i];
    let m;
    const fence = FENCE.exec(line);
    if (fence) {
      closeList();
      const close = findLine(lines, i + 1, /^```/);
      const end = close < 0 ? lines.length : close;
      const body = lines.slice(i + 1, end);
      const lang = fence[1];
      if (lang === 'mermaid') {
        const name = mermaidImgs[diagram++];
        pieces.push(name ? FIGURE_LINE(name) : verbatim(body));
      } else if (lang !== 'bibtex') {
        pieces.push(verbatim(body));
      }
      i = end + 1;
      continue;
    }
    const closer = DOLLARS.test(line) ? DOLLARS : OPEN_BRACKET.test(line) ? CLOSE_BRACKET : null;
    const closeAt = closer ? findLine(lines, i + 1, closer) : -1;
    if (closeAt >= 0) {
      // An opener without its closer is ordinary text below.
      closeList();
      const [open, shut] = closer === DOLLARS ? ['$$', '$$'] : ['\\[', '\\]'];
      const body = lines.slice(i + 1, closeAt);
      pieces.push(body.length ? `${open}\n${body.join('\n')}\n${shut}` : `${open}\n${shut}`);
      i = closeAt + 1;
      continue;
    }
    if (QUOTE.test(line)) {
      closeList();
      const from = i;
      const quoted = [];
      while (i < lines.length && QUOTE.test(lines[i])) quoted.push(texInline(lines[i++].replace(/^> ?/, '')));
      pieces.push(`\\begin{quote}\n${quoted.join('\n')}\n\\end{quote}`, from);
      continue;
    }
    if ((m = HEADING.exec(line))) {
      closeList();
      pieces.push(`\\${HEADING_COMMANDS[m[1].length - 1]}{${texInline(m[2].trim())}}`);
    } else if (RULE.test(line)) {
      closeList();
      pieces.push('\\noindent\\rule{\\linewidth}{0.4pt}');
    } else if ((m = TASK.exec(line))) {
      item('itemize', `${m[1] === ' ' ? '$\\square$ ' : '$\\boxtimes$ '}${texInline(m[2])}`);
    } else if ((m = BULLET.exec(line))) {
      item('itemize', texInline(m[1]));
    } else if ((m = NUMBERED.exec(line))) {
      item('enumerate', texInline(m[1]));
    } else if (TABLE_ROW.test(line) && i + 1 < lines.length && ALIGN_ROW.test(lines[i + 1])) {
      closeList();
      const from = i;
      const rows = [];
      while (i < lines.length && TABLE_ROW.test(lines[i])) rows.push(lines[i++]);
      pieces.push(mdTableToLatex(rows), from);
      continue;
    } else if (BLANK.test(line)) {
      closeList();
    } else {
      closeList();
      pieces.push(texInline(line));
    }
    i++;
  }
  closeList();
  return out;
}

const lineCount = (text) => text.split('\n').length;

/**
 * Markdown text to a complete LaTeX document and its line map. mermaidImgs names the
 * figure of each diagram block in order (a missing name keeps the block as verbatim
 * text); bibSection is the thebibliography environment or "". The map lists, for every
 * converted piece, [TeX line, Markdown line] (both 1-based, ascending by TeX line); the
 * preamble, the bibliography and the document's end map to null (no Markdown line).
 */
export function mdToLatexMapped(src, mermaidImgs = [], bibSection = '') {
  const text = String(src);
  const pieces = convertBlocks(text.split(/\r?\n/), mermaidImgs || []);
  const preamble = texPreamble(detectTexLangs(text), hasColoredSpan(text), { natbib: NATBIB_COMMAND.test(text) });
  const bib = bibSection ? `\n\n${bibSection}\n` : '';
  const lineMap = [[1, null]];
  // The preamble, "\begin{document}" and a blank line come before the first piece.
  let texLine = lineCount(preamble) + 3;
  for (const piece of pieces) {
    lineMap.push([texLine, piece.line]);
    texLine += lineCount(piece.text) + 1;
  }
  if (pieces.length) lineMap.push([texLine - 1, null]);
  const tex = `${preamble}\n\\begin{document}\n\n${pieces.map((p) => p.text).join('\n\n')}${bib}\n\n\\end{document}\n`;
  return { text: tex, lineMap };
}

/** Markdown text to a complete LaTeX document (see mdToLatexMapped). */
export function mdToLatex(src, mermaidImgs = [], bibSection = '') {
  return mdToLatexMapped(src, mermaidImgs, bibSection).text;
}

/** The Markdown line (1-based) that TeX line texLine came from, by the map; null when none. */
export function markdownLineOf(lineMap, texLine) {
  if (!Array.isArray(lineMap) || !Number.isInteger(texLine) || texLine < 1) return null;
  let lo = 0;
  let hi = lineMap.length - 1;
  let found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (lineMap[mid][0] <= texLine) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return found < 0 ? null : lineMap[found][1];
}
