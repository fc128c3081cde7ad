// Word-level difference between the text a panel started from and its current edit: Latin
// text compares by words, CJK text by characters. Each changed token is marked alone.

// At each position, in this order: a run of white space; a run of ASCII letters and
// digits; one CJK ideograph, CJK punctuation or full-width form; any other code point.
const TOKEN = /\s+|[A-Za-z0-9]+|[\u4e00-\u9fff\u3000-\u303f\uff00-\uffef]|[\s\S]/gu;

/**
 * The longest-common-subsequence table holds (old + 1) × (new + 1) integers and is rebuilt
 * at every streamed token. Past this many cells, the difference keeps the common start and
 * end and marks the whole middle as replaced: still a true difference, found in linear time.
 */
export const DIFF_MAX_CELLS = 1_000_000;

export function tokenize(text) {
  return String(text ?? '').match(TOKEN) || [];
}

/** Common leading tokens of two lists. */
function commonStart(a, b) {
  const n = Math.min(a.length, b.length);
  let i = 0;
  while (i < n && a[i] === b[i]) i++;
  return i;
}

/** Common trailing tokens of two lists, not reaching into the first `skip` of either. */
function commonEnd(a, b, skip) {
  const n = Math.min(a.length, b.length) - skip;
  let k = 0;
  while (k < n && a[a.length - 1 - k] === b[b.length - 1 - k]) k++;
  return k;
}

/** The table over suffixes and its walk (deletion wins ties). */
function lcsWalk(a, b, out) {
  const n = a.length;
  const m = b.length;
  const w = m + 1;
  const table = new Uint32Array((n + 1) * w);
  for (let i = n - 1; i >= 0; i--) {
    for (let j = m - 1; j >= 0; j--) {
      table[i * w + j] = a[i] === b[j]
        ? table[(i + 1) * w + j + 1] + 1
        : Math.max(table[(i + 1) * w + j], table[i * w + j + 1]);
    }
  }
  let i = 0;
  let j = 0;
  while (i < n && j < m) {
    if (a[i] === b[j]) {
      out.push({ type: 'same', text: a[i] });
      i++;
      j++;
    } else if (table[(i + 1) * w + j] >= table[i * w + j + 1]) {
      out.push({ type: 'del', text: a[i++] });
    } else {
      out.push({ type: 'ins', text: b[j++] });
    }
  }
  while (i < n) out.push({ type: 'del', text: a[i++] });
  while (j < m) out.push({ type: 'ins', text: b[j++] });
}

/**
 * The difference of two texts as a list of {type: "same" | "del" | "ins", text}, one entry
 * per token. `maxCells` bounds the table (see DIFF_MAX_CELLS).
 */
export function aiDiff(oldText, newText, { maxCells = DIFF_MAX_CELLS } = {}) {
  const a = tokenize(oldText);
  const b = tokenize(newText);
  const out = [];
  // A common start is emitted unchanged by the walk itself, so it never needs the table.
  const start = commonStart(a, b);
  for (let k = 0; k < start; k++) out.push({ type: 'same', text: a[k] });
  const restA = a.slice(start);
  const restB = b.slice(start);
  if ((restA.length + 1) * (restB.length + 1) <= maxCells) {
    lcsWalk(restA, restB, out);
    return out;
  }
  const end = commonEnd(restA, restB, 0);
  for (const text of restA.slice(0, restA.length - end)) out.push({ type: 'del', text });
  for (const text of restB.slice(0, restB.length - end)) out.push({ type: 'ins', text });
  for (const text of restA.slice(restA.length - end)) out.push({ type: 'same', text });
  return out;
}

export function escapeDiffText(text) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

/** Markup of the difference: each token escaped; inserted ones in <ins>, deleted in <del>. */
export function renderDiff(oldText, newText, options) {
  let html = '';
  for (const { type, text } of aiDiff(oldText, newText, options)) {
    const t = escapeDiffText(text);
    html += type === 'ins' ? `<ins>${t}</ins>` : type === 'del' ? `<del>${t}</del>` : t;
  }
  return html;
}
