// A viewer window shows one diagram or image handed over by the host, and nothing else.
import { SVG_SANITIZE_OPTIONS } from '../render/diagrams.js';

export const VIEWER_ROOT_CLASS = 'mv-win';

export function createViewerWindow({ doc, vendor, lang }) {
  /** Marks the page as a viewer window; the style sheet then hides the editor frame. */
  function markViewerWindow() {
    doc.documentElement.classList.add(VIEWER_ROOT_CLASS);
  }

  /**
   * Shows the markup in the viewer overlay, sanitised as the preview sanitises diagrams
   * (HTML labels inside foreignObject kept and checked) and mounted as the sanitiser's
   * tree, never re-parsed from a string.
   */
  function initViewerWindow(contentHtml) {
    markViewerWindow();
    const clean = vendor.DOMPurify.sanitize(String(contentHtml), { ...SVG_SANITIZE_OPTIONS, RETURN_DOM_FRAGMENT: true });
    doc.getElementById('mv-content').replaceChildren(clean);
    doc.getElementById('mermaid-viewer').hidden = false;
    lang.refreshDynamicLabels();
  }

  return { markViewerWindow, initViewerWindow };
}
