// A viewer window shows one diagram or image handed over by the host, and nothing else.

export const VIEWER_ROOT_CLASS = 'mv-win';

export function createViewerWindow({ doc, vendor, lang }) {
  /** Marks the page as a viewer window; the style sheet then hides the editor frame. */
  function markViewerWindow() {
    doc.documentElement.classList.add(VIEWER_ROOT_CLASS);
  }

  /** Shows the sanitised markup in the viewer overlay. */
  function initViewerWindow(contentHtml) {
    markViewerWindow();
    const clean = vendor.DOMPurify.sanitize(String(contentHtml), {
      USE_PROFILES: { svg: true, svgFilters: true, html: true },
      ADD_TAGS: ['foreignObject'],
    });
    doc.getElementById('mv-content').innerHTML = clean;
    doc.getElementById('mermaid-viewer').hidden = false;
    lang.refreshDynamicLabels();
  }

  return { markViewerWindow, initViewerWindow };
}
