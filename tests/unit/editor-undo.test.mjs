// The undo history's stacks: steps, caps, the character budget and redo.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  commitStep, createUndoHistory, recordStep, redoStep, resetHistory, trimUndoBytes, UNDO_MAX_CHARS,
  UNDO_MAX_ENTRIES, undoStep,
} from '../../src/app/editor/undo.js';

const at = (v, s = v.length, e = s) => ({ v, s, e });

test('recorded steps undo and redo in order; a new step forgets redo', () => {
  const h = createUndoHistory(at(''));
  assert.equal(recordStep(h, at('a')), true);
  assert.equal(recordStep(h, at('a', 0)), false, 'a selection change alone is no step');
  recordStep(h, at('ab'));
  assert.deepEqual(undoStep(h, at('ab')), at('a', 0), 'the last-recorded selection comes back');
  assert.deepEqual(undoStep(h, at('a')), at(''));
  assert.equal(undoStep(h, at('')), null, 'nothing before the first state');
  assert.deepEqual(redoStep(h, at('')), at('a'));
  recordStep(h, at('ax'));
  assert.equal(redoStep(h, at('ax')), null, 'new typing clears redo');
  assert.deepEqual(h.undo.map((x) => x.v), ['', 'a']);
});

test('a programmatic edit pushes the entry captured before it, not a stale last-recorded one', () => {
  const h = createUndoHistory(at('tab one'));
  // A tab load replaced the text without a reset: last-recorded is stale.
  const before = at('tab two', 2, 5);
  assert.equal(commitStep(h, before, at('tab **two**')), true);
  assert.deepEqual(undoStep(h, at('tab **two**')), before);
  assert.equal(commitStep(h, at('same'), at('same')), false, 'an edit that changed nothing is no step');
});

test('the undo stack keeps the newest 500 entries', () => {
  const h = createUndoHistory(at('0'));
  for (let i = 1; i <= UNDO_MAX_ENTRIES + 1; i++) commitStep(h, at(String(i - 1)), at(String(i)));
  assert.equal(h.undo.length, 500, '501 commands leave 500 entries');
  assert.equal(h.undo[0].v, '1', 'the oldest went');
  assert.equal(h.undo[499].v, '500');
});

test('the character budget drops the oldest entries but keeps the newest', () => {
  assert.equal(UNDO_MAX_CHARS, 50331648);
  const big = 'x'.repeat(UNDO_MAX_CHARS / 2);
  const stack = [at('a'), at(big), at(big + 'y')];
  trimUndoBytes(stack);
  assert.deepEqual(stack.map((e) => e.v.length), [UNDO_MAX_CHARS / 2 + 1], 'over budget: only the newest stays');
  const huge = [at('x'.repeat(UNDO_MAX_CHARS + 1))];
  trimUndoBytes(huge);
  assert.equal(huge.length, 1, 'a single entry over the budget is kept');
  const fits = [at(big), at('x'.repeat(UNDO_MAX_CHARS / 2))];
  trimUndoBytes(fits);
  assert.equal(fits.length, 2, 'exactly the budget fits');

  // The budget applies to redo too, which has no count cap.
  const h = createUndoHistory(at('b'));
  commitStep(h, at(''), at('a'));
  commitStep(h, at('a'), at('b'));
  undoStep(h, at(big));
  undoStep(h, at(big + 'z'));
  assert.deepEqual(h.redo.map((e) => e.v.length), [big.length + 1], 'redo drops its oldest entry over the budget');
});

test('reset empties both stacks at the current state', () => {
  const h = createUndoHistory(at(''));
  recordStep(h, at('a'));
  recordStep(h, at('b'));
  undoStep(h, at('b'));
  resetHistory(h, at('other tab'));
  assert.equal(undoStep(h, at('other tab')), null, 'undo after a reset does nothing');
  assert.equal(redoStep(h, at('other tab')), null);
  assert.equal(recordStep(h, at('other tab')), false);
});
