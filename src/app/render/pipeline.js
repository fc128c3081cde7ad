// The Markdown half of a render: from the editor text to a sanitised tree with the
// formulas, citations and wikilinks in place, plus the source offset of every
// top-level element. Diagrams and mounting follow in the renderer.
//
// Everything after sanitising works on the parsed tree, never on the serialised
// string: an engine that does not escape "<" inside attribute values would turn
// attribute text edited as a string back into live markup.
import { extractEmbeddedBib } from './bib-blank.js';
import { blockMarkExtension, elementRanges, newMarkNonce, readBlockMarks, withBlockMarks } from './block-marks.js';
import { escapeHtml } from './escape.js';
import { restoreMath } from './math.js';
import { stageTimer } from './profile.js';
import { blockOffsets, paragraphOffsets } from './offsets.js';
import { extractMath, protectCode, restoreCode } from './protect.js';
import { scopeStyleElements } from './style-scope.js';

/** Above this many characters the text is rendered in windows unless forced. */
export const WINDOW_MODE_CHARS = 200000;
/** Protected texts longer than this get their angle brackets escaped before parsing. */
export const ANGLE_ESCAPE_CHARS = 200000;

export const SANITIZE_OPTIONS = Object.freeze({
  ADD_ATTR: ['target', 'colspan', 'rowspan', 'align', 'loading', 'aria-hidden', 'encoding'],
});

export const MARKED_OPTIONS = Object.freeze({ gfm: true, breaks: false });

/** The selector of the element a document's own style sheets are confined to. */
export const DOCUMENT_STYLE_SCOPE = '#preview';

/**
 * Sanitises HTML into a detached fragment (of an inert document: nothing in it
 * loads or runs until it is mounted), with the document's style sheets confined
 * to the preview.
 */
export function sanitizeToFragment(vendor, html) {
  const fragment = vendor.DOMPurify.sanitize(html, { ...SANITIZE_OPTIONS, RETURN_DOM_FRAGMENT: true });
  scopeStyleElements(fragment, DOCUMENT_STYLE_SCOPE);
  return fragment;
}

/** Wraps every table so that narrow ones are centred and wide ones scroll sideways. */
export function wrapTables(root) {
  for (const table of Array.from(root.querySelectorAll('table'))) {
    const parent = table.parentNode;
    if (parent && parent.nodeType === 1 && parent.classList.contains('table-wrap')) continue;
    const wrap = table.ownerDocument.createElement('div');
    wrap.className = 'table-wrap';
    table.replaceWith(wrap);
    wrap.append(table);
  }
}

/** The fragment's markup: its elements and text, in order. */
export function serializeFragment(fragment) {
  let out = '';
  for (const node of fragment.childNodes) {
    if (node.nodeType === 1) out += node.outerHTML;
    else if (node.nodeType === 3) out += escapeHtml(node.data);
  }
  return out;
}

function errorText(err) {
  return err && err.message ? err.message : String(err);
}

/** The red paragraph shown in place of a document the parser could not convert. */
export function parseErrorHtml(err) {
  return `<p style="color:#d33">渲染错误: ${escapeHtml(errorText(err))}</p>`;
}

const parsers = new WeakMap();

/**
 * The pipeline's own Markdown parser: GitHub-flavoured, with the block-marker
 * extension; the library's global settings are left alone.
 */
export function markdownParser(vendor) {
  let md = parsers.get(vendor);
  if (!md) {
    md = new vendor.Marked({ ...MARKED_OPTIONS }, { extensions: [blockMarkExtension] });
    parsers.set(vendor, md);
  }
  return md;
}

/**
 * Blanks the embedded bibliography and builds the citation database.
 * Returns { raw, bibDB }: raw has the editor's length and offsets.
 */
export function prepareSource(text, { stages, tab }) {
  const { text: raw, bib } = extractEmbeddedBib(text);
  return { raw, bibDB: stages.buildBibDB(tab, bib) };
}

function lexOffsets(md, raw) {
  try {
    return blockOffsets(raw, (s) => md.lexer(s));
  } catch (err) {
    console.error('block offsets: lexer failed; splitting at blank lines', err);
    return paragraphOffsets(raw);
  }
}

/**
 * Converts the blanked text to a sanitised tree. Options: vendor, stages
 * (pipelineStages), bibDB, angleEscapeOver (the length above which prose angle
 * brackets are escaped), and profile (an object that receives the milliseconds
 * spent per stage). Returns { fragment, offsets, ends }: the source range of the
 * fragment's i-th top-level element is [offsets[i], ends[i]) (null: the text's end).
 */
export function markdownToFragment(raw, { vendor, stages, bibDB = null, angleEscapeOver = ANGLE_ESCAPE_CHARS, profile = null }) {
  const lap = stageTimer(profile);
  const md = markdownParser(vendor);

  const code = protectCode(raw);
  const math = extractMath(code.src, code.store);
  const cites = stages.scanCitations(math.src);
  const wiki = stages.scanWikilinks(cites.src);
  const protectedText = wiki.src;
  const src = restoreCode(protectedText, code.store, { escapeAngles: protectedText.length > angleEscapeOver });
  lap('protect');

  const offsets = lexOffsets(md, raw);
  lap('offsets');

  const nonce = newMarkNonce();
  let html;
  try {
    html = md.parser(withBlockMarks(md.lexer(src), nonce));
  } catch (err) {
    console.error('markdown render failed:', err);
    html = parseErrorHtml(err);
  }
  lap('parse');
  const fragment = sanitizeToFragment(vendor, html);
  const blocks = readBlockMarks(fragment, nonce);
  lap('sanitize');
  restoreMath(fragment, math.store, vendor.katex);
  lap('math');
  stages.renderCitations(fragment, cites.list, bibDB);
  stages.renderWikilinks(fragment, wiki.list);
  lap('links');
  return { fragment, ...elementRanges(blocks, offsets) };
}
