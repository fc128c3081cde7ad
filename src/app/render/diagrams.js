// Diagrams: each `language-mermaid` code block of rendered HTML becomes an SVG.
// The library keeps measuring state between renders, so diagrams are rendered one
// after another, never in parallel, across all callers.
import { errorText } from '../shell/errors.js';
import { escapeHtml } from './escape.js';
import { restoreTokens, makeToken } from './tokens.js';

const MERMAID_BLOCK = /<pre><code class="language-mermaid">([\s\S]*?)<\/code><\/pre>/g;
const ENTITY = /&(amp|lt|gt|quot|#39);/g;
const DECODED = { amp: '&', lt: '<', gt: '>', quot: '"', '#39': "'" };
export const MERMAID_TAG = 'MERMAID';

export function decodeEntities(text) {
  return text.replace(ENTITY, (_, name) => DECODED[name]);
}

/** Whether the HTML has diagram blocks at all (without them rendering is synchronous). */
export function hasDiagrams(html) {
  return html.includes('language-mermaid');
}

/** ctx: { doc, vendor }. The theme is read from the page root when the library is set up. */
export function createDiagrams({ doc, vendor }) {
  let ready = false;
  let counter = 0;
  let queue = Promise.resolve();
  const lib = () => vendor && vendor.mermaid;

  /** (Re-)initialises the library for the current theme; run on every theme or language change. */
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

  async function renderOne(source, host) {
    const id = `mmd-${++counter}`;
    try {
      const { svg } = await lib().render(id, source, host);
      return `<div class="mermaid-wrap">${svg}</div>`;
    } catch (err) {
      console.warn(`diagram ${id} failed:`, err);
      return `<div class="mermaid-wrap"><pre class="mermaid-err">${escapeHtml(source)}\n\n⚠ ${escapeHtml(errorText(err))}</pre></div>`;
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

  async function renderAll(sources, isCurrent) {
    const out = [];
    const host = scratchHost();
    try {
      for (const source of sources) {
        // A superseded render is thrown away; its remaining diagrams need not be drawn.
        if (!isCurrent()) break;
        out.push(await renderOne(source, host));
      }
    } finally {
      host.remove();
    }
    return out;
  }

  /**
   * Replaces every diagram block of the HTML by its SVG or an error box. isCurrent()
   * (optional) says whether the result is still wanted. Resolves to the new HTML.
   */
  function renderMermaidInHtml(html, isCurrent = () => true) {
    if (!lib() || !hasDiagrams(html)) return Promise.resolve(html);
    if (!ready && !initMermaid()) return Promise.resolve(html);
    const sources = [];
    // The parser ends code with a line break that is not part of the diagram.
    const keep = (_, body) => makeToken(MERMAID_TAG, sources.push(decodeEntities(body).replace(/\n$/, '')) - 1);
    const tokenized = html.replace(MERMAID_BLOCK, keep);
    if (sources.length === 0) return Promise.resolve(html);
    const run = queue.then(() => renderAll(sources, isCurrent));
    queue = run.catch(() => {});
    return run.then((rendered) => restoreTokens(tokenized, MERMAID_TAG, rendered));
  }

  return { initMermaid, renderMermaidInHtml };
}
