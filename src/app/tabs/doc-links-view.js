// Links in the preview that lead to other documents open them in a tab (desktop host only).
import { isDocLink } from './model.js';

/** docs.openLinkInNewTab(href). */
export function installDocLinks({ doc, bridge }, docs) {
  if (!bridge.available) return;
  doc.addEventListener('click', (ev) => {
    if (ev.defaultPrevented || !(ev.target instanceof Element)) return;
    const link = ev.target.closest('#preview a[href]');
    if (!link) return;
    const href = link.getAttribute('href').trim();
    if (!isDocLink(href)) return;
    // The page never navigates away from the editor.
    ev.preventDefault();
    docs.openLinkInNewTab(href).catch((err) => console.error('opening a document link failed:', href, err));
  });
}
