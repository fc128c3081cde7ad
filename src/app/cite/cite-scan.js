// Recognising citations: the bracket form "[@key, locator]" and the LaTeX form
// "\cite{a, b}" (any "\cite…" command of ASCII letters, no optional argument, no
// star), in one pattern and one left-to-right pass, so numbering follows the text
// order of both.
import { makeToken } from '../render/tokens.js';

export const CITE_TAG = 'CITE';

// Group 1: the bracket form's inner text after "@"; group 2: the LaTeX form's keys.
const CITATION = /\[\s*-?@([^\]]*)\]|\\cite[A-Za-z]*\s*\{([^}]*)\}/g;

/** A key without white space around it, one leading "-" and then one leading "@". */
function stripKey(key) {
  let k = key.trim();
  if (k.startsWith('-')) k = k.slice(1);
  if (k.startsWith('@')) k = k.slice(1);
  return k.trim();
}

/**
 * The inside of a bracket citation, its first "@" already taken: keys split at ";",
 * the locator after the first comma of the last segment. Returns { keys, locator }.
 */
export function parseCiteInner(inner) {
  // One key without a locator, the usual case: what the general path below gives, without its arrays.
  if (!inner.includes(';') && !inner.includes(',')) {
    const key = stripKey(inner);
    return { keys: key ? [key] : [], locator: '' };
  }
  const segments = inner.split(';').map((s) => s.trim()).filter(Boolean);
  let locator = '';
  if (segments.length > 0) {
    const last = segments[segments.length - 1];
    const comma = last.indexOf(',');
    if (comma >= 0) {
      locator = last.slice(comma + 1).trim();
      segments[segments.length - 1] = last.slice(0, comma);
    }
  }
  return { keys: segments.map(stripKey).filter(Boolean), locator };
}

/** The keys of a LaTeX citation: split at commas, trimmed, one leading "@" dropped. */
export function parseLatexKeys(inner) {
  return inner.split(',').map((k) => k.trim().replace(/^@/, '')).filter(Boolean);
}

/** The citation a match stands for, or null when it names no key. */
function citationOf(bracket, latex) {
  if (bracket !== undefined) {
    const cite = parseCiteInner(bracket);
    return cite.keys.length ? cite : null;
  }
  const keys = parseLatexKeys(latex);
  return keys.length ? { keys, locator: '' } : null;
}

/**
 * Replaces every recognised citation of src by its token. Returns { src, list }: the
 * text and the citation records ({ keys, locator }) in text order; a token's index is
 * its record's place in the list. A match without a key stays as written.
 */
export function scanCitations(src) {
  const list = [];
  // The text between matches is joined to the tokens as it goes: the engine's own replace
  // with a function costs several times as much once the tokens make the text two-byte.
  const pattern = new RegExp(CITATION.source, 'g');
  let out = '';
  let last = 0;
  for (let m = pattern.exec(src); m; m = pattern.exec(src)) {
    const cite = citationOf(m[1], m[2]);
    if (!cite) continue;
    list.push(cite);
    out += src.slice(last, m.index) + makeToken(CITE_TAG, list.length - 1);
    last = pattern.lastIndex;
  }
  return { src: last === 0 ? src : out + src.slice(last), list };
}

/**
 * Every citation of key in the raw text: { offset, snippet }, where the snippet is the
 * match's whole line, trimmed and cut to 64 characters ("@" + key when that is empty).
 */
export function findCiteOccurrences(text, key) {
  const found = [];
  for (const m of text.matchAll(CITATION)) {
    const cite = citationOf(m[1], m[2]);
    if (!cite || !cite.keys.includes(key)) continue;
    const start = text.lastIndexOf('\n', m.index) + 1;
    const end = text.indexOf('\n', m.index);
    const line = text.slice(start, end < 0 ? text.length : end).trim().slice(0, 64);
    found.push({ offset: m.index, snippet: line || `@${key}` });
  }
  return found;
}

/**
 * Numbers the cited keys by first appearance; keys the database lacks get no number.
 * Returns { numbers: Map key → n, order: keys in number order }.
 */
export function numberCitations(list, db) {
  const numbers = new Map();
  const order = [];
  for (const cite of list) {
    for (const key of cite.keys) {
      if (numbers.has(key) || !db || !db.has(key)) continue;
      order.push(key);
      numbers.set(key, order.length);
    }
  }
  return { numbers, order };
}
