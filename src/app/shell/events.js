// Events sent by the desktop host to this window.
import { isAiPanelLabel, isViewerLabel } from '../bridge/label.js';

/** ctx: { state, bridge, handleMenu, drops, dragFeedback, tabs, lang, closeGuard }. */
export function installHostEvents(ctx) {
  const { bridge, state } = ctx;
  bridge.listen('menu-action', (id) => ctx.handleMenu(id));
  bridge.listen('file-drop', (paths) => {
    ctx.dragFeedback.clear();
    ctx.drops.handleDropPaths(paths);
  });
  bridge.listen('focus-file', (path) => ctx.tabs.focusFile(path));
  bridge.listen('lang-changed', (code) => ctx.lang.adoptLang(code));
  // Viewer and AI panel windows hold no documents: they close without asking.
  if (!isViewerLabel(state.label) && !isAiPanelLabel(state.label)) {
    bridge.window.onCloseRequested((ev) => ctx.closeGuard.onCloseRequested(ev));
  }
}
