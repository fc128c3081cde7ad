// Scroll synchronisation of the editor and the preview. For now only its switch: the
// panes' mapping joins here, subscribing to "preview-mounted" (measure the blocks, after
// the layout changes) and "tab-switched" (the scroll position just set was not the user's).

/** state.syncScroll is this module's field. */
export function createScrollSync({ state }) {
  /** Flips scroll synchronisation of the two panes (not persisted). */
  function toggleSync() {
    state.syncScroll = !state.syncScroll;
  }

  return { toggleSync, actions: { toggleSync } };
}
