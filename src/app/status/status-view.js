// Status bar and word-count display.
import { fillPlaceholders } from '../shell/i18n.js';
import { countWords } from './stats.js';

export function createStatus({ doc, editor, t, activeTab }) {
  const wc = doc.getElementById('wc');
  const path = doc.getElementById('s-path');
  const cursor = doc.getElementById('s-cursor');

  /** Word count of the text and the active document's path (or name) in the status bar. */
  function updateStats() {
    wc.textContent = `${countWords(editor.value)} ${t('wUnit')}`;
    const tab = activeTab();
    const shown = (tab && (tab.path || tab.name)) || t('untitled');
    path.textContent = shown;
    path.title = shown;
  }

  /** "Ln l, Col c" of the selection start; the editor's line index spares copying the text. */
  function updateCursor() {
    const offset = editor.selectionStart;
    const line = editor.lineOf(offset);
    cursor.textContent = fillPlaceholders(t('lnCol'), { l: line.number, c: offset - line.from + 1 });
  }

  return { updateStats, updateCursor };
}
