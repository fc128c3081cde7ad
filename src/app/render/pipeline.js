// The Markdown half of a render: from the editor text to a sanitised tree with the
// formulas, citations and wikilinks in place, plus the source offset of every
// top-level element. Diagrams and mounting follow in the renderer.
//
// The pipeline is an ordered list of named stages over one job record that the stages
// fill in (job.raw, the text; job.src, the text being protected; then job.html,
// job.fragment, job.blocks, job.offsets). A stage is { name, run(job, lap, stages),
// restore?(job), lap?, restoreLap? }: `run` in list order; `lap` names the profile lap
// that ends after it (the render benchmark reads these names). The preview runs
// markdownStages() and then diagrams and the mount; the windowed renderer and the exports
// run the same stages, so citations, wikilinks and mathematics have one implementation.
//
// Everything after sanitising works on the parsed tree, never on the serialised
// string: an engine that does not escape "<" inside attribute values would turn
// attribute text edited as a string back into live markup.
import { extractEmbeddedBib } from './bib-blank.js';
import { blockMarkExtension, elementRanges, newMarkNonce, readBlockMarks, withBlockMarks } from './block-marks.js';
import { hasRawHtml, sanitizeBlocks, splitAtBlockMarks } from './block-cache.js';
import { escapeHtml } from './escape.js';
import { stageTimer } from './profile.js';
import { blockOffsets, paragraphOffsets } from './offsets.js';
import { CODE_TAG, restoreCode } from './protect.js';
import { citationStage, mathStage, protectCodeStage, wikilinkStage } from './stages.js';
import { scopeStyleElements } from './style-scope.js';
import { ZWSP } from './tokens.js';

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

