// Window-wide keyboard handling. It runs in the capture phase, before the editor sees the key.
import { shortcutMenuId, windowKeyAction } from './shortcuts.js';
import { zoomKeyAction } from './zoom.js';

const POPUPS = ['bib-pop', 'color-pop', 'cite-jump-mask'];

/** ctx: { win, doc, state, zoom, handleMenu, actions }. */
export function installKeys(ctx) {
  const { doc } = ctx;

  function take(ev) {
    ev.preventDefault();
    ev.stopPropagation();
  }

  function closePopups() {
    for (const id of POPUPS) {
      const el = doc.getElementById(id);
      if (el) el.hidden = true;
    }
  }

  ctx.win.addEventListener('keydown', (ev) => {
    if (ev.isComposing) return;
    const zoomAction = zoomKeyAction(ev);
    if (zoomAction) {
      take(ev);
      ctx.zoom.handleZoomKey(zoomAction);
      return;
    }
    const menuId = shortcutMenuId(ev, ctx.state.bridge);
    if (menuId) {
      take(ev);
      ctx.handleMenu(menuId);
      return;
    }
    const action = windowKeyAction(ev);
    if (action === 'nav-back' || action === 'nav-forward') {
      // Never the browser's own history: that would leave the page.
      take(ev);
      ctx.actions[action === 'nav-back' ? 'navBack' : 'navForward']?.();
    } else if (action === 'close-popups') {
      closePopups();
    }
  }, true);

  return { closePopups };
}
