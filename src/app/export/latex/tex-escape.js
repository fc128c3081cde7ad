// Escaping text for LaTeX, and colour values for xcolor. Mathematics is recognised by
// the preview's own protection (extractMath), so a formula that the preview typesets is
// exactly the one the LaTeX file keeps as written.
import { extractMath, MATH_TAG } from '../../render/protect.js';
import { CODE_TAG, restoreCode } from '../../render/protect.js';
import { restoreTokens, tokenPattern, ZWSP } from '../../render/tokens.js';

const TEX_SPECIALS = Object.freeze({
  '\\': '\\textbackslash{}',
  '%': '\\%',
  '&': '\\&',
  $: '\\$',
  '#': '\\#',
  _: '\\_',
  '{': '\\{',
  '}': '\\}',
  '~': '\\textasciitilde{}',
  '^': '\\textasciicircum{}',
});

/** Every LaTeX special character of s written so that it prints as itself. */
export function texEsc(s) {
  return String(s).replace(/[\\%&$#_{}~^]/g, (c) => TEX_SPECIALS[c]);
}

/** Whether parts[k] (a piece of unchanged text) stands at `at`, and the last piece at the very end. */
export function followsAt(text, parts, k, at) {
  if (!text.startsWith(parts[k], at)) return false;
  return k < parts.length - 1 || at + parts[k].length === text.length;
}

/** Where the formula written at `at` in text ends, from its opening delimiter; -1 when unknown. */
function formulaEnd(text, at) {
  const closeAfter = (close, from) => {
    const i = text.indexOf(close, from);
    return i < 0 ? -1 : i + close.length;
  };
  if (text.startsWith('$$', at)) return closeAfter('$$', at + 3);
  if (text.startsWith('\\[', at)) return closeAfter('\\]', at + 3);
  if (text.startsWith('\\(', at)) return closeAfter('\\)', at + 3);
  if (text.startsWith('$', at)) return closeAfter('$', at + 2);
  return -1;
}

/** A formula as the delimiters of its kind around its (trimmed) TeX, tokens inside resolved. */
function formulaFromEntry(entry, store) {
  const tex = restoreTokens(entry.tex, MATH_TAG, (i) => (store[i] ? formulaFromEntry(store[i], store) : ''));
  return entry.display ? `$$${tex}$$` : `$${tex}$`;
}

/**
 * The original text of every formula that extractMath took out of `text` (`out` is its
 * result). The text between tokens is unchanged, so each formula is the stretch of the
 * source between two such pieces; where that cannot be matched exactly (a formula that
 * encloses another), the formula is rebuilt from its entry.
 */
function writtenFormulas(text, out, store) {
  const parts = out.split(tokenPattern(MATH_TAG));
  const written = new Array(store.length).fill(null);
  let pos = 0;
  for (let k = 0; k < parts.length; k += 2) {
    if (!text.startsWith(parts[k], pos)) break;
    pos += parts[k].length;
    if (k + 1 >= parts.length) break;
    const end = formulaEnd(text, pos);
    if (end < 0 || !followsAt(text, parts, k + 2, end)) break;
    written[Number(parts[k + 1])] = text.slice(pos, end);
    pos = end;
  }
  return written.map((w, i) => w ?? formulaFromEntry(store[i], store));
}

/**
 * Takes the mathematics out of text as the preview recognises it (after the code
 * tokens of codeStore, if any, are in place). Returns { src, formulas }: the text with
 * MATH tokens and each formula exactly as written, code inside it put back.
 */
export function setAsideMath(text, codeStore = null) {
  const { src, store } = extractMath(text, codeStore);
  if (store.length === 0) return { src, formulas: [] };
  let formulas = writtenFormulas(text, src, store);
  if (codeStore) formulas = formulas.map((f) => (f.includes(ZWSP + CODE_TAG) ? restoreCode(f, codeStore) : f));
  return { src, formulas };
}

/** Like texEsc, but every formula ("$$…$$", "\[…\]", "$…$", "\(…\)") is copied unchanged. */
export function texEscText(s) {
  const { src, formulas } = setAsideMath(String(s));
  return restoreTokens(texEsc(src), MATH_TAG, formulas);
}

const HEX = /^#([0-9a-f]{3}|[0-9a-f]{6}|[0-9a-f]{8})$/i;
const RGB = /^rgba?\(\s*([-+\d.]+)\s*,\s*([-+\d.]+)\s*,\s*([-+\d.]+)\s*(?:,\s*[^)]*)?\)$/i;

/** A CSS colour as an xcolor specifier: "[HTML]{RRGGBB}", "[RGB]{r,g,b}" or "{name}". */
export function texColor(c) {
  const value = String(c).trim().replace(/;+$/, '').trim();
  const hex = HEX.exec(value);
  if (hex) {
    const digits = hex[1].length === 3 ? hex[1].replace(/./g, (d) => d + d) : hex[1].slice(0, 6);
    return `[HTML]{${digits.toUpperCase()}}`;
  }
  const rgb = RGB.exec(value);
  if (rgb) return `[RGB]{${[rgb[1], rgb[2], rgb[3]].map((n) => Math.round(Number(n))).join(',')}}`;
  return `{${value.replace(/\s+/g, '')}}`;
}
