// The Markdown half of a render: from the editor text to sanitised HTML with the
// formulas, citations and wikilinks in place, plus the source offset of every
// top-level block. Diagrams and mounting follow in the renderer.
import { extractEmbeddedBib } from './bib-blank.js';
import { escapeHtml } from './escape.js';
import { restoreMath } from './math.js';
import { stageTimer } from './profile.js';
import { blockOffsets, paragraphOffsets } from './offsets.js';
import { extractMath, protectCode, restoreCode } from './protect.js';

/** Above this many characters the text is rendered in windows unless forced. */
export const WINDOW_MODE_CHARS = 200000;
/** Protected texts longer than this get their angle brackets escaped before parsing. */
export const ANGLE_ESCAPE_CHARS = 200000;

export const SANITIZE_OPTIONS = Object.freeze({
  ADD_ATTR: ['target', 'colspan', 'rowspan', 'align', 'loading', 'aria-hidden', 'encoding'],
});

export const MARKED_OPTIONS = Object.freeze({ gfm: true, breaks: false });

export function sanitize(vendor, html) {
  return vendor.DOMPurify.sanitize(html, SANITIZE_OPTIONS);
}

/** Wraps every table so that narrow ones are centred and wide ones scroll sideways. */
export function wrapTables(html) {
  if (!html.includes('<table')) return html;
  return html.replace(/<table[\s>][\s\S]*?<\/table>/g, (t) => `<div class="table-wrap">${t}</div>`);
}

function errorText(err) {
  return err && err.message ? err.message : String(err);
}

/** The red paragraph shown in place of a document the parser could not convert. */
export function parseErrorHtml(err) {
  return `<p style="color:#d33">渲染错误: ${escapeHtml(errorText(err))}</p>`;
}

/**
 * Blanks the embedded bibliography and builds the citation database.
 * Returns { raw, bibDB }: raw has the editor's length and offsets.
 */
export function prepareSource(text, { stages, tab }) {
  const { text: raw, bib } = extractEmbeddedBib(text);
  return { raw, bibDB: stages.buildBibDB(tab, bib) };
}

function lexOffsets(vendor, raw) {
  const lexer = vendor.marked && vendor.marked.lexer;
  if (typeof lexer !== 'function') return paragraphOffsets(raw);
  try {
    return blockOffsets(raw, (s) => lexer.call(vendor.marked, s));
  } catch (err) {
    console.error('block offsets: lexer failed; splitting at blank lines', err);
    return paragraphOffsets(raw);
  }
}

/**
 * Converts the blanked text to HTML. Options: vendor, stages (pipelineStages), bibDB,
 * angleEscapeOver (the length above which prose angle brackets are escaped), and
 * profile (an object that receives the milliseconds spent per stage).
 * Returns { html, offsets }.
 */
export function markdownToHtml(raw, { vendor, stages, bibDB = null, angleEscapeOver = ANGLE_ESCAPE_CHARS, profile = null }) {
  const lap = stageTimer(profile);

  const code = protectCode(raw);
  const math = extractMath(code.src, code.store);
  const cites = stages.scanCitations(math.src);
  const wiki = stages.scanWikilinks(cites.src);
  const protectedText = wiki.src;
  const src = restoreCode(protectedText, code.store, { escapeAngles: protectedText.length > angleEscapeOver });
  lap('protect');

  const offsets = lexOffsets(vendor, raw);
  lap('offsets');

  let html;
  try {
    html = vendor.marked.parse(src);
  } catch (err) {
    console.error('markdown render failed:', err);
    html = parseErrorHtml(err);
  }
  lap('parse');
  html = sanitize(vendor, html);
  lap('sanitize');
  html = restoreMath(html, math.store, vendor.katex);
  lap('math');
  html = stages.renderCitations(html, cites.list, bibDB);
  html = stages.renderWikilinks(html, wiki.list);
  lap('links');
  return { html, offsets };
}
