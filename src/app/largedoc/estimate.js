// Height estimates in px of blocks that are not mounted (or not measured yet): from a
// parsed element's counts (virtualised blocks) and from the block's source text (the
// window-mode skeleton). Both use the same constants, so a block estimated from its
// source and later from its element gets about the same height.

export const EST = Object.freeze({
  h1: 52, h2: 42, h3: 34, h4: 30, hr: 24, empty: 20,
  preBase: 40, preLine: 18, preWrap: 60,
  listBase: 20, listItem: 28,
  tableBase: 20, tableRow: 30,
  quoteBase: 36, quoteLine: 28,
  textBase: 28, textLine: 26, longText: 200, longStep: 40, longAdd: 24,
  image: 312,
  mathBase: 24, mathRow: 46, mathPad: 12,
  redBase: 16, redRow: 18, redPad: 12, redWrap: 91,
});

const WIDE = /[\u3000-\u9fff\uac00-\ud7af\uff00-\uffef]/g;

/** Display width of a line: wide (CJK, Hangul, full-width) characters count twice. */
export function displayWidth(line) {
  const wide = line.match(WIDE);
  return line.length + (wide ? wide.length : 0);
}

/** Code block: lines (at least one) plus the extra rows of lines wider than 60 columns. */
export function estPre(lines, breaks) {
  let extra = 0;
  for (const line of lines) {
    const w = displayWidth(line);
    if (w > EST.preWrap) extra += Math.ceil(w / EST.preWrap) - 1;
  }
  return EST.preBase + (Math.max(1, breaks) + extra) * EST.preLine;
}

/** Paragraph-like block: lines (or paragraphs and breaks) plus extra rows for long texts. */
export function estText(lines, length) {
  let h = EST.textBase + Math.max(1, lines) * EST.textLine;
  if (length > EST.longText) h += Math.floor((length - EST.longText) / EST.longStep) * EST.longAdd;
  return h;
}

/**
 * The estimate from an element's counts (pure): tag (upper case), and for PRE its code
 * lines and line breaks, for lists its items, for tables its rows, for quotes and other
 * blocks their paragraphs (plus line breaks) and text length.
 */
export function estimateFromCounts({ tag, lines = [], breaks = 0, items = 0, rows = 0, paragraphs = 0, textLength = 0 }) {
  switch (tag) {
    case 'H1': return EST.h1;
    case 'H2': return EST.h2;
    case 'H3': return EST.h3;
    case 'H4': case 'H5': case 'H6': return EST.h4;
    case 'HR': return EST.hr;
    case 'PRE': return estPre(lines, breaks);
    case 'UL': case 'OL': return EST.listBase + Math.max(1, items) * EST.listItem;
    case 'TABLE': return EST.tableBase + Math.max(1, rows) * EST.tableRow;
    case 'BLOCKQUOTE': return EST.quoteBase + Math.max(1, paragraphs) * EST.quoteLine;
    default: return estText(paragraphs, textLength);
  }
}

/** The estimate of a parsed top-level element (a wrapped table counts as its table). */
export function estimateFromNode(el) {
  let node = el;
  if (node.tagName === 'DIV' && node.classList.contains('table-wrap') && node.firstElementChild) node = node.firstElementChild;
  const tag = node.tagName;
  const text = node.textContent || '';
  if (tag === 'PRE') {
    const breaks = (text.match(/\n/g) || []).length;
    return estimateFromCounts({ tag, lines: text.split('\n'), breaks });
  }
  if (tag === 'UL' || tag === 'OL') return estimateFromCounts({ tag, items: node.querySelectorAll('li').length });
  if (tag === 'TABLE') return estimateFromCounts({ tag, rows: node.querySelectorAll('tr').length });
  if (tag === 'BLOCKQUOTE') return estimateFromCounts({ tag, paragraphs: node.querySelectorAll('p').length });
  return estimateFromCounts({
    tag,
    paragraphs: node.querySelectorAll('p').length + node.querySelectorAll('br').length,
    textLength: text.length,
  });
}

const LIST_LINE = /^[ \t]*([-*+]|\d+\.)[ \t]/;
const IMAGE = /^!\[.*\]\(|<img/i;
const HEADING = /^(#{1,6}) /;
// A row break of a formula: "\\" not followed by a letter, digit or underscore.
const TEX_ROW_BREAK = /\\\\(?![A-Za-z0-9_])/g;

/** Lines of a block's source. */
const linesOf = (text) => text.split('\n');
const breaksIn = (text) => {
  let n = 0;
  for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) n++;
  return n;
};

/** Minimum height of a failed display formula's wrapper (the same rule as the renderer's). */
export function failedFormulaMinHeight(tex) {
  const lines = tex.split('\n').length + Math.floor(tex.length / 90);
  return Math.min(1600, 96 + 24 * lines);
}

/** The key of a display formula in the probe cache. */
export const probeKey = (tex) => `\u200bK${tex.length}:${tex.slice(0, 40)}${tex.slice(-24)}`;

/**
 * Whether the formula library parses display formulas, asked once per formula.
 * probe(tex) → true (parses), false (throws), or null (cannot tell yet: not cached).
 */
export function createProbeCache(probe) {
  const cache = new Map();
  return {
    parses(tex) {
      const key = probeKey(tex);
      if (cache.has(key)) return cache.get(key);
      const ok = probe(tex);
      if (ok === null || ok === undefined) return true;
      cache.set(key, Boolean(ok));
      return Boolean(ok);
    },
    get size() { return cache.size; },
  };
}

function estDisplayMath(body, parses) {
  if (!parses(body)) {
    const w = displayWidth(body);
    const rows = Math.max(1, Math.ceil(w / EST.redWrap));
    return Math.max(failedFormulaMinHeight(body), EST.redBase + rows * EST.redRow + EST.redPad);
  }
  const rows = Math.max(1, 1 + (body.match(TEX_ROW_BREAK) || []).length);
  return EST.mathBase + rows * EST.mathRow + EST.mathPad;
}

/**
 * The estimate in px of one blank-line block from its source. parses(tex) tells whether
 * a display formula's body typesets (see createProbeCache); without it every formula does.
 */
export function estBlockByRaw(text, parses = () => true) {
  const t = text.trim();
  if (t === '') return EST.empty;
  const h = HEADING.exec(t);
  if (h) {
    const level = h[1].length;
    return level === 1 ? EST.h1 : level === 2 ? EST.h2 : level === 3 ? EST.h3 : EST.h4;
  }
  if (t.startsWith('```') || t.startsWith('~~~')) return estPre(linesOf(t), breaksIn(t));
  const lines = linesOf(t);
  if (lines.length > 1 && lines[0].startsWith('|') && lines[0].indexOf('|', 1) > 0) {
    return EST.tableBase + Math.max(1, lines.length) * EST.tableRow;
  }
  if (LIST_LINE.test(t)) {
    const items = lines.filter((l) => LIST_LINE.test(l)).length;
    return EST.listBase + Math.max(1, items) * EST.listItem;
  }
  if (t.startsWith('> ')) {
    return EST.quoteBase + Math.max(1, lines.filter((l) => l.trim() !== '').length) * EST.quoteLine;
  }
  if (IMAGE.test(t)) return EST.image;
  if (t.length >= 4 && t.startsWith('$$') && t.indexOf('$$', 2) === t.length - 2) return estDisplayMath(t.slice(2, -2).trim(), parses);
  return estText(lines.length, t.length);
}
