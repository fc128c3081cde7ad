// The navigation history: one entry per place, back and forward, forward entries
// dropped by a new place, pruning of closed tabs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  createNavHistory, currentEntry, movedToNewLine, NAV_MAX_ENTRIES, pruneEntries, pushEntry, stepIndex,
} from '../../src/app/editor/nav.js';

const place = (tabId, offset, scrollTop = 0) => ({ tabId, offset, scrollTop });

test('a place within 2 characters and 4 px of the current entry is not recorded again', () => {
  const nav = createNavHistory();
  const cases = [
    // [entry, recorded]
    [place(1, 10, 100), true],
    [place(1, 12, 104), false],
    [place(1, 8, 96), false],
    [place(1, 13, 100), true],
    [place(1, 13, 105), true],
    [place(2, 13, 105), true],
  ];
  for (const [entry, recorded] of cases) assert.equal(pushEntry(nav, entry), recorded, JSON.stringify(entry));
  assert.equal(nav.entries.length, 4);
  assert.equal(nav.index, 3);
});

test('back walks through the visited tabs in order; a new place drops the forward entries', () => {
  const nav = createNavHistory();
  for (const id of [1, 2, 3]) pushEntry(nav, place(id, 0));
  const visited = [];
  for (let i = stepIndex(nav, -1); i >= 0; i = stepIndex(nav, -1)) {
    nav.index = i;
    visited.push(currentEntry(nav).tabId);
  }
  assert.deepEqual(visited, [2, 1]);
  assert.equal(stepIndex(nav, -1), -1, 'nothing before the first entry');
  nav.index = stepIndex(nav, 1);
  assert.equal(currentEntry(nav).tabId, 2);
  pushEntry(nav, place(4, 0));
  assert.deepEqual(nav.entries.map((e) => e.tabId), [1, 2, 4]);
  assert.equal(stepIndex(nav, 1), -1, 'no forward entry left');
});

test('the history keeps the newest 500 entries', () => {
  const nav = createNavHistory();
  for (let i = 0; i <= NAV_MAX_ENTRIES; i++) pushEntry(nav, place(1, i * 10));
  assert.equal(nav.entries.length, 500);
  assert.equal(nav.entries[0].offset, 10);
  assert.equal(nav.index, 499);
});

test('pruning removes closed tabs; the index keeps its number, clamped to the last entry', () => {
  const cases = [
    // [tabs of the entries, index, open tabs, tabs left, index after]
    [[1, 2, 1, 2], 3, [2], [2, 2], 1],
    [[1, 2, 1, 2], 1, [2], [2, 2], 1],
    [[1, 2, 3], 1, [2, 3], [2, 3], 1],
    [[1, 2, 3], 2, [1, 2], [1, 2], 1],
    [[1, 2, 3], 0, [2, 3], [2, 3], 0],
    [[1, 1], 1, [], [], -1],
  ];
  for (const [tabs, index, open, left, after] of cases) {
    const nav = { entries: tabs.map((id, i) => place(id, i * 100)), index };
    pruneEntries(nav, (id) => open.includes(id));
    assert.deepEqual(nav.entries.map((e) => e.tabId), left, JSON.stringify([tabs, index, open]));
    assert.equal(nav.index, after, JSON.stringify([tabs, index, open]));
  }
});

test('editing movement counts when the caret changed line or the entry is another tab', () => {
  const text = 'one\ntwo\nthree';
  const lineOf = (offset) => text.slice(0, offset).split('\n').length;
  const nav = createNavHistory();
  assert.equal(movedToNewLine(nav, 1, 0, lineOf), true, 'an empty history always records');
  pushEntry(nav, place(1, 1));
  assert.equal(movedToNewLine(nav, 1, 3, lineOf), false, 'same line, however far');
  assert.equal(movedToNewLine(nav, 1, 4, lineOf), true);
  assert.equal(movedToNewLine(nav, 2, 1, lineOf), true);
});
