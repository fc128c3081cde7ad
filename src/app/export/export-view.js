// "Save as" in four formats, the conversions of a tab between HTML and Markdown, the
// standalone HTML page, the PDF through the print dialog, and the placement of a
// document's images when it is saved under a new name.
//
// Exports write their file once, when its content is complete (the host replaces the
// target atomically), so a failed or cancelled export leaves no file behind. Long ones
// show their progress and can be cancelled between steps.
import { hasBibText } from '../cite/bib-db.js';
import { libraryFiles } from '../libs/libraries.js';
import { extractEmbeddedBib } from '../render/bib-blank.js';
import { diagramBlocks } from '../render/diagrams.js';
import { highlightable } from '../render/highlight-view.js';
import { PENDING_MATH, typesetPendingMath } from '../render/math.js';
import { SANITIZE_OPTIONS, serializeFragment } from '../render/pipeline.js';
import { errorText } from '../shell/errors.js';
import { guard } from '../shell/guard.js';
import { textDirection } from '../shell/i18n.js';
import { callSeam } from '../shell/seam.js';
import { stripDocExt } from '../tabs/model.js';
import { htmlToMd } from './html-to-md.js';
import { markdownBodyHtml, markdownSourceToHtml } from './markdown-html.js';
import { exportImagePath, placeImages, renameNotice, splitLast } from './placement.js';
import { createExportProgress, ExportCancelled } from './progress-view.js';
import { keepStyleRule, standalonePage } from './standalone-page.js';

export const EXPORT_FORMATS = Object.freeze(['md', 'html', 'pdf-vector', 'tex']);

/** A forced render overtaken by newer ones is tried this many times before the export gives up. */
const RENDER_ATTEMPTS = 3;
/** Texts longer than this take long enough to render that the progress shows at once. */
const LONG_TEXT = 200000;

/**
 * features: { citations, wikilinks } (the feature objects joined to the renderer; the
 * export runs the same stages); mathFit: display-math fitting (wrapDisplayMath). Parts
 * that join later: join('latex', { exportLatex(tab, path, task) }) and
 * join('largeDoc', { vClear() }), join('preflight', { preflight(tab, text), checkComplete(blocks, root) })
 * (the check before PDF, HTML and LaTeX). Joins the tab controller as its image placer.
 */
