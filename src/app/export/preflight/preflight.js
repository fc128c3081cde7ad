// What an export would carry that the reader cannot use: citation keys with no entry,
// wikilinks that lead nowhere, images that cannot be read, formulas the formula library
// cannot typeset, diagrams that fail. The view finds them in a whole-document render
// (the preview's own stages) and hands them here as findings, each with the source
// range of the top-level block it sits in; this module places each on its source line.
import { CODE_TAG, protectCode } from '../../render/protect.js';
import { restoreTokens, ZWSP } from '../../render/tokens.js';

/** The kinds of problem, in the order a panel lists kinds that share a line. */
export const PROBLEM_KINDS = Object.freeze(['cite', 'wiki', 'image', 'math', 'diagram']);

/** The line (1-based) of offset in text. */
export function lineAt(text, offset) {
  let line = 1;
  const end = Math.max(0, Math.min(offset, text.length));
  for (let i = text.indexOf('\n'); i >= 0 && i < end; i = text.indexOf('\n', i + 1)) line++;
  return line;
}

/**
 * The offset of the first of needles (non-empty strings, tried in order) inside
 * text[start, end), or start when none is there. end null: the text's end.
 */
export function locate(text, start, end, needles) {
  const stop = end == null ? text.length : end;
  const slice = text.slice(start, stop);
  for (const needle of needles || []) {
    if (typeof needle !== 'string' || needle === '') continue;
    const at = slice.indexOf(needle);
    if (at >= 0) return start + at;
  }
  return start;
}

/**
 * The panel's rows for findings { kind, start, end, needles, detail } over text: each
 * placed at its needle (else its block's start), with its line, in source order (kinds
 * in PROBLEM_KINDS order on one offset); the same kind and detail at one offset once.
 */
export function problemRows(text, findings) {
  const seen = new Set();
  const rows = [];
  for (const f of findings) {
    const offset = locate(text, f.start, f.end, f.needles);
    const key = `${f.kind}\u0000${offset}\u0000${f.detail}`;
    if (seen.has(key)) continue;
    seen.add(key);
    rows.push({ kind: f.kind, offset, line: lineAt(text, offset), detail: f.detail });
  }
  const rank = (kind) => PROBLEM_KINDS.indexOf(kind);
  return rows.sort((a, b) => a.offset - b.offset || rank(a.kind) - rank(b.kind));
}

/**
 * The citation keys of list (records { keys }) that has(key) does not know, each once,
 * in first-citation order. has null: there is no bibliography, every key is unknown.
 */
export function unknownKeys(list, has) {
  const out = [];
  for (const cite of list || []) {
    for (const key of cite.keys) {
      if ((has && has(key)) || out.includes(key)) continue;
      out.push(key);
    }
  }
  return out;
}

/**
 * The text with its code (fenced blocks and code spans, as the renderer protects them)
 * blanked: every character but line breaks becomes a space, so offsets stay the text's.
 * Citations found in it are citations the renderer reads.
 */
export function blankCode(text) {
  const { src, store } = protectCode(text);
  const blanks = store.map((piece) => piece.replace(/[^\n]/g, ' '));
  let out = src;
  // A code span may hold the token of code protected before it.
  for (let pass = 0; pass < 3 && out.includes(ZWSP + CODE_TAG); pass++) out = restoreTokens(out, CODE_TAG, blanks);
  return out;
}

/**
 * Findings for the unknown citation keys: one per citation of the key outside code
 * (occurrences(key) → [{ offset }], over blankCode of the text).
 */
export function citationFindings(keys, occurrences) {
  const findings = [];
  for (const key of keys) {
    for (const { offset } of occurrences(key)) {
      findings.push({ kind: 'cite', start: offset, end: offset, needles: [], detail: key });
    }
  }
  return findings;
}

/** Needles for an image source as the parser wrote it: as written, and percent-decoded. */
export function imageNeedles(src) {
  let decoded = src;
  try {
    decoded = decodeURIComponent(src);
  } catch {
    decoded = src;
  }
  return decoded === src ? [`(${src}`, src] : [`(${src}`, `(${decoded}`, src, decoded];
}

/**
 * Whether an export that should hold `expected` top-level blocks holds them all: got
 * counts the exported top-level blocks that come from the document (the reference list
 * the citations append is not one of them). Returns null when complete, else
 * { expected, got }.
 */
export function missingBlocks(expected, got) {
  return got >= expected ? null : { expected, got };
}
