// The navigation history as plain data: entries {tabId, offset, scrollTop} with a current
// index (-1 when empty). Back and forward move the index; a new place after going back
// drops the forward entries.

export const NAV_MAX_ENTRIES = 500;
/** Places closer than these count as the one already recorded. */
export const NAV_SAME_OFFSET = 2;
export const NAV_SAME_SCROLL_PX = 4;

export function createNavHistory() {
  return { entries: [], index: -1 };
}

export function currentEntry(nav) {
  return nav.index >= 0 ? nav.entries[nav.index] ?? null : null;
}

export function isSamePlace(a, b) {
  return Boolean(a && b)
    && a.tabId === b.tabId
    && Math.abs(a.offset - b.offset) <= NAV_SAME_OFFSET
    && Math.abs(a.scrollTop - b.scrollTop) <= NAV_SAME_SCROLL_PX;
}

/** Records a place after the current one; returns whether an entry was added. */
export function pushEntry(nav, entry) {
  if (isSamePlace(currentEntry(nav), entry)) return false;
  nav.entries.splice(nav.index + 1);
  nav.entries.push(entry);
  if (nav.entries.length > NAV_MAX_ENTRIES) nav.entries.splice(0, nav.entries.length - NAV_MAX_ENTRIES);
  nav.index = nav.entries.length - 1;
  return true;
}

/**
 * Removes the entries of tabs that no longer exist. The index keeps its number; one past
 * the end moves to the last entry, and an empty history gets -1.
 */
export function pruneEntries(nav, tabExists) {
  nav.entries = nav.entries.filter((entry) => tabExists(entry.tabId));
  nav.index = nav.entries.length === 0 ? -1 : Math.min(nav.index, nav.entries.length - 1);
  return nav;
}

/**
 * Whether editing movement deserves an entry: the caret left the current entry's line,
 * or the current entry belongs to another tab. lineOf maps an offset of the current
 * text to its line number.
 */
export function movedToNewLine(nav, tabId, caret, lineOf) {
  const cur = currentEntry(nav);
  if (!cur || cur.tabId !== tabId) return true;
  return lineOf(cur.offset) !== lineOf(caret);
}

/** Index of the previous (-1) or next (+1) entry, or -1 when there is none. */
export function stepIndex(nav, direction) {
  const i = nav.index + direction;
  return i >= 0 && i < nav.entries.length ? i : -1;
}
