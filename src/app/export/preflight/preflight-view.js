// The check before a PDF, standalone HTML or LaTeX export: the whole document runs
// through the preview's own stages (a windowed document included), the problems the
// export would carry are collected, and a panel lists them, each row leading to its
// source line. The user exports anyway or goes back to fix them; a clean document
// exports without a panel.
import { hasBibText } from '../../cite/bib-db.js';
import { findCiteOccurrences } from '../../cite/cite-scan.js';
import { extractEmbeddedBib } from '../../render/bib-blank.js';
import { elementRanges } from '../../render/block-marks.js';
import { diagramBlocks } from '../../render/diagrams.js';
import { ANGLE_ESCAPE_CHARS, markdownStages, prepareSource, runStages } from '../../render/pipeline.js';
import { findHeadingOffset } from '../../wiki/wikilinks.js';
import { exportImagePath } from '../placement.js';
import { blankCode, citationFindings, imageNeedles, missingBlocks, problemRows, unknownKeys } from './preflight.js';

/** The string key of each kind of problem. */
const KIND_KEYS = Object.freeze({
  cite: 'preflightCite', wiki: 'preflightWiki', image: 'preflightImage', math: 'preflightMath', diagram: 'preflightDiagram',
  tex: 'texCompileError',
});
// Sources the export keeps as they are: remote, inline, or the host's own asset scheme.
const REMOTE_IMAGE = /^(https?:|data:|blob:|asset:)/i;
const DETAIL_CHARS = 80;

const clip = (text) => {
  const one = String(text).replace(/\s+/g, ' ').trim();
  return one.length > DETAIL_CHARS ? `${one.slice(0, DETAIL_CHARS - 1)}…` : one;
};

const decoded = (value) => {
  try {
    return decodeURIComponent(value);
  } catch {
    return value;
  }
};

/** Top-level elements that come from the document (the appended reference list does not). */
export const documentBlocks = (root) => Array.from(root.children).filter((el) => !el.matches('section.bibliography'));

/**
 * features: { citations, wikilinks } as joined to the renderer (their scanners and
 * database; the preview's citation numbering is left alone). render: readImageCached.
 */