/** The fragment's markup: its elements and text, in order. `perElement` (an array) receives each element's own. */
export function serializeFragment(fragment, perElement = null) {
  let out = '';
  for (const node of fragment.childNodes) {
    if (node.nodeType === 1) {
      const html = node.outerHTML;
      if (perElement) perElement.push(html);
      out += html;
    } else if (node.nodeType === 3) out += escapeHtml(node.data);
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

/** Task-list items carry a class, so that the style sheet shows their checkbox in place of a bullet. */
const taskItemRenderer = Object.freeze({
  listitem(text, task) {
    return task ? `<li class="task-item">${text}</li>\n` : false;
  },
});

/**
 * The pipeline's own Markdown parser: GitHub-flavoured, with the block-marker
 * extension and the task-item class; the library's global settings are left alone.
 */
export function markdownParser(vendor) {
  let md = parsers.get(vendor);
  if (!md) {
    md = new vendor.Marked({ ...MARKED_OPTIONS }, { extensions: [blockMarkExtension], renderer: taskItemRenderer });
    parsers.set(vendor, md);
  }
  return md;
}

/**
 * Blanks the embedded bibliography and builds the citation database with the stage
 * list's citation stage. Returns { raw, bib, bibDB }: raw has the editor's length and
 * offsets; bib is the embedded bibliography text.
 */
export function prepareSource(text, { stages, tab }) {
  const { text: raw, bib } = extractEmbeddedBib(text);
  const citations = stages.find((stage) => typeof stage.buildBibDB === 'function');
  return { raw, bib, bibDB: citations ? citations.buildBibDB(tab, bib) : null };
}

/**
 * The parser's block-level tokens of a text, without the inline pass (which only fills
 * each block's children): for the blocks' places, at a fraction of a full lexing.
 */
export function blockTokens(md, src) {
  return new md.Lexer(md.defaults).blockTokens(src.replace(/\r\n|\r/g, '\n'));
}

function lexOffsets(md, raw) {
  try {
    return blockOffsets(raw, (s) => blockTokens(md, s));
  } catch (err) {
    console.error('block offsets: lexer failed; splitting at blank lines', err);
    return paragraphOffsets(raw);
  }
}

/**
 * Code back into the text (prose angle brackets escaped above job.angleEscapeOver), the
 * block offsets of the unprotected text, and the Markdown parsed with a marker before
 * every block. A parser failure renders as a red paragraph.
 */
export const parseStage = Object.freeze({
  name: 'parse',
  run(job, lap) {
    const protectedText = job.src;
    const escapeAngles = protectedText.length > job.angleEscapeOver;
    // Without code there is no CODE token to look for, unless the text itself holds one:
    // the search is skipped, which is not cheap once the later stages' tokens have made
    // the text a two-byte string (that check on the editor's text mostly is).
    const noCode = job.code.store.length === 0 && !job.raw.includes(ZWSP + CODE_TAG);
    job.src = noCode && !escapeAngles ? protectedText : restoreCode(protectedText, job.code.store, { escapeAngles });
    lap('protect');
    const md = markdownParser(job.vendor);
    job.offsets = lexOffsets(md, job.raw);
    lap('offsets');
    job.nonce = newMarkNonce();
    job.blockHtml = null;
    try {
      const tokens = md.lexer(job.src);
      job.html = md.parser(withBlockMarks(tokens, job.nonce));
      // Without markup of the document's own, every block's markup stands alone: the
      // sanitiser may take it block by block (see block-cache.js).
      if (!hasRawHtml(tokens)) job.blockHtml = splitAtBlockMarks(job.html, job.nonce);
    } catch (err) {
      console.error('markdown render failed:', err);
      job.html = parseErrorHtml(err);
    }
  },
  lap: 'parse',
});

/**
 * DOMPurify into a detached fragment with the document's styles confined; the block
 * markers read. Blocks that stand alone come from the cache of sanitised blocks, so an
 * edit sanitises only the blocks it changed.
 */
export const sanitizeStage = Object.freeze({
  name: 'sanitise',
  run(job) {
    const sanitize = (html) => sanitizeToFragment(job.vendor, html);
    job.fragment = (job.blockHtml && sanitizeBlocks(job.vendor, job.blockHtml, job.nonce, sanitize)) || sanitize(job.html);
    job.blocks = readBlockMarks(job.fragment, job.nonce);
  },
  lap: 'sanitize',
});

// Fragments whose inline marks wait for their blocks' mount: fragment -> restore(element).
const pendingMarks = new WeakMap();

/**
 * The tokens of every stage that took some out, back into the sanitised tree in list
 * order. With more than job.deferMarksOver top-level blocks, the stages that can wait
 * (citation and wikilink marks) leave their tokens for takePendingMarks.
 */
export const restoreStage = Object.freeze({
  name: 'restore',
  run(job, lap, stages) {
    const defer = Number.isFinite(job.deferMarksOver) && job.blocks.length > job.deferMarksOver;
    const later = [];
    for (const stage of stages) {
      if (defer && typeof stage.restoreLater === 'function') {
        const fn = stage.restoreLater(job);
        if (fn) later.push(fn);
      } else if (typeof stage.restore === 'function') {
        stage.restore(job);
      } else {
        continue;
      }
      if (stage.restoreLap) lap(stage.restoreLap);
    }
    if (later.length) pendingMarks.set(job.fragment, (roots) => { for (const fn of later) fn(roots); });
  },
});

/**
 * The function that puts a fragment's waiting marks back under a list of its elements
 * (each element in one list only), or null when nothing waits. Handed out once.
 */
export function takePendingMarks(fragment) {
  const fn = pendingMarks.get(fragment) || null;
  pendingMarks.delete(fragment);
  return fn;
}

/**
 * The Markdown stages in order: protect code, mathematics, citations, wikilinks, parse,
 * sanitise, restore. `citations` and `wikilinks` are the features' functions (see
 * stages.js); absent ones pass the text through. `math` replaces the mathematics stage
 * (the exports put formulas back as their source).
 */
export function markdownStages({ citations = null, wikilinks = null, math = mathStage } = {}) {
  return Object.freeze([
    protectCodeStage, math, citationStage(citations), wikilinkStage(wikilinks),
    parseStage, sanitizeStage, restoreStage,
  ]);
}

/** Runs the stages over the job in order; profile (optional) receives the laps. Returns the job. */
export function runStages(stages, job, profile = null) {
  const lap = stageTimer(profile);
  for (const stage of stages) {
    stage.run(job, lap, stages);
    if (stage.lap) lap(stage.lap);
  }
  return job;
}

/**
 * Converts the blanked text to a sanitised tree. Options: vendor, katex (the formula
 * library; without it formulas stay pending, see math.js), stages
 * (markdownStages), bibDB, angleEscapeOver (the length above which prose angle
 * brackets are escaped), deferMarksOver (above this many blocks, citation and wikilink
 * marks wait for takePendingMarks), and profile (an object that receives the milliseconds
 * spent per stage). Returns { fragment, offsets, ends }: the source range of the
 * fragment's i-th top-level element is [offsets[i], ends[i]) (null: the text's end).
 */
export function markdownToFragment(raw, {
  vendor, katex = null, stages = markdownStages(), bibDB = null, angleEscapeOver = ANGLE_ESCAPE_CHARS, deferMarksOver = null, profile = null,
}) {
  const job = runStages(stages, { raw, src: raw, vendor, katex, bibDB, angleEscapeOver, deferMarksOver }, profile);
  return { fragment: job.fragment, ...elementRanges(job.blocks, job.offsets) };
}
