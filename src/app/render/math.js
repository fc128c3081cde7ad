// Typesetting of the formulas taken out by extractMath. Runs after sanitising so
// that the sanitiser never strips KaTeX markup.
import { escapeHtml } from './escape.js';
import { formulaReason } from './failure-reason.js';
import { MATH_TAG } from './protect.js';
import { restoreTokensInTree } from './tree-tokens.js';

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

/** The formula as its source, delimiters included. */
export function formulaSource({ display, tex }) {
  return display ? `$$${tex}$$` : `$${tex}$`;
}

/** Class of a formula shown as its source until the library is loaded. */
export const PENDING_MATH = 'math-pending';

/**
 * A formula waiting for the library: its source, readable, with what typesetting needs
 * in its attributes (see typesetPendingMath).
 */
export function pendingFormulaHtml(entry) {
  const display = entry.display ? '1' : '0';
  return `<span class="${PENDING_MATH}" data-display="${display}" data-tex="${escapeHtml(entry.tex)}">${escapeHtml(formulaSource(entry))}</span>`;
}

/**
 * Replaces the MATH tokens under root by the typeset formulas of the store; in an
 * attribute (an image's alt text, a link's title) a formula stays its source text.
 * Without the library (katex null) each formula stays pending.
 */
export function restoreMath(root, store, katex) {
  if (store.length === 0) return;
  const entry = (i) => (i < store.length ? store[i] : null);
  const typeset = katex ? (e) => formulaHtml(katex, e) : pendingFormulaHtml;
  let failed = false;
  restoreTokensInTree(root, MATH_TAG, {
    html: (i) => {
      if (!entry(i)) return null;
      const out = typeset(entry(i));
      if (out.includes('katex-error')) failed = true;
      return out;
    },
    text: (i) => (entry(i) ? formulaSource(entry(i)) : null),
  });
  if (failed) explainFormulaErrors(root);
}

/**
 * Typesets the pending formulas under root in place, once the library has come;
 * returns how many there were.
 */
export function typesetPendingMath(root, katex) {
  const pending = Array.from(root.querySelectorAll(`span.${PENDING_MATH}`));
  if (pending.length === 0) return 0;
  const owner = root.ownerDocument || root;
  const template = owner.createElement('template');
  let failed = false;
  for (const span of pending) {
    const html = formulaHtml(katex, { display: span.dataset.display === '1', tex: span.dataset.tex || '' });
    if (html.includes('katex-error')) failed = true;
    template.innerHTML = html;
    span.replaceWith(template.content);
  }
  if (failed) explainFormulaErrors(root);
  return pending.length;
}

/**
 * KaTeX shows a formula it cannot parse as its source in red, the reason only in the
 * tooltip. A failed display formula gets the reason in one short line with its source
 * as code beneath; an inline one shows its source as code, the message staying the
 * tooltip. Built from the span's own text and tooltip, never from markup.
 */
export function explainFormulaErrors(root) {
  for (const span of Array.from(root.querySelectorAll('.katex-error'))) {
    if (span.querySelector('.formula-src')) continue;
    const owner = span.ownerDocument;
    const reason = formulaReason(span.getAttribute('title') || '');
    const code = owner.createElement('code');
    code.className = 'formula-src';
    code.textContent = span.textContent;
    const parts = [];
    if (span.parentElement && span.parentElement.classList.contains('defunct') && reason) {
      const line = owner.createElement('span');
      line.className = 'failure-reason';
      line.textContent = `⚠ ${reason}`;
      parts.push(line);
    }
    parts.push(code);
    span.replaceChildren(...parts);
  }
}
