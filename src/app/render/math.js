// Typesetting of the formulas taken out by extractMath. Runs after sanitising so
// that the sanitiser never strips KaTeX markup.
import { escapeHtml } from './escape.js';
import { MATH_TAG } from './protect.js';
import { restoreTokens } from './tokens.js';

export const KATEX_OPTIONS = Object.freeze({ throwOnError: false, trust: false, strict: false });

/**
 * Minimum height in px of a display formula that failed, so that it takes about as
 * much room as its source does in the editor.
 */
export function defunctMinHeight(tex) {
  const lines = tex.split('\n').length + Math.floor(tex.length / 90);
  return Math.min(1600, 96 + 24 * lines);
}

/** One formula as HTML; display formulas get the "mdmath" wrapper. */
export function formulaHtml(katex, { display, tex }) {
  let out;
  try {
    out = katex.renderToString(tex, { ...KATEX_OPTIONS, displayMode: display });
  } catch (err) {
    const msg = err && err.message ? err.message : String(err);
    out = `<span style="color:#d33" title="${escapeHtml(msg)}">${escapeHtml(tex)}</span>`;
  }
  if (!display) return out;
  const data = escapeHtml(encodeURIComponent(tex));
  if (out.includes('katex-error')) {
    return `<span class="mdmath defunct" data-tex="${data}" style="min-height:${defunctMinHeight(tex)}px">${out}</span>`;
  }
  return `<span class="mdmath" data-tex="${data}">${out}</span>`;
}

/** Replaces the MATH tokens of the HTML by the typeset formulas of the store. */
export function restoreMath(html, store, katex) {
  if (store.length === 0) return html;
  // Without the library the source stays readable instead of showing bare tokens.
  const typeset = katex ? (entry) => formulaHtml(katex, entry) : sourceText;
  return restoreTokens(html, MATH_TAG, (i) => (i < store.length ? typeset(store[i]) : ''));
}

function sourceText({ display, tex }) {
  return escapeHtml(display ? `$$${tex}$$` : `$${tex}$`);
}
