// Back and forward over places visited in the editor, across tabs (Alt+Left, Alt+Right).
import { createNavHistory, currentEntry, movedToNewLine, pruneEntries, pushEntry, stepIndex } from './nav.js';

export const NAV_EDIT_DELAY_MS = 350;

/** state: the page state (tabs, activeId); tabs: { activeTab, switchTab }; editor: the adapter. */
export function createNavigation({ win, state, editor, tabs }) {
  const nav = createNavHistory();
  let suppressed = false;
  let timer = null;

  const tabExists = (id) => state.tabs.some((tab) => tab.id === id);

  /** Records the current place, unless it is the one already current. */
  function navPush() {
    if (suppressed) return false;
    const tab = tabs.activeTab();
    if (!tab) return false;
    return pushEntry(nav, { tabId: tab.id, offset: editor.selectionStart, scrollTop: editor.scrollTop });
  }

  function navPrune() {
    pruneEntries(nav, tabExists);
  }

  /** Editing movement: one entry per line the caret settles on, not one per keystroke. */
  function recordMove() {
    timer = null;
    const tab = tabs.activeTab();
    if (!tab || suppressed) return;
    const lineOf = (offset) => editor.lineOf(offset).number;
    if (movedToNewLine(nav, tab.id, editor.selectionStart, lineOf)) navPush();
  }

  /** Key release or click in the editor: records the place once the caret rests 350 ms. */
  function navOnEdit() {
    if (timer !== null) win.clearTimeout(timer);
    timer = win.setTimeout(recordMove, NAV_EDIT_DELAY_MS);
  }

  function flushPendingMove() {
    if (timer === null) return;
    win.clearTimeout(timer);
    recordMove();
  }

  function navGo(index) {
    if (index < 0 || index >= nav.entries.length) return false;
    const entry = nav.entries[index];
    if (!tabExists(entry.tabId)) {
      navPrune();
      return false;
    }
    suppressed = true;
    try {
      if (state.activeId !== entry.tabId) tabs.switchTab(entry.tabId);
      editor.setSelectionRange(entry.offset, entry.offset, true);
      editor.restoreScroll(entry.scrollTop);
      editor.focus();
      nav.index = index;
    } finally {
      suppressed = false;
    }
    return true;
  }

  function go(direction) {
    // A place left less than 350 ms ago still counts as visited.
    flushPendingMove();
    const index = stepIndex(nav, direction);
    return index >= 0 ? navGo(index) : false;
  }

  return {
    navPush,
    navPrune,
    navGo,
    navOnEdit,
    navBack: () => go(-1),
    navFwd: () => go(1),
    /** The history itself, for tests and diagnostics. */
    entries: () => nav.entries.map((e) => ({ ...e })),
    index: () => nav.index,
    current: () => currentEntry(nav),
  };
}
