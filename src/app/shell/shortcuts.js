// Keyboard shortcuts of a window, mapped to menu ids or page commands.

// With the desktop host the native menu carries no accelerators for these, so the page maps them.
const HOST_KEYS = Object.freeze({
  n: 'new', o: 'open', w: 'close-file', s: 'save', b: 'bold', i: 'italic', e: 'code', k: 'link', f: 'find', h: 'replace',
});
const HOST_SHIFT_KEYS = Object.freeze({ w: 'close', s: 'save-as' });
// A plain browser tab keeps Ctrl+W for itself.
const STANDALONE_KEYS = Object.freeze({
  n: 'new', o: 'open', s: 'save', b: 'bold', i: 'italic', e: 'code', k: 'link', f: 'find', h: 'replace',
});
// With the host the native menu's own Ctrl+Shift+B toggles the sidebar.
const STANDALONE_SHIFT_KEYS = Object.freeze({ b: 'toggle-sidebar' });

/** The letter of a key event: its character when it is a Latin letter, else its key position. */
function keyLetter(ev) {
  const key = typeof ev.key === 'string' && ev.key.length === 1 ? ev.key.toLowerCase() : '';
  if (key >= 'a' && key <= 'z') return key;
  const m = /^Key([A-Z])$/.exec(ev.code || '');
  return m ? m[1].toLowerCase() : '';
}

/** Menu id for Ctrl/Cmd (+Shift) + letter, or null. */
export function shortcutMenuId(ev, withHost) {
  if (!(ev.ctrlKey || ev.metaKey) || ev.altKey) return null;
  const letter = keyLetter(ev);
  if (!letter) return null;
  const table = ev.shiftKey
    ? (withHost ? HOST_SHIFT_KEYS : STANDALONE_SHIFT_KEYS)
    : (withHost ? HOST_KEYS : STANDALONE_KEYS);
  return Object.prototype.hasOwnProperty.call(table, letter) ? table[letter] : null;
}

/** Window-wide keys that are not menu items: navigation history and closing pop-ups. */
export function windowKeyAction(ev) {
  if (ev.altKey && !ev.ctrlKey && !ev.metaKey && !ev.shiftKey) {
    if (ev.key === 'ArrowLeft') return 'nav-back';
    if (ev.key === 'ArrowRight') return 'nav-forward';
  }
  if (ev.key === 'Escape' && !ev.ctrlKey && !ev.metaKey && !ev.altKey) return 'close-popups';
  return null;
}
