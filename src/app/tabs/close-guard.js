// The window close request of a document window: unsaved tabs are asked about one by one.
import { dirtyTabs } from './model.js';

export function createCloseGuard({ state, bridge, tabs, session }) {
  // Set once every unsaved tab was handled; the next request closes without asking.
  let confirmed = false;
  let walking = false;

  function setPanelsOnTop(onTop) {
    bridge.invoke('set_ai_panels_on_top', { onTop }).catch((err) => console.warn('set_ai_panels_on_top failed:', err));
  }

  /** Goes through the unsaved tabs; resolves whether the window may close. */
  async function walkDirtyTabs(dirty) {
    for (const tab of dirty) {
      // Closed or saved meanwhile: nothing left to ask.
      if (!state.tabs.includes(tab) || !tab.dirty) continue;
      tabs.switchTab(tab.id);
      const choice = await tabs.confirmCloseDialog();
      if (choice === 'save') {
        if (!(await tabs.saveFile(tab)) || tab.dirty) return false;
      } else if (choice !== 'discard') {
        return false;
      }
    }
    return true;
  }

  /**
   * Called by the host when the user asks to close the window. Leaving the event
   * alone lets the window close; ev.preventDefault() keeps it open, and the window
   * is closed again once every unsaved tab was saved or discarded.
   */
  async function onCloseRequested(ev) {
    if (confirmed) return;
    const canKeep = ev && typeof ev.preventDefault === 'function';
    // A request while the dialogs of an earlier one are open changes nothing: that walk
    // decides, and puts the AI panels back on top only when it is over.
    if (walking) {
      if (canKeep) ev.preventDefault();
      return;
    }
    const dirty = dirtyTabs(state.tabs);
    if (dirty.length === 0 || !canKeep) {
      // The window closes now; the page may be gone before its hide events run.
      session.writeDraftNow();
      return;
    }
    ev.preventDefault();
    // AI panels stay on top of other windows; they must not cover the dialog.
    setPanelsOnTop(false);
    walking = true;
    try {
      if (!(await walkDirtyTabs(dirty))) return;
      confirmed = true;
      session.writeDraftNow();
      bridge.window.close();
    } finally {
      walking = false;
      setPanelsOnTop(true);
    }
  }

  /** The "close" menu item: the same close request, then close for good. */
  async function closeWindow() {
    let kept = false;
    await onCloseRequested({ preventDefault() { kept = true; } });
    if (!kept) bridge.window.close();
  }

  return { onCloseRequested, closeWindow, actions: { closeWindow } };
}
