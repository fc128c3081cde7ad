// Code highlighting when a block comes near the view, through one observer at a time.

export const HIGHLIGHT_MARGIN = '200px 0px';

const LANGUAGE_CLASS = /(?:^|\s)language-([\w+#.-]+)/;
// Only blocks that name a language are candidates at all.
const CANDIDATES = 'pre code[class*="language-"]:not([data-hl])';

/**
 * Whether the code element names a language the highlighter knows. Code without one
 * is shown as it is: guessing the language of a plain fence colours prose and logs
 * as if it were a program.
 */
export function highlightable(hljs, el) {
  const m = LANGUAGE_CLASS.exec(el.className);
  return Boolean(m && hljs.getLanguage(m[1]));
}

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
    const blocks = Array.from(preview.querySelectorAll(CANDIDATES)).filter((el) => highlightable(hljs, el));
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
    for (const el of root.querySelectorAll(CANDIDATES)) {
      if (highlightable(hljs, el)) highlightNow(el);
    }
  }

  return { highlightCodeLazy, highlightAll, disconnect };
}
