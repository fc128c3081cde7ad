// The LaTeX export of a tab: diagrams rasterised to PNG files and images copied into
// "<stem>_figs" beside the .tex file, the bibliography written into it, and the .tex
// written last through the host's atomic write. The converter itself is pure
// (tex-blocks.js); this module owns the DOM work (diagram rendering and capture) and
// the host commands.
import { dataUrlPayload } from '../../images/paths.js';
import { errorText } from '../../shell/errors.js';
import { splitPath } from '../../tabs/model.js';
import { htmlToMd } from '../html-to-md.js';
import { buildTexBibliography } from './tex-bib.js';
import { mdToLatexMapped } from './tex-blocks.js';
import { compileRows, lastLogLine } from './tex-compile.js';
import { planImageCopies, rewriteImageRefs } from './tex-images.js';

const MERMAID_BLOCK = /```mermaid[ \t]*\n([\s\S]*?)```/g;
/** The larger side of a diagram's PNG gets at least about this many pixels. */
const MIN_LONG_SIDE = 1600;
const MIN_SCALE = 3;

/** The diagram blocks of src: their bodies without trailing white space, in order. */
export function mermaidBodies(src) {
  return Array.from(String(src).matchAll(MERMAID_BLOCK), (m) => m[1].replace(/\s+$/, ''));
}

/** "#N <first line, 18 characters>" of a failure record. */
const failureHead = (n, body) => `#${n} ${body.split('\n')[0].slice(0, 18)}`;

/** The message naming every diagram that could not become a figure. */
export function diagramFailureMessage(records, total) {
  return `mermaid→图 失败 ${records.length}/${total}: ${records.join(' | ')}`;
}

/** Pixel size of an SVG element: width and height attributes, else max-width and viewBox, else 300 × 150. */
export function svgPixelSize(svg) {
  const box = (svg.getAttribute('viewBox') || '').trim().split(/[\s,]+/).map(Number);
  const boxW = box.length === 4 && box[2] > 0 ? box[2] : 0;
  const boxH = box.length === 4 && box[3] > 0 ? box[3] : 0;
  const attrW = svg.getAttribute('width') || '';
  let width = !attrW || attrW.includes('%') ? 0 : parseFloat(attrW) || 0;
  if (!width) width = parseFloat(svg.style.maxWidth) || boxW || 300;
  const height = parseFloat(svg.getAttribute('height') || '') || boxH || 150;
  return { width, height };
}

/** The capture scale: at least 3 and the given one, more when the larger side would stay under 1600 px. */
export function captureScale(scale, width, height) {
  let s = Math.max(Number(scale) || 0, MIN_SCALE);
  const long = Math.max(width, height);
  if (long > 0 && long * s < MIN_LONG_SIDE) s = Math.ceil(MIN_LONG_SIDE / long);
  return s;
}

/**
 * Offers the action exportLatex. Uses the host's "write_file_at", "write_bytes_at",
 * "path_exists", "copy_file" and, for the check after the write, "compile_latex" and
 * "cancel_latex_compile"; the diagram renderer of the preview; the libraries html2canvas
 * (diagram capture), bibtex (bibliography) and turndown (HTML tabs). preflight (optional):
 * the check panel, which lists the compile's errors.
 */
