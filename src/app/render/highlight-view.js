// Code highlighting when a block comes near the view, through one observer at a time.
// The highlighting library is loaded when the first such block comes near.

export const HIGHLIGHT_MARGIN = '200px 0px';

const LANGUAGE_CLASS = /(?:^|\s)language-([\w+#.-]+)/;
// Only blocks that name a language are candidates at all; diagrams are drawn, not highlighted.
const CANDIDATES = 'pre code[class*="language-"]:not([data-hl]):not(.language-mermaid)';

/**
 * Whether the code element names a language the highlighter knows. Code without one
 * is shown as it is: guessing the language of a plain fence colours prose and logs
 * as if it were a program.
 */
export function highlightable(hljs, el) {
  const m = LANGUAGE_CLASS.exec(el.className);
  return Boolean(m && hljs.getLanguage(m[1]));
}

/** preview: the element whose code blocks are highlighted; libs: the page's library loader. */
export function createLazyHighlighter({ win, preview, libs }) {
  let observer = null;
  const library = () => {
    const loaded = libs.get('highlight');
    return loaded ? loaded.hljs : null;
  };

  function highlightNow(hljs, el) {
    el.setAttribute('data-hl', '1');
    try {
      hljs.highlightElement(el);
    } catch (err) {
      console.warn('code highlighting failed:', err);
    }
  }

  function disconnect() {
    if (observer) observer.disconnect();
    observer = null;
  }

  /**
   * Highlights the blocks with the library, loading it first if need be; a failed load
   * leaves them plain (and the next blocks that come near try again).
   */
  function highlightWhenLoaded(blocks) {
    const highlight = (hljs) => {
      for (const el of blocks) if (el.isConnected && !el.hasAttribute('data-hl') && highlightable(hljs, el)) highlightNow(hljs, el);
    };
    const now = library();
    if (now) highlight(now);
    else libs.load('highlight').then(({ hljs }) => highlight(hljs), (err) => console.warn('code highlighting is not available:', err));
  }

  /** Observes every code block of the preview that is not highlighted yet; replaces the previous observer. */
  function highlightCodeLazy() {
    disconnect();
    const hljs = library();
    let blocks = Array.from(preview.querySelectorAll(CANDIDATES));
    if (hljs) blocks = blocks.filter((el) => highlightable(hljs, el));
    if (blocks.length === 0) return;
    observer = new win.IntersectionObserver((entries, obs) => {
      const near = [];
      for (const entry of entries) {
        if (!entry.isIntersecting) continue;
        obs.unobserve(entry.target);
        near.push(entry.target);
      }
      if (near.length) highlightWhenLoaded(near);
    }, { root: preview, rootMargin: HIGHLIGHT_MARGIN });
    for (const el of blocks) observer.observe(el);
  }

  /** Highlights the code blocks under root at once (virtualised blocks are few and visible). */
  function highlightAll(root) {
    const blocks = Array.from(root.querySelectorAll(CANDIDATES));
    if (blocks.length) highlightWhenLoaded(blocks);
  }

  /**
   * Highlights the code blocks under root, in the page or not, when the library is
   * already loaded (never loads it); false when it is not.
   */
  function highlightIfLoaded(root) {
    const hljs = library();
    if (!hljs) return false;
    for (const el of root.querySelectorAll(CANDIDATES)) if (highlightable(hljs, el)) highlightNow(hljs, el);
    return true;
  }

  return {
    highlightCodeLazy, highlightAll, highlightIfLoaded, highlightLoaded: () => Boolean(library()), disconnect,
  };
}
