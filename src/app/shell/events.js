// Events sent by the desktop host to this window.
import { isAiPanelLabel, isViewerLabel } from '../bridge/label.js';

export function installHostEvents({ state, bridge, handleMenu, drops, dragFeedback, tabs, lang, closeGuard }) {
  bridge.listen('menu-action', (id) => handleMenu(id));
  bridge.listen('file-drop', (paths) => {
    dragFeedback.clear();
    drops.handleDropPaths(paths);
  });
  bridge.listen('focus-file', (path) => tabs.focusFile(path));
  bridge.listen('lang-changed', (code) => lang.adoptLang(code));
  // Viewer and AI panel windows hold no documents: they close without asking.
  if (!isViewerLabel(state.label) && !isAiPanelLabel(state.label)) {
    bridge.window.onCloseRequested((ev) => closeGuard.onCloseRequested(ev));
  }
}
