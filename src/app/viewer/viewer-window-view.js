// Opening diagrams and images in a viewer, and the viewer window role. In the desktop host
// a click in the preview opens a viewer window of its own, and the diagram windows follow
// the preview's re-renders; without the host the page's own overlay shows the element.
// A viewer window shows only the viewer, with the content the host handed over.
import { SVG_SANITIZE_OPTIONS } from '../render/diagrams.js';
import { pushPictures, trackedOffset, withoutStopped } from './tracking.js';
import { createViewerElement } from './viewer-view.js';

export const VIEWER_ROOT_CLASS = 'mv-win';

export function createViewerWindow({ win, doc, vendor, bridge, state, events, lang }) {
  const preview = doc.getElementById('preview');
  const viewer = createViewerElement({ win, doc, state, bridge, lang, isWindow: () => state.viewerWindow });
  // Viewer windows following a diagram of the active document: { label, offset }.
  let tracked = [];
  // Counts tab changes: a window opened for the previous document is not tracked.
  let epoch = 0;

  /**
   * The markup sanitised as diagrams are (scripts, event handlers and script addresses
   * removed; style elements, HTML labels in foreignObject and data-URL images kept), as
   * a tree: it is mounted as it is, never parsed again from a string.
   */
  function sanitizeViewerContent(html) {
    const purify = vendor && vendor.DOMPurify;
    if (purify && typeof purify.sanitize === 'function') {
      return purify.sanitize(String(html), { ...SVG_SANITIZE_OPTIONS, RETURN_DOM_FRAGMENT: true });
    }
    const template = doc.createElement('template');
    template.innerHTML = String(html);
    return template.content;
  }

  /** Marks the page as a viewer window; the style sheet then hides the editor frame. */
  function markViewerWindow() {
    doc.documentElement.classList.add(VIEWER_ROOT_CLASS);
  }

  /** The viewer window's start: labelled in the current language, showing the handed-over content. */
  function initViewerWindow(contentHtml) {
    markViewerWindow();
    lang.applyLabels();
    return viewer.openViewer(sanitizeViewerContent(contentHtml).firstElementChild);
  }

  bridge.listen('viewer-update', (content) => {
    if (!state.viewerWindow || typeof content !== 'string' || content === '') return;
    viewer.replaceContent(sanitizeViewerContent(content).firstElementChild);
  });

  // ---- opening from the preview -------------------------------------------------------

  function openDiagram(wrap, svg) {
    if (!state.bridge) {
      viewer.openViewer(svg);
      return;
    }
    const offset = trackedOffset(wrap.getAttribute('data-src-offset'));
    const opened = epoch;
    bridge.invoke('open_viewer_window', { content: svg.outerHTML }).then((label) => {
      if (typeof label === 'string' && label !== '' && offset !== null && opened === epoch) tracked.push({ label, offset });
    }).catch((err) => console.warn('viewer: opening a diagram window failed:', err));
  }

  function openImage(img) {
    if (!state.bridge) {
      viewer.openViewer(img);
      return;
    }
    bridge.invoke('open_viewer_window', { content: img.outerHTML })
      .catch((err) => console.warn('viewer: opening an image window failed:', err));
  }

  // First of the preview's click handlers: a diagram or a picture takes the click.
  preview.addEventListener('click', (ev) => {
    const target = ev.target;
    if (!(target instanceof win.Element)) return;
    const wrap = target.closest('.mermaid-wrap');
    const svg = wrap && preview.contains(wrap) ? wrap.querySelector('svg') : null;
    const img = !wrap ? target.closest('img') : null;
    const picture = img && preview.contains(img) && !img.closest('a') ? img : null;
    if (!svg && !picture) return;
    ev.preventDefault();
    ev.stopPropagation();
    if (svg) openDiagram(wrap, svg);
    else openImage(picture);
  }, true);

  // ---- live diagrams ----------------------------------------------------------------

  /** The SVG markup of the diagram block that starts at offset, or null when it is not in the preview now. */
  function pictureAt(offset) {
    const wrap = preview.querySelector(`.mermaid-wrap[data-src-offset="${offset}"]`);
    const svg = wrap ? wrap.querySelector('svg') : null;
    return svg ? svg.outerHTML : null;
  }

  /** Sends each tracked viewer window its diagram as the preview shows it now; windows found closed are dropped. */
  async function syncViewerWindows() {
    if (!state.bridge || tracked.length === 0) return;
    const stopped = await pushPictures(tracked, pictureAt, (target, content) => bridge.invoke('emit_viewer_update', { target, content }));
    tracked = withoutStopped(tracked, stopped);
  }

  events.on('preview-mounted', () => syncViewerWindows(), { name: 'viewer' });
  // The offsets belong to the document being left.
  events.on('tab-leaving', () => {
    epoch += 1;
    tracked = [];
  }, { name: 'viewer' });

  return {
    markViewerWindow,
    initViewerWindow,
    sanitizeViewerContent,
    syncViewerWindows,
    openViewer: viewer.openViewer,
    closeViewer: viewer.closeViewer,
    zoomKey: viewer.zoomKey,
  };
}
