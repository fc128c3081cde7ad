// The search bar above the editor: finds the query in the active document, marks every
// match in the editor and in the preview, steps through them and replaces one or all.
import { centredScrollTop } from '../editor/geometry.js';
import { countLabel, findMatches, replaceAllText, splitAtMatches, stepIndex } from './search.js';

/** Typing in the query searches this long after the last keystroke. */
export const SEARCH_DEBOUNCE_MS = 80;
const SKIPPED_PARENTS = new Set(['SCRIPT', 'STYLE', 'MARK']);

/**
 * Offers the actions openSearch (withReplace) and closeSearch. Follows "text-edited"
 * (matches are recomputed while the bar is open) and "preview-mounted" (the new preview
 * is marked again). Replacements are edits of their own in the editor's undo history.
 */
export function createSearch({ win, doc, editor, events, toast, t }) {
  const $ = (id) => doc.getElementById(id);
  const bar = $('search-bar');
  const input = $('search-input');
  const count = $('search-count');
  const replaceRow = $('replace-row');
  const replaceInput = $('replace-input');
  const preview = $('preview');

  let matches = [];
  let current = -1;
  let timer = null;
  // Set while a replacement writes the text: its own change must not recompute the matches.
  let applying = false;
  let editTimer = null;

  const isOpen = () => !bar.hidden;
  const query = () => input.value;

  function showCount() {
    count.textContent = countLabel(current, matches.length);
  }

  function cancelTimer() {
    if (timer !== null) win.clearTimeout(timer);
    if (editTimer !== null) win.clearTimeout(editTimer);
    timer = null;
    editTimer = null;
  }

  function updateSearchMatches() {
    matches = findMatches(editor.value, query());
    current = matches.length ? 0 : -1;
    showCount();
  }

  function pushSearchMarks() {
    const q = query();
    if (!isOpen() || !q || matches.length === 0) editor.setSearchMatches([], 0);
    else editor.setSearchMatches(matches, q.length, current);
  }

  // Whether this window's preview was ever marked.
  let marked = false;

  function clearPreviewMarks() {
    const parents = new Set();
    for (const mark of Array.from(preview.querySelectorAll('mark.search-mark'))) {
      const parent = mark.parentNode;
      if (!parent) continue;
      mark.replaceWith(doc.createTextNode(mark.textContent));
      parents.add(parent);
    }
    for (const parent of parents) parent.normalize();
  }

  /** Preview text nodes holding the query, in document order. */
  function previewTextNodes(q) {
    const nodes = [];
    const walker = doc.createTreeWalker(preview, win.NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const parent = node.parentElement;
      if (parent && !SKIPPED_PARENTS.has(parent.tagName) && node.data.includes(q)) nodes.push(node);
    }
    return nodes;
  }

  /**
   * Marks the query's occurrences in the preview. Rendered text differs from the source,
   * so the current match is found by ordinal only; an occurrence split over several
   * elements (formatting inside it) stays unmarked.
   */
  function highlightPreview() {
    clearPreviewMarks();
    const q = query();
    if (!isOpen() || !q || matches.length === 0) return;
    let ordinal = 0;
    for (const node of previewTextNodes(q)) {
      const pieces = splitAtMatches(node.data, q);
      if (!pieces) continue;
      const fragment = doc.createDocumentFragment();
      for (const piece of pieces) {
        if (!piece.match) {
          fragment.append(piece.text);
          continue;
        }
        const mark = doc.createElement('mark');
        marked = true;
        mark.className = ordinal === current ? 'search-mark current' : 'search-mark';
        mark.textContent = piece.text;
        fragment.append(mark);
        ordinal++;
      }
      node.replaceWith(fragment);
    }
  }

  function refreshHighlights() {
    pushSearchMarks();
    highlightPreview();
  }

  const centredTop = (offset) => {
    const y = editor.offToEditorY(offset);
    return Number.isFinite(y) ? centredScrollTop(y, editor.clientHeight, editor.scrollHeight) : null;
  };

  /**
   * Scrolls the offset to the middle of the editor. Lines far away are placed by estimated
   * heights; once they are drawn and measured the position is corrected.
   */
  function centre(offset) {
    const top = centredTop(offset);
    if (top === null) return;
    editor.restoreScroll(top);
    editor.measure(() => centredTop(offset), (exact) => {
      if (exact !== null && Math.abs(exact - editor.scrollTop) > 1) editor.restoreScroll(exact);
    });
  }

  /** Selects the current match without focusing the editor and centres it in view. */
  function selectMatch() {
    if (current < 0 || current >= matches.length) return;
    const start = matches[current];
    editor.setSelectionRange(start, start + query().length);
    centre(start);
    showCount();
    refreshHighlights();
  }

  /** Steps to the next (+1) or previous (-1) match from the selection, wrapping around. */
  function doSearch(direction = 1) {
    cancelTimer();
    updateSearchMatches();
    if (matches.length === 0) {
      refreshHighlights();
      return;
    }
    current = stepIndex(matches, direction, editor.selectionStart, editor.selectionEnd);
    selectMatch();
  }

  function openSearch(withReplace = false) {
    bar.hidden = false;
    replaceRow.hidden = !withReplace;
    input.focus();
    input.select();
    doSearch(1);
  }

  function closeSearch() {
    cancelTimer();
    bar.hidden = true;
    editor.setSearchMatches([], 0);
    clearPreviewMarks();
    editor.focus();
  }

  /** Runs an edit of the search's own as one undo step, without the change-driven recompute. */
  function edit(write) {
    const previous = editor.history.undoSnapshot();
    applying = true;
    try {
      write();
    } finally {
      applying = false;
    }
    editor.history.commitUndo(previous);
  }

  function doReplace() {
    const q = query();
    if (!q || current < 0 || current >= matches.length) return;
    const start = matches[current];
    // The matches follow every edit; this only guards against a stale list.
    if (editor.value.slice(start, start + q.length) !== q) {
      updateSearchMatches();
      refreshHighlights();
      return;
    }
    const replacement = replaceInput.value;
    edit(() => editor.replaceRange(start, start + q.length, replacement, start, start + replacement.length));
    updateSearchMatches();
    if (matches.length) selectMatch();
    else refreshHighlights();
  }

  function doReplaceAll() {
    const q = query();
    if (!q) return;
    const { text, count: replaced } = replaceAllText(editor.value, q, replaceInput.value);
    if (replaced > 0) {
      const caret = Math.min(editor.selectionStart, text.length);
      edit(() => {
        editor.value = text;
        editor.setSelectionRange(caret);
      });
    }
    cancelTimer();
    matches = [];
    current = -1;
    showCount();
    refreshHighlights();
    toast(`${t('replaceAll')} ✓`);
  }

  // Matches follow the text while the bar is open. The marks move with the edits at
  // once; the matches themselves are recomputed once a burst of edits pauses, as for
  // typing in the query, so a large document is not rescanned at every keystroke.
  events.on('text-edited', () => {
    if (!isOpen() || applying) return;
    if (editTimer !== null) win.clearTimeout(editTimer);
    editTimer = win.setTimeout(() => {
      editTimer = null;
      if (!isOpen()) return;
      updateSearchMatches();
      pushSearchMarks();
    }, SEARCH_DEBOUNCE_MS);
  }, { name: 'search' });
  // A virtualised preview mounts its blocks themselves, so a block that left the page
  // while marked comes back with its marks: a mount clears them once the bar is closed.
  events.on('preview-mounted', () => {
    if (isOpen()) highlightPreview();
    else if (marked) clearPreviewMarks();
  }, { name: 'search' });

  input.addEventListener('input', () => {
    cancelTimer();
    timer = win.setTimeout(() => {
      timer = null;
      doSearch(1);
    }, SEARCH_DEBOUNCE_MS);
  });
  input.addEventListener('keydown', (ev) => {
    if (ev.isComposing) return;
    if (ev.key === 'Enter') {
      ev.preventDefault();
      doSearch(ev.shiftKey ? -1 : 1);
    } else if (ev.key === 'Escape') {
      ev.preventDefault();
      closeSearch();
    }
  });
  replaceInput.addEventListener('keydown', (ev) => {
    if (ev.key === 'Escape' && !ev.isComposing) {
      ev.preventDefault();
      closeSearch();
    }
  });
  $('search-next').addEventListener('click', () => doSearch(1));
  $('search-prev').addEventListener('click', () => doSearch(-1));
  $('search-close').addEventListener('click', () => closeSearch());
  $('replace-btn').addEventListener('click', () => doReplace());
  $('replace-all-btn').addEventListener('click', () => doReplaceAll());

  return {
    openSearch, closeSearch, updateSearchMatches, doSearch, selectMatch, doReplace, doReplaceAll,
    pushSearchMarks, highlightPreview,
    actions: { openSearch, closeSearch },
  };
}