export function createLatexExport({ win, doc, bridge, libs, t, toast, editor, tabs, diagrams, preflight = null }) {
  const invoke = (cmd, args) => bridge.invoke(cmd, args);
  let compileJobs = 0;
  const frame = () => new Promise((resolve) => win.requestAnimationFrame(() => resolve()));

  async function library(name) {
    try {
      return await libs.load(name);
    } catch (err) {
      console.warn(`LaTeX export: library ${name} is not available:`, err);
      return null;
    }
  }

  /** The SVG element (or its markup) as a PNG data URL, captured from the DOM; null on failure. */
  async function svgToPngDataUrl(svg, scale) {
    const lib = await library('html2canvas');
    if (!lib) return null;
    const holder = doc.createElement('div');
    holder.setAttribute('aria-hidden', 'true');
    holder.style.cssText = 'position:fixed;left:-100000px;top:0;background:#ffffff;pointer-events:none';
    try {
      if (typeof svg === 'string') holder.innerHTML = svg;
      else holder.append(svg.cloneNode(true));
      const el = holder.querySelector('svg');
      if (!el) return null;
      const { width, height } = svgPixelSize(el);
      el.setAttribute('width', String(width));
      el.setAttribute('height', String(height));
      el.style.width = `${width}px`;
      el.style.height = `${height}px`;
      el.style.maxWidth = 'none';
      holder.style.width = `${width}px`;
      holder.style.height = `${height}px`;
      doc.body.append(holder);
      await frame();
      await frame();
      const canvas = await lib.html2canvas(holder, {
        scale: captureScale(scale, width, height), backgroundColor: '#ffffff', logging: false, useCORS: true,
      });
      return canvas.toDataURL('image/png');
    } catch (err) {
      console.warn('LaTeX export: diagram capture failed:', err);
      return null;
    } finally {
      holder.remove();
    }
  }

  /** Renders the diagram bodies with the preview's renderer; each result is an SVG element or an Error. */
  async function renderBodies(bodies) {
    const root = doc.createElement('div');
    for (const body of bodies) {
      const pre = doc.createElement('pre');
      const code = doc.createElement('code');
      code.className = 'language-mermaid';
      code.textContent = body;
      pre.append(code);
      const slot = doc.createElement('div');
      slot.append(pre);
      root.append(slot);
    }
    await diagrams.renderMermaidIn(root);
    return Array.from(root.children, (slot) => {
      const svg = slot.querySelector('.mermaid-wrap svg');
      if (svg) return svg;
      const reason = slot.querySelector('.failure-reason');
      return new Error((reason && (reason.title || reason.textContent)) || 'no diagram');
    });
  }

  /**
   * Every diagram block of src as "mermaid_N.png" in figsDir. Returns the list of figure
   * names ("<figsSub>/mermaid_N.png", undefined for a block that failed) and shows one
   * message naming the failures.
   */
  async function renderMermaidForLatex(src, figsDir, figsSub) {
    const bodies = mermaidBodies(src);
    if (bodies.length === 0) return [];
    const rendered = await renderBodies(bodies);
    const names = [];
    const failures = [];
    for (let i = 0; i < bodies.length; i++) {
      const n = i + 1;
      const head = failureHead(n, bodies[i]);
      if (rendered[i] instanceof Error) {
        failures.push(`${head} [render]:${rendered[i].message}`);
        continue;
      }
      const png = await svgToPngDataUrl(rendered[i], 2);
      const data = png ? dataUrlPayload(png) : '';
      if (!data) {
        failures.push(`${head} [png]`);
        continue;
      }
      try {
        await invoke('write_bytes_at', { path: `${figsDir}/mermaid_${n}.png`, data });
        names[i] = `${figsSub}/mermaid_${n}.png`;
      } catch (err) {
        failures.push(`${head} [write]:${errorText(err)}`);
      }
    }
    if (failures.length) toast(diagramFailureMessage(failures, bodies.length));
    return names;
  }

  /** Copies the document's images into the figures folder; returns the text pointing at the copies. */
  async function copyImages(src, { dir, figsDir, figsSub, reserved }) {
    const plan = planImageCopies(src, { dir, figsDir, figsSub, reserved });
    for (const { from, to } of plan) {
      try {
        if (await invoke('path_exists', { path: from })) await invoke('copy_file', { from, to });
      } catch (err) {
        // The reference is rewritten all the same; the compile names the missing file.
        console.warn(`LaTeX export: copying ${from} failed:`, err);
      }
    }
    return rewriteImageRefs(src, plan);
  }

  /** The tab's Markdown: the editor text of the active tab, an HTML tab's text converted. */
  async function sourceOf(tab) {
    const text = tab === tabs.activeTab() ? editor.value : tab.content;
    if (tab.type !== 'html') return text;
    const lib = await library('turndown');
    return htmlToMd(text, lib);
  }

  /**
   * Compiles the written .tex once with the host's TeX engine, under the export's
   * progress (its cancel stops the engine). No engine installed: nothing is said. A clean
   * compile adds to the "exported" message; errors open the check panel, each row on the
   * Markdown line (of source) its piece came from; the panel is not waited for.
   */
  async function compileCheck({ path, lineMap, source, done, task }) {
    const jobId = `tex-${Date.now()}-${++compileJobs}`;
    task?.phase('texCompiling');
    const running = invoke('compile_latex', { jobId, path });
    const stopped = task ? task.whenCancelled.then(() => null) : new Promise(() => {});
    let answer;
    try {
      answer = await Promise.race([running, stopped]);
    } catch (err) {
      toast(t('texCompileFailed') + errorText(err));
      return;
    }
    if (answer === null) {
      invoke('cancel_latex_compile', { jobId }).catch((err) => console.warn('the compile could not be cancelled:', err));
      return;
    }
    if (!answer || answer.cancelled) return;
    if (!answer.available) {
      console.info(`LaTeX check skipped: ${answer.engine || 'the TeX engine'} is not installed`);
      return;
    }
    if (answer.ok) {
      toast(`${done} · ${t('texCompileOk')}`);
      return;
    }
    if (answer.timedOut) {
      toast(t('texCompileTimeout'));
      return;
    }
    const rows = compileRows(answer.errors, lineMap, source);
    if (rows.length === 0 || !preflight) {
      const detail = rows.length ? rows[0].detail : lastLogLine(answer.log);
      toast(t('texCompileFailed') + (detail || answer.engine || ''));
      return;
    }
    preflight.showCompileErrors(rows);
  }

  /**
   * Exports the tab (the active one by default) to the .tex file at path. The tab is not
   * changed. Shows "exported" and the file name, or "saveFail" and the error; resolves
   * whether the .tex file was written. task (optional): the export's progress, whose
   * check() throws once the user cancelled; a cancellation is passed on to the caller,
   * nothing written. compile: once written, the file is checked with the TeX engine
   * (compileCheck).
   */
  async function exportLatex({ tab = tabs.activeTab(), path, task = null, compile = false } = {}) {
    const check = () => {
      if (task) task.check();
    };
    try {
      if (!tab) throw new Error('no document to export');
      if (!bridge.available) throw new Error('the LaTeX export needs the desktop application');
      if (typeof path !== 'string' || !path) throw new Error('no file chosen');
      const { dir: outDir, base } = splitPath(path);
      const stem = base.replace(/\.[^.]*$/, '') || 'doc';
      const figsSub = `${stem}_figs`;
      const figsDir = outDir ? `${outDir}/${figsSub}` : figsSub;
      let src = await sourceOf(tab);
      // The text the rows of the compile lead into: the tab's own for Markdown (images
      // rewritten below keep every line where it was), none for a converted HTML tab.
      const source = tab.type === 'html' ? null : src;
      check();
      const mermaidImgs = await renderMermaidForLatex(src, figsDir, figsSub);
      check();
      const reserved = mermaidImgs.filter(Boolean).map((n) => n.slice(figsSub.length + 1));
      src = await copyImages(src, { dir: tab.dir, figsDir, figsSub, reserved });
      const bibtex = await library('bibtex');
      const bib = buildTexBibliography(src, tab, bibtex && bibtex.bibtex);
      check();
      const { text: tex, lineMap } = mdToLatexMapped(src, mermaidImgs, bib);
      await invoke('write_file_at', { path, content: tex });
      const done = t('exported') + base;
      toast(done);
      if (compile) await compileCheck({ path, lineMap: source === null ? null : lineMap, source, done, task });
      return true;
    } catch (err) {
      if (task && task.cancelled) throw err;
      console.error('LaTeX export failed:', err);
      toast(t('saveFail') + errorText(err));
      return false;
    }
  }

  return { actions: { exportLatex }, exportLatex, svgToPngDataUrl, renderMermaidForLatex };
}
