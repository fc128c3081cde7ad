// Assembles the single self-contained page from the page body and the inline pieces.
import { buildCsp, sha256Source } from './csp.mjs';

export const MARKERS = Object.freeze({
  csp: '<!--@tova:csp-->',
  firstPaint: '<!--@tova:first-paint-->',
  style: '<!--@tova:style-->',
  scripts: '<!--@tova:scripts-->',
});

/**
 * Throws when an inline element's text would end its element early or confuse the
 * HTML tokenizer. A script must hold no "</script" and no "<script" followed by a
 * tag-name delimiter (that would enter the double-escaped state after "<!--",
 * where the real closing tag no longer closes the script).
 */
export function assertInlineSafe(kind, name, text) {
  const bad = kind === 'script' ? /<\/script|<script[\t\n\f\r />]/i : /<\/style/i;
  const m = bad.exec(text);
  if (m) {
    const at = m.index;
    throw new Error(`${name}: inline ${kind} contains "${m[0]}" at offset ${at}: ` +
      JSON.stringify(text.slice(Math.max(0, at - 40), at + 40)));
  }
}

/** Data for an inline script as a JavaScript expression, ASCII only and safe inside <script>. */
export function jsonForScript(value) {
  return JSON.stringify(value).replace(/[<>&\u007f-\uffff]/g,
    (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));
}

function replaceMarker(html, marker, content) {
  const first = html.indexOf(marker);
  if (first < 0) throw new Error(`page body: marker ${marker} is missing`);
  if (html.indexOf(marker, first + marker.length) >= 0) throw new Error(`page body: marker ${marker} appears twice`);
  return html.slice(0, first) + content + html.slice(first + marker.length);
}

/**
 * template: the page body with the four markers; firstPaint: the head script;
 * styles: style sheet texts in order; scripts: [{ id, text }] in execution order;
 * preloads: addresses of scripts beside the page that it loads at start-up, fetched
 * from the head on (the page puts them in itself).
 */
export function assemblePage({ template, firstPaint, styles, scripts, preloads = [] }) {
  assertInlineSafe('script', 'first-paint', firstPaint);
  styles.forEach((css, i) => assertInlineSafe('style', `style #${i + 1}`, css));
  scripts.forEach((s) => assertInlineSafe('script', s.id, s.text));

  const scriptHashes = [firstPaint, ...scripts.map((s) => s.text)].map(sha256Source);
  const styleHashes = styles.map(sha256Source);
  const csp = buildCsp({ scriptHashes, styleHashes });

  let html = template;
  html = replaceMarker(html, MARKERS.csp, `<meta http-equiv="Content-Security-Policy" content="${csp}">`);
  for (const src of preloads) {
    if (!/^[\w-]+(?:\/[\w-]+)*\.js$/.test(src)) throw new Error(`preload: not a relative script address: ${src}`);
  }
  const preloadLinks = preloads.map((src) => `\n<link rel="preload" as="script" href="${src}">`).join('');
  html = replaceMarker(html, MARKERS.firstPaint, `<script>${firstPaint}</script>${preloadLinks}`);
  html = replaceMarker(html, MARKERS.style, styles.map((css) => `<style>${css}</style>`).join('\n'));
  html = replaceMarker(html, MARKERS.scripts,
    scripts.map((s) => `<script id="${s.id}">${s.text}</script>`).join('\n'));
  return { html, csp };
}
