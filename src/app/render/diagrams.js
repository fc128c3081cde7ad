// Diagrams: each `language-mermaid` code block of a rendered tree becomes an SVG.
// The library keeps measuring state between renders, so diagrams are rendered one
// after another, never in parallel, across all callers. Its output is sanitised as
// SVG (HTML labels included) before it joins the tree, and its style sheet is
// confined to the diagram's own root.
import { errorText } from '../shell/errors.js';
import { diagramReason } from './failure-reason.js';
import { scopeStyleElements } from './style-scope.js';

export const SVG_SANITIZE_OPTIONS = Object.freeze({
  USE_PROFILES: { svg: true, svgFilters: true, html: true },
  // HTML labels live in foreignObject; the sanitiser checks what is inside.
  ADD_TAGS: ['foreignObject'],
  HTML_INTEGRATION_POINTS: { foreignobject: true },
});

const DIAGRAM_CODE = 'pre > code.language-mermaid';
const SOURCE_RANGE = ['data-src-offset', 'data-src-end'];

/** The code elements of the diagram blocks under root: a <pre> holding only that <code>. */
export function diagramBlocks(root) {
  return Array.from(root.querySelectorAll(DIAGRAM_CODE)).filter((code) => code.parentNode.children.length === 1);
}

/**
 * The library is loaded when the first diagram is drawn (libs: the page's library
 * loader). The theme is read from the page root when the library is set up: at that
 * first use, and again after every "theme-changed" and "language-changed" once it is
 * loaded, before the renderer draws anew.
 */
export function createDiagrams({ doc, vendor, libs, events }) {
  let ready = false;
  let counter = 0;
  let queue = Promise.resolve();
  const lib = () => {
    const loaded = libs.get('mermaid');
    return loaded ? loaded.mermaid : null;
  };

  /** (Re-)initialises the library for the current theme, when it is loaded; run on every theme or language change. */
  function initMermaid() {
    const mermaid = lib();
    if (!mermaid) return false;
    try {
      mermaid.initialize({
        startOnLoad: false,
        theme: doc.documentElement.classList.contains('dark') ? 'dark' : 'default',
        securityLevel: 'strict',
        suppressErrorRendering: true,
        flowchart: { htmlLabels: true, curve: 'basis' },
      });
      ready = true;
    } catch (err) {
      console.error('diagram library set-up failed:', err);
      ready = false;
    }
    return ready;
  }

  events.on('theme-changed', () => initMermaid(), { order: -10, name: 'diagrams' });
  events.on('language-changed', ({ by }) => {
    if (by !== 'boot') initMermaid();
  }, { order: -10, name: 'diagrams' });

  /** The diagram's SVG, sanitised, in its wrapper; its style rules apply under its own id only. */
  function svgWrapper(owner, svg, id) {
    const wrap = owner.createElement('div');
    wrap.className = 'mermaid-wrap';
    const clean = vendor.DOMPurify.sanitize(svg, { ...SVG_SANITIZE_OPTIONS, RETURN_DOM_FRAGMENT: true });
    scopeStyleElements(clean, `#${id}`);
    wrap.append(clean);
    return wrap;
  }

  /**
   * The source as code, a blank line, then "⚠ " and a one-line reason in the page's
   * error style; the library's whole message is the reason's tooltip.
   */
  function errorWrapper(owner, source, err) {
    const wrap = owner.createElement('div');
    wrap.className = 'mermaid-wrap';
    const pre = owner.createElement('pre');
    pre.className = 'mermaid-err';
    const code = owner.createElement('code');
    code.textContent = source;
    const message = errorText(err);
    const reason = owner.createElement('span');
    reason.className = 'failure-reason';
    reason.title = message;
    reason.textContent = `⚠ ${diagramReason(message) || message}`;
    pre.append(code, '\n\n', reason);
    wrap.append(pre);
    return wrap;
  }

  async function renderOne(owner, source, host) {
    const id = `mmd-${++counter}`;
    try {
      const { svg } = await lib().render(id, source, host);
      return svgWrapper(owner, svg, id);
    } catch (err) {
      console.warn(`diagram ${id} failed:`, err);
      return errorWrapper(owner, source, err);
    } finally {
      // The library leaves its scratch element outside the preview, above all after errors.
      doc.getElementById(`d${id}`)?.remove();
    }
  }

  /**
   * The library draws into a scratch element to measure text. Out of the page's flow
   * and fully contained, it does not make the browser restyle and lay out a large
   * preview again for every diagram. As wide as the page, where the library would
   * otherwise draw.
   */
  function scratchHost() {
    const host = doc.createElement('div');
    host.setAttribute('aria-hidden', 'true');
    const width = doc.documentElement.clientWidth || 1000;
    host.style.cssText = `position:fixed;left:-10000px;top:0;width:${width}px;height:0;contain:strict;visibility:hidden;pointer-events:none`;
    doc.body.append(host);
    return host;
  }

  /** Shown in place of every diagram when the library itself cannot be loaded. */
  function unavailable(blocks, err) {
    console.error('diagram library could not be loaded:', err);
    for (const code of blocks) {
      const pre = code.parentNode;
      if (pre && pre.parentNode) pre.replaceWith(errorWrapper(pre.ownerDocument, code.textContent.replace(/\n$/, ''), err));
    }
  }

  async function renderAll(blocks, isCurrent) {
    if (!lib()) {
      try {
        await libs.load('mermaid');
      } catch (err) {
        if (isCurrent()) unavailable(blocks, err);
        return;
      }
    }
    if (!ready && !initMermaid()) return;
    const host = scratchHost();
    try {
      for (const code of blocks) {
        // A superseded render is thrown away; its remaining diagrams need not be drawn.
        if (!isCurrent()) break;
        // The parser ends code with a line break that is not part of the diagram.
        const source = code.textContent.replace(/\n$/, '');
        const pre = code.parentNode;
        const wrap = await renderOne(pre.ownerDocument, source, host);
        // A block drawn after the mount keeps its source range (open viewers find it by it).
        for (const name of SOURCE_RANGE) if (pre.hasAttribute(name)) wrap.setAttribute(name, pre.getAttribute(name));
        pre.replaceWith(wrap);
      }
    } finally {
      host.remove();
    }
  }

  /**
   * Replaces the given diagram blocks (code elements, see diagramBlocks) by their SVG or
   * an error box, loading the library first if need be. isCurrent() (optional) says
   * whether the result is still wanted. Resolves once the diagrams are drawn.
   */
  function renderDiagrams(blocks, isCurrent = () => true) {
    if (blocks.length === 0) return Promise.resolve();
    const run = queue.then(() => renderAll(blocks, isCurrent));
    queue = run.catch(() => {});
    return run;
  }

  /** Every diagram block under root (a detached tree) becomes its SVG or an error box. */
  function renderMermaidIn(root, isCurrent = () => true) {
    return renderDiagrams(diagramBlocks(root), isCurrent);
  }

  /** Whether the library is loaded, so that drawing needs no download first. */
  const loaded = () => lib() !== null;

  return { initMermaid, renderMermaidIn, renderDiagrams, loaded };
}
