// Window-wide keyboard handling. It runs in the capture phase, before the editor sees the key.
import { shortcutMenuId, windowKeyAction } from './shortcuts.js';
import { zoomKeyAction } from './zoom.js';

const POPUPS = ['bib-pop', 'color-pop', 'tb-more-pop', 'cite-jump-mask'];

/** actions: the page's action table (read at key time). */
export function installKeys({ win, doc, state, zoom, handleMenu, actions }) {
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

  win.addEventListener('keydown', (ev) => {
    if (ev.isComposing) return;
    const zoomAction = zoomKeyAction(ev);
    if (zoomAction) {
      take(ev);
      zoom.handleZoomKey(zoomAction);
      return;
    }
    const menuId = shortcutMenuId(ev, state.bridge);
    if (menuId) {
      take(ev);
      handleMenu(menuId);
      return;
    }
    const action = windowKeyAction(ev);
    if (action === 'nav-back' || action === 'nav-forward') {
      // Never the browser's own history: that would leave the page.
      take(ev);
      actions[action === 'nav-back' ? 'navBack' : 'navForward']?.();
    } else if (action === 'close-popups') {
      closePopups();
    }
  }, true);

  return { closePopups };
}
