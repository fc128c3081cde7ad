// Code highlighting when a block comes near the view, through one observer at a time.

export const HIGHLIGHT_MARGIN = '200px 0px';

/** preview: the element whose code blocks are highlighted. */
export function createLazyHighlighter({ win, preview, hljs }) {
  let observer = null;

  function highlightNow(el) {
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

  /** Observes every code block of the preview that is not highlighted yet; replaces the previous observer. */
  function highlightCodeLazy() {
    disconnect();
    if (!hljs) return;
    const blocks = preview.querySelectorAll('pre code:not([data-hl])');
    if (blocks.length === 0) return;
    observer = new win.IntersectionObserver((entries, obs) => {
      for (const entry of entries) {
        if (!entry.isIntersecting) continue;
        obs.unobserve(entry.target);
        highlightNow(entry.target);
      }
    }, { root: preview, rootMargin: HIGHLIGHT_MARGIN });
    for (const el of blocks) observer.observe(el);
  }

  /** Highlights the code blocks under root at once (virtualised blocks are few and visible). */
  function highlightAll(root) {
    if (!hljs) return;
    for (const el of root.querySelectorAll('pre code:not([data-hl])')) highlightNow(el);
  }

  return { highlightCodeLazy, highlightAll, disconnect };
}
