// The status bar's counters: word count and document path, and the caret's line and column.
// They follow the page's events; nothing calls them by name.
import { countWords, createWordCounter } from '../editor/stats.js';
import { fillPlaceholders } from '../shell/i18n.js';

/** t: the current language's strings; activeTab: the tab controller's accessor. */
export function createStatus({ doc, editor, events, t, activeTab }) {
  const wc = doc.getElementById('wc');
  const path = doc.getElementById('s-path');
  const cursor = doc.getElementById('s-cursor');
  // The count of the text last counted: a mount that brought no edit (a virtualised or
  // windowed preview following its scrolling) must not read megabytes again.
  let counted = { revision: null, words: 0 };
  // The editor's revision is its document tree: an edit recounts only the lines it changed.
  const countTree = createWordCounter();

  function wordCount() {
    const revision = editor.revision;
    if (revision === undefined || revision !== counted.revision) {
      const words = revision && typeof revision.sliceString === 'function' ? countTree(revision) : countWords(editor.value);
      counted = { revision, words };
    }
    return counted.words;
  }

  /** Word count of the text and the active document's path (or name) in the status bar. */
  function updateStats() {
    const tab = activeTab();
    if (!tab) {
      // No document (the empty state): nothing to count, no path and no caret.
      for (const el of [wc, path, cursor]) el.textContent = '';
      path.title = '';
      return;
    }
    wc.textContent = `${wordCount()} ${t('wUnit')}`;
    const shown = tab.path || tab.name || t('untitled');
    path.textContent = shown;
    path.title = shown;
  }

  /** "Ln l, Col c" of the selection start; the editor's line index spares copying the text. */
  function updateCursor() {
    if (!activeTab()) return;
    const offset = editor.selectionStart;
    const line = editor.lineOf(offset);
    cursor.textContent = fillPlaceholders(t('lnCol'), { l: line.number, c: offset - line.from + 1 });
  }

  function updateAll() {
    updateStats();
    updateCursor();
  }

  const on = (event, fn) => events.on(event, fn, { name: 'status' });
  // The count follows the preview's renders (debounced with them), not every keystroke.
  on('preview-mounted', updateStats);
  on('preview-stale', updateStats);
  on('document-renamed', updateStats);
  // Both texts are translated; a loaded tab brings its own text and caret.
  on('tab-switched', updateAll);
  on('language-changed', updateAll);
  editor.addEventListener('keyup', updateCursor);
  editor.addEventListener('click', updateCursor);

  return { updateStats, updateCursor };
}
