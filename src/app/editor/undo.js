// The undo history as plain data: whole-text snapshots {v, s, e} (text, selection start
// and end) on an undo and a redo stack, oldest first, plus the last-recorded entry
// (the state after the last recorded step). No timers, no editor.

export const UNDO_MAX_ENTRIES = 500;
/** Characters of snapshot text a stack may hold in total (48 Mi). */
export const UNDO_MAX_CHARS = 48 * 1024 * 1024;

export function createUndoHistory(current) {
  return { undo: [], redo: [], last: current };
}

/** Total snapshot text of a stack, in characters. */
export function stackChars(stack) {
  let sum = 0;
  for (const entry of stack) sum += entry.v.length;
  return sum;
}

/** Drops the oldest entries while the stack is over the budget; the newest always stays. */
export function trimUndoBytes(stack, budget = UNDO_MAX_CHARS) {
  let sum = stackChars(stack);
  let drop = 0;
  while (stack.length - drop > 1 && sum > budget) {
    sum -= stack[drop].v.length;
    drop++;
  }
  if (drop) stack.splice(0, drop);
  return stack;
}

/** Pushes an entry on the undo stack: capped in count and size; redo is forgotten. */
export function pushStep(history, entry) {
  history.undo.push(entry);
  if (history.undo.length > UNDO_MAX_ENTRIES) history.undo.splice(0, history.undo.length - UNDO_MAX_ENTRIES);
  trimUndoBytes(history.undo);
  history.redo = [];
}

/**
 * A step recorded by the typing timer: when the text changed since the last-recorded
 * entry, that entry goes on the undo stack. The current state becomes the last-recorded
 * one either way. Returns whether a step was pushed.
 */
export function recordStep(history, current) {
  const changed = current.v !== history.last.v;
  if (changed) pushStep(history, history.last);
  history.last = current;
  return changed;
}

/**
 * A programmatic edit with the entry captured before it: that entry (not the
 * last-recorded one, which can be stale) is pushed when the edit changed the text.
 */
export function commitStep(history, previous, current) {
  const changed = previous.v !== current.v;
  if (changed) pushStep(history, previous);
  history.last = current;
  return changed;
}

/** Entry to restore for undo, or null when there is none; current goes on the redo stack. */
export function undoStep(history, current) {
  if (history.undo.length === 0) return null;
  history.redo.push(current);
  trimUndoBytes(history.redo);
  const entry = history.undo.pop();
  history.last = entry;
  return entry;
}

/** Mirror image of undoStep. */
export function redoStep(history, current) {
  if (history.redo.length === 0) return null;
  history.undo.push(current);
  trimUndoBytes(history.undo);
  const entry = history.redo.pop();
  history.last = entry;
  return entry;
}

/** Forgets both stacks; the current state becomes the last-recorded entry. */
export function resetHistory(history, current) {
  history.undo = [];
  history.redo = [];
  history.last = current;
}