export function createExporter({
  win, doc, vendor, libs, bridge, state, events, t, toast, editor, tabs, render, diagrams, mathFit, features = {},
}) {
  const $ = (id) => doc.getElementById(id);
  const invoke = (cmd, args) => bridge.invoke(cmd, args);
  const progress = createExportProgress({ win, doc, t });
  const parts = Object.seal({ latex: null, largeDoc: null, preflight: null });
  const isActive = (tab) => tab === tabs.activeTab();
  const liveText = (tab) => (isActive(tab) ? editor.value : tab.content);

  function join(name, part) {
    if (!(name in parts)) throw new Error(`export: unknown part ${name}`);
    parts[name] = part;
  }

  // ----- the format chooser -----

  let pendingChoice = null;

  /** Shows the chooser; resolves "md", "html", "pdf-vector", "tex", or null when closed without a choice. */
  function pickExportFormat() {
    pendingChoice?.(null);
    const mask = $('format-mask');
    return new Promise((resolve) => {
      const close = (format) => {
        mask.hidden = true;
        mask.removeEventListener('click', onClick);
        doc.removeEventListener('keydown', onKey, true);
        pendingChoice = null;
        resolve(format);
      };
      const onClick = (ev) => {
        const button = ev.target.closest && ev.target.closest('[data-fmt]');
        if (button && EXPORT_FORMATS.includes(button.dataset.fmt)) close(button.dataset.fmt);
        else if (ev.target === mask || (ev.target.closest && ev.target.closest('#format-close'))) close(null);
      };
      const onKey = (ev) => {
        if (ev.key !== 'Escape') return;
        ev.preventDefault();
        ev.stopPropagation();
        close(null);
      };
      pendingChoice = close;
      mask.hidden = false;
      mask.addEventListener('click', onClick);
      doc.addEventListener('keydown', onKey, true);
      mask.querySelector('[data-fmt]')?.focus();
    });
  }

  // ----- image placement -----

  const folderNotice = (sub) => renameNotice((win.__TOVA_LABELS__ || {}).imgFolderNotice, state.lang, sub);

  /** Puts a changed text into the tab (and the editor, as a load, when the tab is shown). */
  function takeRewrite(tab, rewrite) {
    const next = rewrite(liveText(tab));
    if (!isActive(tab)) {
      tab.content = next;
      return;
    }
    const { selectionStart, selectionEnd, scrollTop } = editor;
    tab.content = next;
    tabs.putText(tab);
    editor.setSelectionRange(Math.min(selectionStart, next.length), Math.min(selectionEnd, next.length));
    tabs.resetHistory();
    editor.scrollTop = scrollTop;
  }

  /**
   * Places a Markdown document's images after it was written to newPath; resolves true
   * when every essential step succeeded. saved (optional): { text } holding what was
   * written; it receives the text written again when references change, and in `notice`
   * the message that the image folder was renamed.
   */
  async function placeImagesOnSave(tab, oldPath, newPath, holder = null) {
    if (!state.bridge) return true;
    const saved = holder || { text: liveText(tab) };
    const task = progress.begin();
    try {
      const io = {
        exists: async (path) => (await invoke('path_exists', { path })) === true,
        copy: (from, to) => invoke('copy_file', { from, to }),
        move: (from, to) => invoke('move_dir', { from, to }),
        write: (path, content) => invoke('write_file_at', { path, content }),
        cancelled: () => task.cancelled,
        progress: (done, total) => task.step(done, total),
        log: (...args) => console.warn(...args),
      };
      const result = await placeImages({ tab, oldPath, newPath, text: saved.text }, io);
      if (result.rewrite) {
        takeRewrite(tab, result.rewrite);
        saved.text = result.rewrite(saved.text);
      }
      if (result.imgDir !== undefined) {
        tab.imgDir = result.imgDir;
        tab.imgSub = result.imgSub;
      }
      if (result.renamedTo) {
        saved.notice = folderNotice(result.renamedTo);
        if (!holder) toast(saved.notice);
      }
      return result.ok;
    } finally {
      task.finish();
    }
  }

  // ----- the standalone page -----

  const sources = new Map();
  /** The script text of a library loaded at first use, read from the page's own folder. */
  function librarySource(name) {
    if (sources.has(name)) return sources.get(name);
    const file = libraryFiles(name)[0];
    const reading = new Promise((resolve, reject) => {
      const xhr = new win.XMLHttpRequest();
      xhr.open('GET', file);
      xhr.onload = () => {
        if ((xhr.status === 200 || xhr.status === 0) && xhr.responseText) resolve(xhr.responseText);
        else reject(new Error(`${file} could not be read (${xhr.status})`));
      };
      xhr.onerror = () => reject(new Error(`${file} could not be read`));
      xhr.send();
    });
    sources.set(name, reading);
    reading.catch(() => sources.delete(name));
    return reading;
  }

  /** The rules of the page's own style sheets that style the document. */
  function documentStyles() {
    const rules = [];
    for (const sheet of Array.from(doc.styleSheets)) {
      let list;
      try {
        list = sheet.cssRules;
      } catch (err) {
        console.warn('a style sheet cannot be read; left out of the export:', sheet.href, err);
        continue;
      }
      for (const rule of Array.from(list)) if (keepStyleRule(rule.cssText)) rules.push(rule.cssText);
    }
    return rules;
  }

  async function highlightCode(root) {
    const blocks = Array.from(root.querySelectorAll('pre code:not(.hljs):not(.language-mermaid):not([data-hl])'));
    if (blocks.length === 0) return;
    let hljs;
    try {
      ({ hljs } = await libs.load('highlight'));
    } catch (err) {
      console.warn('code highlighting is not available for the export:', err);
      return;
    }
    for (const el of blocks) {
      if (!highlightable(hljs, el)) continue;
      el.setAttribute('data-hl', '1');
      guard('export', 'highlighting code', () => hljs.highlightElement(el), { level: 'warn' })();
    }
  }

  /**
   * The text of a standalone page for the HTML body srcHtml: sanitised, code highlighted,
   * with the page's document styles and the formula (and, for diagrams, the diagram)
   * library inline. task (optional): the export's progress.
   */
  async function buildStandaloneHtml(title, srcHtml, task = null) {
    const fragment = vendor.DOMPurify.sanitize(srcHtml, { ...SANITIZE_OPTIONS, RETURN_DOM_FRAGMENT: true });
    await highlightCode(fragment);
    task?.check();
    // The formula library's style rules are among those taken: they must be in the page.
    await libs.load('katex').catch((err) => console.warn('formula styles are not available for the export:', err));
    const katexSource = await librarySource('katex');
    const mermaidSource = diagramBlocks(fragment).length > 0 ? await librarySource('mermaid') : null;
    task?.check();
    return standalonePage({
      title,
      lang: state.lang,
      dir: textDirection(state.lang),
      styles: documentStyles(),
      article: serializeFragment(fragment),
      katexSource,
      mermaidSource,
    });
  }

  /** Loads the bibliography parser when the text or tab has bibliography to read. */
  async function bibParserFor(tab, text) {
    if (!features.citations || libs.get('bibtex') || !hasBibText(tab, extractEmbeddedBib(text).bib)) return;
    try {
      await libs.load('bibtex');
    } catch (err) {
      console.warn('the bibliography parser is not available for the export:', err);
    }
  }

  async function exportHtml(tab, path, task, blocks = null) {
    const text = liveText(tab);
    let body = text;
    if (tab.type !== 'html') {
      await bibParserFor(tab, text);
      task.check();
      body = markdownBodyHtml(text, { vendor, tab, citations: features.citations, wikilinks: features.wikilinks });
      if (blocks != null && parts.preflight) {
        const template = doc.createElement('template');
        template.innerHTML = body;
        parts.preflight.checkComplete(blocks, template.content);
      }
    }
    task.check();
    const page = await buildStandaloneHtml(tab.name, body, task);
    task.check();
    await invoke('write_file_at', { path, content: page });
    toast(t('exported') + splitLast(path).base);
  }

  /** The standalone page of the tab written to path, as "save as" does once it has the path; throws on failure. */
  async function exportHtmlTo(tab, path) {
    const task = progress.begin();
    try {
      await exportHtml(tab, path, task);
    } finally {
      task.finish();
    }
  }

  // ----- PDF -----

  /** The whole document rendered (forced, in any view and at any length); throws when it could not be. */
  async function renderWhole(task) {
    for (let i = 0; i < RENDER_ATTEMPTS; i++) {
      const mounted = await Promise.race([render.render(true), task.whenCancelled.then(() => false)]);
      task.check();
      if (mounted && typeof state.lastFullHtml === 'string') return state.lastFullHtml;
    }
    throw new Error('the document could not be rendered');
  }

  /** Waits for an image's load (then its decoding) or its error. */
  function imageSettled(img) {
    if (img.complete) {
      return img.naturalWidth > 0 && typeof img.decode === 'function' ? img.decode().catch(() => {}) : Promise.resolve();
    }
    return new Promise((resolve) => {
      img.addEventListener('load', () => {
        const decoding = typeof img.decode === 'function' ? img.decode().catch(() => {}) : Promise.resolve();
        decoding.then(resolve);
      }, { once: true });
      img.addEventListener('error', () => resolve(), { once: true });
    });
  }

  /**
   * Points every local image under root at its data URL (read once through the preview's
   * image cache) and resolves when all of them have loaded or failed. dir: the folder
   * relative sources start from.
   */
  function resolveImagesForExport(root, dir) {
    const waits = [];
    for (const img of Array.from(root.querySelectorAll('img'))) {
      const path = exportImagePath(img.getAttribute('src') || '', dir);
      if (!path) continue;
      // Every image is needed now, not when it would scroll into view.
      img.loading = 'eager';
      waits.push(render.readImageCached(path).then((url) => {
        if (!url || !img.isConnected) return undefined;
        if (img.getAttribute('src') !== url) img.src = url;
        return imageSettled(img);
      }));
    }
    return Promise.all(waits);
  }

  /** Typesets formulas left pending and draws diagrams left as code in a detached tree. */
  async function completeRendering(fragment, task) {
    if (fragment.querySelector(`span.${PENDING_MATH}`)) {
      const { katex } = await libs.load('katex');
      typesetPendingMath(fragment, katex);
    }
    const blocks = diagramBlocks(fragment);
    for (let i = 0; i < blocks.length; i++) {
      task.step(i, blocks.length);
      await diagrams.renderDiagrams([blocks[i]], () => !task.cancelled);
      task.check();
    }
  }

  /**
   * The check before an export, when it is joined: { go, blocks } (see preflight-view.js);
   * go false when the user chose to fix the document first.
   */
  async function checkBefore(tab) {
    const check = parts.preflight;
    if (!check || typeof check.preflight !== 'function') return { go: true, blocks: null };
    const text = liveText(tab);
    // A long document takes a while to check: the export's progress shows, and cancels it.
    const underProgress = async (collect) => {
      const task = progress.begin({ now: text.length > LONG_TEXT });
      try {
        await task.shown;
        const report = await Promise.race([collect(), task.whenCancelled.then(() => null)]);
        return task.cancelled ? null : report;
      } finally {
        task.finish();
      }
    };
    const checked = await check.preflight(tab, text, underProgress);
    if (checked.cancelled) toast(t('exportCancelled'));
    return checked;
  }

  /**
   * The check without questions, for conversions nobody watches: never a panel, only the
   * document's block count for the completeness check.
   */
  async function quietCheck(tab) {
    const check = parts.preflight;
    if (!check || typeof check.collectProblems !== 'function') return { go: true, blocks: null };
    try {
      const report = await check.collectProblems(tab, liveText(tab));
      return { go: true, blocks: report ? report.blocks : null };
    } catch (err) {
      console.error('the check before the export failed; exporting unchecked:', err);
      return { go: true, blocks: null };
    }
  }

  /**
   * Prints the active tab's whole document; resolves whether the print was made.
   * checked (optional): the result of the check already made ("Save as", quietCheck).
   */
  async function exportPdfVector(checked = null) {
    const tab = tabs.activeTab();
    if (!tab) return false;
    const check = checked && typeof checked.go === 'boolean' ? checked : await checkBefore(tab);
    if (!check.go) return false;
    const task = progress.begin({ now: liveText(tab).length > LONG_TEXT });
    let replaced = false;
    try {
      await task.shown;
      const html = await renderWhole(task);
      const template = doc.createElement('template');
      template.innerHTML = html;
      const fragment = template.content;
      await completeRendering(fragment, task);
      task.check();
      // What is printed must hold every block of the document, a windowed one included.
      if (tab.type !== 'html') parts.preflight?.checkComplete(check.blocks, fragment);
      const preview = $('preview');
      callSeam('largeDoc', parts.largeDoc, 'vClear');
      preview.replaceChildren(fragment);
      replaced = true;
      if (tab.type === 'html') await render.renderMathAuto(preview);
      await highlightCode(preview);
      // Fitting needs the preview's width: in editor-only view it has none on screen.
      if (preview.clientWidth > 0) mathFit?.wrapDisplayMath(preview);
      await Promise.race([resolveImagesForExport(preview, tab.dir), task.whenCancelled]);
      task.check();
      await invoke('print_webview');
      return true;
    } catch (err) {
      failed(err);
      return false;
    } finally {
      task.finish();
      // The preview held the whole document for printing: back to the usual view of it
      // (windowed or virtualised for a long one).
      if (replaced) render.render();
    }
  }

  function failed(err) {
    if (err instanceof ExportCancelled) {
      toast(t('exportCancelled'));
      return;
    }
    console.error('export failed:', err);
    toast(t('saveFail') + errorText(err));
  }

  // ----- save as -----

  async function saveAs() {
    const tab = tabs.activeTab();
    if (!tab) return;
    const format = await pickExportFormat();
    if (!format) return;
    if (!state.bridge) {
      await tabs.saveAsMarkdown(tab);
      return;
    }
    const checked = format === 'md' ? null : await checkBefore(tab);
    if (checked && !checked.go) return;
    if (format === 'pdf-vector') {
      await exportPdfVector(checked);
      return;
    }
    let path;
    try {
      path = await invoke('pick_save_path', { defaultName: stripDocExt(tab.name || t('untitled')), format });
    } catch (err) {
      toast(t('saveFail') + errorText(err));
      return;
    }
    if (typeof path !== 'string' || path === '') return;
    if (format === 'md') {
      await tabs.saveMarkdownAt(tab, path);
      return;
    }
    const task = progress.begin({ now: liveText(tab).length > LONG_TEXT });
    try {
      await task.shown;
      if (format === 'html') {
        await exportHtml(tab, path, task, checked.blocks);
      } else {
        const latex = parts.latex;
        if (!latex || typeof latex.exportLatex !== 'function') throw new Error(t('texUnavailable'));
        await latex.exportLatex(tab, path, task);
      }
    } catch (err) {
      failed(err);
    } finally {
      task.finish();
    }
  }

  // ----- conversions -----

  function converted(tab, text, type, message) {
    // The tab was left while a library loaded: its text is no longer the editor's.
    if (!isActive(tab)) return;
    tab.type = type;
    editor.value = text;
    tabs.markDirty();
    tabs.renderTabs();
    events.emit('document-renamed', { tab });
    render.cancel();
    render.render();
    toast(t(message));
  }

  async function convertToMarkdown() {
    const tab = tabs.activeTab();
    if (!tab) return;
    let lib = null;
    try {
      lib = await libs.load('turndown');
    } catch (err) {
      console.warn('HTML to Markdown is not available:', err);
    }
    converted(tab, htmlToMd(editor.value, lib), 'md', 'convertedMd');
  }

  function convertToHtml() {
    const tab = tabs.activeTab();
    if (!tab) return;
    const text = editor.value;
    let html = text;
    try {
      html = markdownSourceToHtml(text, vendor);
    } catch (err) {
      console.error('Markdown to HTML failed; the text is kept:', err);
    }
    converted(tab, html, 'html', 'convertedHtml');
  }

  const exporter = Object.freeze({
    join,
    pickExportFormat,
    placeImagesOnSave,
    buildStandaloneHtml,
    htmlToMd: async (html) => htmlToMd(html, await libs.load('turndown').catch(() => null)),
    exportPdfVector,
    exportHtmlTo,
    quietCheck,
    resolveImagesForExport,
    actions: { saveAs, convertToMarkdown, convertToHtml },
  });
  tabs.join('exporter', exporter);
  return exporter;
}
