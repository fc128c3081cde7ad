// Web links anywhere in the page open in the system's browser; the page never navigates.

const WEB_LINK = /^https?:\/\//i;

/** In standalone mode links behave as in any page. */
export function installExternalLinks({ doc, bridge }) {
  if (!bridge.available) return;
  doc.addEventListener('click', (ev) => {
    const link = ev.target instanceof Element ? ev.target.closest('a[href]') : null;
    if (!link) return;
    const href = link.getAttribute('href').trim();
    if (!WEB_LINK.test(href)) return;
    ev.preventDefault();
    bridge.openUrl(href);
  });
}
