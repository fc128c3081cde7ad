// Status bar and word-count display.
import { fillPlaceholders } from '../shell/i18n.js';
import { caretPosition, countWords } from './stats.js';

export function createStatus({ doc, editor, t, activeTab }) {
  const wc = doc.getElementById('wc');
  const path = doc.getElementById('s-path');
  const cursor = doc.getElementById('s-cursor');

  function updateStats() {
    wc.textContent = `${countWords(editor.value)} ${t('wUnit')}`;
    const tab = activeTab();
    const shown = (tab && (tab.path || tab.name)) || t('untitled');
    path.textContent = shown;
    path.title = shown;
  }

  function updateCursor() {
    const { line, col } = caretPosition(editor.value, editor.selectionStart);
    cursor.textContent = fillPlaceholders(t('lnCol'), { l: line, c: col });
  }

  return { updateStats, updateCursor };
}