export function createPreflight({ doc, vendor, libs, state, t, editor, render, diagrams, features = {} }) {
  const $ = (id) => doc.getElementById(id);

  async function optionalLibrary(name, what) {
    try {
      return await libs.load(name);
    } catch (err) {
      console.warn(`${what} cannot be checked before the export:`, err);
      return null;
    }
  }

  /** The findings of one top-level element with source range [start, end). */
  function blockFindings(el, start, end, text, dir, reads) {
    const out = [];
    const at = (kind, needles, detail) => out.push({ kind, start, end, needles, detail: clip(detail) });
    for (const span of el.querySelectorAll('.katex-error')) {
      // After the error is explained the source is in its own element, beside the reason.
      const tex = (span.querySelector('.formula-src') || span).textContent || '';
      at('math', [tex.split('\n')[0].trim()], tex);
    }
    for (const pre of el.querySelectorAll('pre.mermaid-err')) {
      const reason = pre.querySelector('.failure-reason');
      at('diagram', [], reason ? reason.textContent.replace(/^⚠\s*/, '') : '');
    }
    for (const span of el.querySelectorAll('.wiki-pending')) {
      const shown = span.textContent || '';
      at('wiki', [`[[${shown}`, shown], shown);
    }
    for (const link of el.querySelectorAll('a.wiki-link[data-wiki-h]')) {
      const heading = decoded(link.getAttribute('data-wiki-h'));
      if (findHeadingOffset(text, heading) < 0) at('wiki', [`[[#${heading}`, `#${heading}`], `#${heading}`);
    }
    for (const img of el.querySelectorAll('img')) {
      const src = img.getAttribute('src') || '';
      if (src === '' || REMOTE_IMAGE.test(src)) continue;
      const path = exportImagePath(src, dir);
      const finding = { kind: 'image', start, end, needles: imageNeedles(src), detail: clip(decoded(src)) };
      if (!path) out.push(finding);
      else reads.push(render.readImageCached(path).then((url) => (url ? null : finding)));
    }
    return out;
  }

  /**
   * The problems of a Markdown text as the export would render it: { rows, blocks },
   * blocks being the count of top-level blocks the whole document renders to. An HTML
   * tab has none of these features: { rows: [], blocks: null }.
   */
  async function collectProblems(tab, text) {
    if (tab.type === 'html') return { rows: [], blocks: null };
    const cites = features.citations;
    if (cites && !libs.get('bibtex') && hasBibText(tab, extractEmbeddedBib(text).bib)) {
      await optionalLibrary('bibtex', 'citations');
    }
    const katex = await optionalLibrary('katex', 'formulas');
    // The citation feature's scanner and database only: its rendering would renumber the preview's list.
    const citations = cites ? { buildBibDB: cites.buildBibDB, scanCitations: cites.scanCitations } : null;
    const stages = markdownStages({ citations, wikilinks: features.wikilinks || null });
    const { raw, bibDB } = prepareSource(text, { stages, tab });
    const job = runStages(stages, {
      raw, src: raw, vendor, katex: katex ? katex.katex : null, bibDB, angleEscapeOver: ANGLE_ESCAPE_CHARS,
    });
    const { offsets, ends } = elementRanges(job.blocks, job.offsets);
    const graphs = diagramBlocks(job.fragment);
    if (graphs.length) await diagrams.renderDiagrams(graphs);
    // Taken after the diagrams: a drawn diagram replaces its top-level block.
    const elements = Array.from(job.fragment.children);

    const findings = [];
    const reads = [];
    const canRead = state.bridge;
    elements.forEach((el, i) => {
      if (i >= offsets.length) return;
      const found = blockFindings(el, offsets[i], ends[i], text, tab.dir || null, canRead ? reads : []);
      findings.push(...(canRead ? found : found.filter((f) => f.kind !== 'image')));
    });
    for (const finding of await Promise.all(reads)) if (finding) findings.push(finding);
    if (cites) {
      const keys = unknownKeys(job.cites ? job.cites.list : [], bibDB ? (key) => bibDB.has(key) : null);
      const prose = keys.length ? blankCode(text) : '';
      findings.push(...citationFindings(keys, (key) => findCiteOccurrences(prose, key)));
    }
    return { rows: problemRows(text, findings), blocks: offsets.length };
  }

  // ----- the panel -----

  let pending = null;

  function rowLabel(row) {
    const kind = t(KIND_KEYS[row.kind]);
    return row.line == null ? kind : `${t('preflightLine').replace('{l}', String(row.line))} · ${kind}`;
  }

  function jumpTo(offset) {
    editor.focus();
    editor.setSelectionRange(offset, offset, true);
  }

  /**
   * Shows the rows; resolves true for "export anyway", false when closed or a row was
   * followed. after: the rows of a file already written (the compile's errors): the panel
   * has its own title and count and only closes.
   */
  function showPanel(rows, { after = false } = {}) {
    pending?.(false);
    const mask = $('preflight-mask');
    const list = $('preflight-list');
    const title = $('preflight-title');
    // "Fix first" and "export anyway", in their row.
    const buttons = [$('preflight-export')?.closest('.dialog-btns')].filter(Boolean);
    title.textContent = t(after ? 'texCompileTitle' : 'preflightTitle');
    for (const button of buttons) button.hidden = after;
    list.replaceChildren(...rows.map((row) => {
      const item = doc.createElement('li');
      const button = doc.createElement('button');
      button.type = 'button';
      button.className = 'preflight-row';
      button.dataset.kind = row.kind;
      // A row without a source line (an error in the preamble) leads nowhere.
      if (row.offset == null) button.disabled = true;
      else button.dataset.offset = String(row.offset);
      if (row.line != null) button.dataset.line = String(row.line);
      if (row.texLine != null) button.dataset.texLine = String(row.texLine);
      const label = doc.createElement('span');
      label.className = 'preflight-kind';
      label.textContent = rowLabel(row);
      const detail = doc.createElement('span');
      detail.className = 'preflight-detail';
      detail.textContent = row.detail;
      button.append(label, detail);
      item.append(button);
      return item;
    }));
    $('preflight-count').textContent = t(after ? 'texCompileCount' : 'preflightCount').replace('{n}', String(rows.length));
    return new Promise((resolve) => {
      const close = (go, offset = null) => {
        mask.hidden = true;
        title.textContent = t('preflightTitle');
        for (const button of buttons) button.hidden = false;
        mask.removeEventListener('click', onClick);
        doc.removeEventListener('keydown', onKey, true);
        list.replaceChildren();
        pending = null;
        resolve(go);
        if (offset !== null) jumpTo(offset);
      };
      const onClick = (ev) => {
        const target = ev.target instanceof Element ? ev.target : null;
        if (!target) return;
        const row = target.closest('.preflight-row');
        if (row && row.dataset.offset !== undefined) close(false, Number(row.dataset.offset));
        else if (row) return;
        else if (target.closest('#preflight-export')) close(true);
        else if (target === mask || target.closest('#preflight-fix') || target.closest('#preflight-close')) close(false);
      };
      const onKey = (ev) => {
        if (ev.key !== 'Escape') return;
        ev.preventDefault();
        ev.stopPropagation();
        close(false);
      };
      pending = close;
      mask.hidden = false;
      mask.addEventListener('click', onClick);
      doc.addEventListener('keydown', onKey, true);
      if (after) list.querySelector('.preflight-row:not(:disabled)')?.focus();
      else $('preflight-fix')?.focus();
    });
  }

  /** The errors of a compile of the written file, as rows (see tex-compile.js); closes only. */
  function showCompileErrors(rows) {
    return showPanel(rows, { after: true });
  }

  /**
   * Checks the tab's text before an export: resolves { go, blocks }, go false when the
   * user chose to fix the problems first; blocks as collectProblems gives it (null when
   * not known). around(collect) (optional) runs the collection, for instance under a
   * progress line; its null answer means cancelled ({ go: false, cancelled: true }). A
   * check that itself fails lets the export go on, unchecked.
   */
  async function preflight(tab, text, around = (collect) => collect()) {
    let report;
    try {
      report = await around(() => collectProblems(tab, text));
    } catch (err) {
      console.error('the check before the export failed; exporting unchecked:', err);
      return { go: true, blocks: null };
    }
    if (report === null) return { go: false, blocks: null, cancelled: true };
    if (report.rows.length === 0) return { go: true, blocks: report.blocks };
    return { go: await showPanel(report.rows), blocks: report.blocks };
  }

  /** Throws when the exported root lacks some of the document's expected top-level blocks. */
  function checkComplete(expected, root) {
    if (expected == null) return;
    const gap = missingBlocks(expected, documentBlocks(root).length);
    if (!gap) return;
    throw new Error(t('preflightIncomplete').replace('{n}', String(gap.got)).replace('{c}', String(gap.expected)));
  }

  return Object.freeze({ preflight, collectProblems, checkComplete, showCompileErrors });
}
