// Session persistence of the main window. Until drafts are stored, nothing is restored
// and writes are no-ops; the first start opens the welcome document.

/** Saves the draft after edits ("text-edited"), tab switches ("tab-switched") and closes ("tab-closed"). */
export function createSession({ events, t, tabs }) {
  /** Restores the last session into the tab list; true when it restored one. */
  async function restoreSession() {
    return false;
  }

  /** Opens the welcome document as the active tab (for now an empty untitled tab). */
  function openWelcome() {
    const tab = tabs.createTab({ name: t('untitled') });
    tabs.switchTab(tab.id);
    return tab;
  }

  /** Schedules a session write after edits, tab switches and closes. */
  function saveDraft() {}

  /** Writes the session at once (page hide, window close). */
  function writeDraftNow() {}

  // After the tab is marked dirty and the render scheduled: the draft records both.
  events.on('text-edited', ({ load }) => {
    if (!load) saveDraft();
  }, { order: 10, name: 'session' });

  events.on('tab-switched', ({ reason }) => {
    if (reason === 'switch') saveDraft();
  }, { name: 'session' });
  events.on('tab-closed', () => saveDraft(), { name: 'session' });

  return { restoreSession, openWelcome, saveDraft, writeDraftNow };
}
