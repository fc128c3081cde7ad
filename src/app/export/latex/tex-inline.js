// One line of inline Markdown to LaTeX. Code, mathematics, citations and wikilinks are
// recognised by the preview's own scanners, so a piece the preview shows as a formula or
// a citation is the same piece here. Every protected piece, and every link or image
// target, stands in the text as a token until the escaping and the emphasis rules are
// done, and is put back at the end.
import { parseCiteInner, scanCitations, CITE_TAG } from '../../cite/cite-scan.js';
import { CODE_TAG, MATH_TAG, protectCode } from '../../render/protect.js';
import { makeToken, restoreTokens, tokenPattern, ZWSP } from '../../render/tokens.js';
import { scanWikilinks, wikilinkText, WIKI_TAG } from '../../wiki/wikilinks.js';
import { followsAt, setAsideMath, texColor, texEsc } from './tex-escape.js';

/** Coloured spans nested this deep or deeper keep their content as escaped text only. */
export const MAX_COLOR_DEPTH = 32;

// Backslash before ASCII punctuation; letters are left for commands such as "\cite".
const MD_ESCAPE = /\\([!-/:-@[-`{-~])/g;
const STRIKE = /~~([\s\S]+?)~~/g;
const SPAN = /<span\b([^>]*)>([\s\S]*?)<\/span>/gi;
const STYLE_ATTR = /\bstyle\s*=\s*(["'])([\s\S]*?)\1/i;
// A "color:" that is the property itself (not the end of "background-color:") is preferred.
const OWN_COLOR = /(?:^|[^-\w])color\s*:\s*([^;]*)/i;
const ANY_COLOR = /color\s*:\s*([^;]*)/i;
// Group 1: "!" for an image; 2: the text; 3: the target, bare or in angle brackets.
const LINK = /(!?)\[([^\]\n]*)\]\(\s*(<[^>\n]*>|[^\s)]+)(?:\s+(?:"[^"\n]*"|'[^'\n]*'))?\s*\)/g;
const BOLD = /\*\*([\s\S]+?)\*\*/g;
const ITALIC = /\*([^*\n]+)\*/g;

/** The colour of a span's attributes, or null when its style sets none. */
export function spanColor(attrs) {
  const style = STYLE_ATTR.exec(attrs);
  if (!style) return null;
  const m = OWN_COLOR.exec(style[2]) || ANY_COLOR.exec(style[2]);
  return m && m[1].trim() ? m[1] : null;
}

/** Whether src holds a coloured span (the preamble then loads xcolor). */
export function hasColoredSpan(src) {
  return /<span\b[^>]*\bstyle\s*=\s*["'][^"']*color:/i.test(src);
}

/**
 * The stretch of `text` that each token of `tag` in `out` replaced (out is text with
 * some stretches replaced by tokens); endOf(text, at) says where the stretch starting at
 * `at` ends. An entry stays null where the texts cannot be matched.
 */
function replacedStretches(text, out, tag, count, endOf) {
  const parts = out.split(tokenPattern(tag));
  const found = new Array(count).fill(null);
  let pos = 0;
  for (let k = 0; k + 1 < parts.length; k += 2) {
    if (!text.startsWith(parts[k], pos)) break;
    pos += parts[k].length;
    const end = endOf(text, pos);
    if (end < 0 || !followsAt(text, parts, k + 2, end)) break;
    found[Number(parts[k + 1])] = text.slice(pos, end);
    pos = end;
  }
  return found;
}

const citationEnd = (text, at) => {
  const close = text.indexOf(text.startsWith('\\cite', at) ? '}' : ']', at);
  return close < 0 ? -1 : close + 1;
};

/** Inline code as typewriter text: the backticks dropped, the code escaped. */
function codeLatex(written) {
  return `\\texttt{${texEsc(written.replace(/^`+|`+$/g, ''))}}`;
}

// Characters a file name may hold that TeX would read as commands: each becomes a
// macro that expands to the plain character ("#" cannot appear as itself even behind
// \string, since the name passes through a definition; hyperref, always loaded,
// provides it as \hyper@hash).
const GRAPHICS_CHARS = Object.freeze({
  '#': '\\csname hyper@hash\\endcsname ',
  '%': '\\csname @percentchar\\endcsname ',
  '~': '\\string~',
});

/** A file path for \includegraphics that names the file exactly; backslashes become slashes. */
export function graphicsPath(path) {
  return path.replace(/\\/g, '/').replace(/[#%~]/g, (c) => GRAPHICS_CHARS[c]);
}

/** A URL for \href: "#" and "%" escaped, as hyperref expects in any context. */
export function hrefTarget(url) {
  return url.replace(/[#%]/g, (c) => `\\${c}`);
}

const bareTarget = (t) => (t.startsWith('<') && t.endsWith('>') ? t.slice(1, -1) : t);

/** One line (or table cell) of inline Markdown as LaTeX; depth counts enclosing coloured spans. */
export function texInline(s, depth = 0) {
  // Digits never follow the tag's own letters directly, so no depth's tag is a prefix of another's.
  const tag = `TEX${depth}P`;
  const pieces = [];
  const keep = (latex) => makeToken(tag, pieces.push(latex) - 1);

  // Code first, as the preview does, so that "$" inside code is never mathematics.
  const code = protectCode(String(s));
  const math = setAsideMath(code.src, code.store);
  let text = restoreTokens(math.src, MATH_TAG, (i) => keep(math.formulas[i]));
  text = restoreTokens(text, CODE_TAG, (i) => keep(codeLatex(code.store[i])));

  // A Markdown backslash escape ("\_", "\*", "\[", as Turndown writes them too) stands
  // for the character alone, which then takes part in no other rule.
  text = text.replace(MD_ESCAPE, (_, c) => keep(texEsc(c)));

  // "~" is itself escaped, so strike-through is taken out before the escaping.
  text = text.replace(STRIKE, (_, inner) => keep(`\\sout{${texEsc(inner)}}`));

  const cites = scanCitations(text);
  const written = replacedStretches(text, cites.src, CITE_TAG, cites.list.length, citationEnd);
  text = restoreTokens(cites.src, CITE_TAG, (i) => {
    const w = written[i];
    // A LaTeX citation command is copied as written; a bracket citation becomes \cite.
    if (w && w.startsWith('\\cite')) return keep(w);
    const keys = w ? parseCiteInner(w.replace(/^\[\s*-?@/, '').replace(/\]$/, '')).keys : cites.list[i].keys;
    return keep(`\\cite{${keys.join(',')}}`);
  });

  const wiki = scanWikilinks(text);
  text = restoreTokens(wiki.src, WIKI_TAG, (i) => keep(texEsc(wikilinkText(wiki.list[i]))));

  text = text.replace(SPAN, (match, attrs, content) => {
    const color = spanColor(attrs);
    if (color === null) return match;
    const inner = depth + 1 >= MAX_COLOR_DEPTH ? texEsc(content) : texInline(content, depth + 1);
    return keep(`\\textcolor${texColor(color)}{${inner}}`);
  });

  // Link and image targets name files and addresses: they must not be escaped as text.
  text = text.replace(LINK, (match, bang, label, target) => {
    const bare = bareTarget(target);
    if (bang) return keep(`\n\\includegraphics[width=0.8\\linewidth]{${graphicsPath(bare)}}\n`);
    return `${keep(`\\href{${hrefTarget(bare)}}{`)}${label}${keep('}')}`;
  });

  text = texEsc(text).replace(BOLD, '\\textbf{$1}').replace(ITALIC, '\\textit{$1}');

  // Pieces hold other pieces (a struck-through formula, a link's label): restore until none is left.
  for (let round = 0; round <= pieces.length && text.includes(ZWSP + tag); round++) {
    text = restoreTokens(text, tag, pieces);
  }
  return text;
}
