// The text of a standalone HTML page: one article with the document, the page's own
// preview styles, and inline scripts that typeset the formulas and draw the diagrams
// when the file is opened, with no other file and no network needed (the formula fonts
// come from a remote style sheet when online).
import { escapeHtml } from '../render/escape.js';
import { KATEX_STYLESHEET } from './katex-sheet.js';

/** Style rules whose text holds one of these are taken into the page. */
export const STYLE_MARKERS = Object.freeze([
  ':root', '#preview', '.preview', '.katex', '.hljs', '.cite', '.bibliography', '.bibitem', '.biblist',
  '.bib-title', '.mermaid-wrap', '.mermaid-err', '.wiki-link', '.wiki-pending',
]);

/** Whether a style rule's text belongs in the exported page: it styles the document, and loads nothing. */
export function keepStyleRule(text) {
  if (text.includes('@font-face') || text.includes('data:')) return false;
  return STYLE_MARKERS.some((marker) => text.includes(marker));
}

export const BODY_STYLE = 'background:var(--bg);color:var(--fg);font-family:var(--sans);margin:0;';
export const ARTICLE_STYLE = 'max-width:820px;margin:40px auto;padding:0 24px;line-height:1.7;font-size:16px;';

/**
 * Script text safe inside a <script> element: "</script" and "<!--" can occur in a
 * library's strings and would end or confuse the element; "<\/" and "<\!--" mean the
 * same inside JavaScript strings, templates and regular expressions.
 */
export function inlineScriptText(source) {
  return String(source).replace(/<\/(script)/gi, '<\\/$1').replace(/<!--/g, '<\\!--');
}

/** Typesets "$$" (display) and "$" (inline) formulas of the article with the inlined library. */
export const MATH_SCRIPT = `(function () {
  var lib = window.TovaLazy && window.TovaLazy.katex;
  var article = document.getElementById('preview');
  if (!lib || !article) return;
  try {
    lib.renderMathInElement(article, {
      delimiters: [{ left: '$$', right: '$$', display: true }, { left: '$', right: '$', display: false }],
      throwOnError: false, trust: false, strict: false
    });
  } catch (err) { console.error('formulas:', err); }
})();`;

/** Sets the diagram library up for the reader's colour scheme. */
export const DIAGRAM_INIT_SCRIPT = `(function () {
  var lib = window.TovaLazy && window.TovaLazy.mermaid && window.TovaLazy.mermaid.mermaid;
  if (!lib) return;
  var dark = window.matchMedia && window.matchMedia('(prefers-color-scheme: dark)').matches;
  lib.initialize({ startOnLoad: false, securityLevel: 'strict', theme: dark ? 'dark' : 'default' });
})();`;

/** Draws every diagram block in turn; a failing one shows its source and the error. */
export const DIAGRAM_RENDER_SCRIPT = `(function () {
  var lib = window.TovaLazy && window.TovaLazy.mermaid && window.TovaLazy.mermaid.mermaid;
  if (!lib) return;
  var blocks = Array.prototype.slice.call(document.querySelectorAll('pre code.language-mermaid'));
  var id = function () { return 'mmd-' + Math.random().toString(36).slice(2, 10) + Math.random().toString(36).slice(2, 6); };
  (async function () {
    for (var i = 0; i < blocks.length; i++) {
      var pre = blocks[i].parentNode;
      var source = blocks[i].textContent.replace(/\\n$/, '');
      var name = id();
      try {
        var out = await lib.render(name, source);
        var wrap = document.createElement('div');
        wrap.className = 'mermaid-wrap';
        wrap.innerHTML = out.svg;
        pre.replaceWith(wrap);
      } catch (err) {
        var box = document.createElement('pre');
        box.className = 'mermaid-err';
        box.textContent = source + '\\n\\n' + (err && err.message ? err.message : String(err));
        pre.replaceWith(box);
      }
      var left = document.getElementById('d' + name);
      if (left) left.remove();
    }
  })();
})();`;

// Joined at run time: this module is itself part of the page's inline script, which must
// not hold these tags (the bundler would fold a plain concatenation back into them).
const tag = (name) => ['<', name, '>'].join('');
const SCRIPT_OPEN = tag('script');
const SCRIPT_CLOSE = tag('/script');
const STYLE_OPEN = tag('style');
const STYLE_CLOSE = tag('/style');
const script = (text) => `${SCRIPT_OPEN}${inlineScriptText(text)}${SCRIPT_CLOSE}`;

/**
 * The page's text. title: shown as the page title ("Tova" when empty); lang and dir: the
 * interface language and its direction; styles: the rule texts; article: the sanitised,
 * highlighted markup; katexSource / mermaidSource: the libraries' script texts (a
 * missing one leaves its scripts out).
 */
export function standalonePage({ title, lang, dir, styles, article, katexSource, mermaidSource, stylesheet = KATEX_STYLESHEET }) {
  const head = [
    '<meta charset="UTF-8">',
    '<meta name="viewport" content="width=device-width,initial-scale=1">',
    `<title>${escapeHtml(title || 'Tova')}</title>`,
    `<link rel="stylesheet" href="${escapeHtml(stylesheet.href)}" integrity="${escapeHtml(stylesheet.integrity)}" crossorigin="anonymous">`,
    `${STYLE_OPEN}\n${styles.join('\n').replace(/<\/(style)/gi, '<\\/$1')}\n${STYLE_CLOSE}`,
  ];
  const scripts = [];
  if (katexSource) scripts.push(script(katexSource), script(MATH_SCRIPT));
  if (mermaidSource) scripts.push(script(mermaidSource), script(DIAGRAM_INIT_SCRIPT), script(DIAGRAM_RENDER_SCRIPT));
  return [
    '<!DOCTYPE html>',
    `<html lang="${escapeHtml(lang)}" dir="${dir === 'rtl' ? 'rtl' : 'ltr'}">`,
    `<head>\n${head.join('\n')}\n</head>`,
    `<body style="${BODY_STYLE}">`,
    `<article id="preview" class="preview" style="${ARTICLE_STYLE}">${article}</article>`,
    ...scripts,
    '</body>',
    '</html>',
    '',
  ].join('\n');
}
