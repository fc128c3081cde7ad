// The editor's own undo and redo: whole-text snapshots recorded 200 ms after typing
// pauses and at once around programmatic edits. The library's history stays unbound
// (tab loads swap whole texts, which it cannot tell apart from edits).
import {
  commitStep, createUndoHistory, pushStep, recordStep, redoStep, resetHistory, undoStep,
} from './undo.js';

export const UNDO_STEP_DELAY_MS = 200;

/**
 * editor: { value, selectionStart, selectionEnd, setSelectionRange, replaceRange, focus }.
 * Undo, redo and AI edits focus the editor; their renders follow from the change itself.
 */
export function createUndo({ editor, win }) {
  const snapshot = () => ({ v: editor.value, s: editor.selectionStart, e: editor.selectionEnd });
  const history = createUndoHistory({ v: '', s: 0, e: 0 });
  let timer = null;

  function cancelTimer() {
    if (timer === null) return false;
    win.clearTimeout(timer);
    timer = null;
    return true;
  }

  /** Records the typing since the last step, if any. */
  function pushUndo() {
    cancelTimer();
    recordStep(history, snapshot());
  }

  /** Change listener: a burst of typing without a pause over 200 ms is one step. */
  function onChange() {
    cancelTimer();
    timer = win.setTimeout(pushUndo, UNDO_STEP_DELAY_MS);
  }

  /**
   * Selection moves without an edit: the last-recorded entry follows them, so undoing the
   * next typing puts the caret back where that typing began. (Without a pending timer the
   * text is still the last-recorded one.)
   */
  function onSelection(start, end) {
    if (timer === null) history.last = { v: history.last.v, s: start, e: end };
  }

  /**
   * The entry to hand to commitUndo after a programmatic edit. Typing still waiting for
   * its timer becomes a step of its own first, so it is not merged into the edit.
   */
  function undoSnapshot() {
    if (timer !== null) pushUndo();
    return snapshot();
  }

  function commitUndo(previous) {
    cancelTimer();
    commitStep(history, previous, snapshot());
  }

  function apply(entry) {
    editor.value = entry.v;
    editor.setSelectionRange(entry.s, entry.e || entry.s);
    // The write above is the step itself, not typing to record.
    cancelTimer();
    editor.focus();
  }

  function travel(step) {
    const current = snapshot();
    if (cancelTimer()) recordStep(history, current);
    const entry = step(history, current);
    if (!entry) return false;
    apply(entry);
    return true;
  }

  const doUndo = () => travel(undoStep);
  const doRedo = () => travel(redoStep);

  /** Forgets the history; the text now shown is where undo stops. */
  function resetUndo() {
    cancelTimer();
    resetHistory(history, snapshot());
  }

  /**
   * Replaces start..end by text as one step of its own (an edit applied from an AI
   * panel), leaving the inserted text selected.
   */
  function applyReplacement(start, end, text) {
    cancelTimer();
    pushStep(history, { v: editor.value, s: start, e: end });
    editor.replaceRange(start, end, text, start, start + text.length);
    cancelTimer();
    history.last = snapshot();
    editor.focus();
  }

  return {
    onChange, onSelection, pushUndo, undoSnapshot, commitUndo, doUndo, doRedo, resetUndo, applyReplacement,
    /** Sizes of the stacks, for tests and diagnostics. */
    depth: () => ({ undo: history.undo.length, redo: history.redo.length }),
  };
}
