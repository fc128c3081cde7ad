// Literal search over the editor text: matches, stepping, replace all, preview pieces.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  countLabel, findMatches, replaceAllText, splitAtMatches, stepIndex,
} from '../../src/app/search/search.js';
import { centredScrollTop } from '../../src/app/editor/geometry.js';

test('findMatches: literal, case-sensitive, never overlapping', () => {
  const cases = [
    ['aaa', 'aa', [0]],
    ['aaaa', 'aa', [0, 2]],
    ['Word word WORD', 'word', [5]],
    ['a.b a*b', '.', [1]],
    ['x', '', []],
    ['', 'x', []],
    ['日本語と日本', '日本', [0, 4]],
  ];
  for (const [text, query, want] of cases) assert.deepEqual(findMatches(text, query), want, `${query} in ${text}`);
});

test('stepIndex: forward from the selection end, backward before its start, wrapping', () => {
  const m = [4, 13, 21];
  const cases = [
    // [direction, selStart, selEnd, expected index]
    [1, 0, 0, 0],
    [1, 4, 7, 1], // the selected match itself is skipped
    [1, 21, 24, 0], // wraps to the first
    [1, 13, 13, 1], // a caret at a match's start finds it
    [-1, 4, 7, 2], // wraps to the last
    [-1, 21, 24, 1],
    [-1, 30, 30, 2],
    [-1, 5, 5, 0],
  ];
  for (const [dir, s, e, want] of cases) assert.equal(stepIndex(m, dir, s, e), want, `${dir} from ${s}..${e}`);
  assert.equal(stepIndex([], 1, 0, 0), -1);
});

test('countLabel', () => {
  assert.equal(countLabel(-1, 0), '0/0');
  assert.equal(countLabel(0, 0), '0/0');
  assert.equal(countLabel(2, 5), '3/5');
});

test('replaceAllText: left to right, literal replacement, a replacement holding the query', () => {
  assert.deepEqual(replaceAllText('aaa', 'aa', 'b'), { text: 'ba', count: 1 });
  assert.deepEqual(replaceAllText('cat cat', 'cat', 'cats'), { text: 'cats cats', count: 2 });
  assert.deepEqual(replaceAllText('a-b', '-', '$&$1'), { text: 'a$&$1b', count: 1 }, 'no replacement patterns');
  assert.deepEqual(replaceAllText('abc', 'x', 'y'), { text: 'abc', count: 0 });
  assert.deepEqual(replaceAllText('abc', '', 'y'), { text: 'abc', count: 0 });
});

test('splitAtMatches: text pieces around each occurrence', () => {
  assert.equal(splitAtMatches('abc', 'x'), null);
  assert.deepEqual(splitAtMatches('foo bar foo', 'foo'), [
    { text: 'foo', match: true }, { text: ' bar ', match: false }, { text: 'foo', match: true },
  ]);
  assert.deepEqual(splitAtMatches('aaa', 'aa'), [{ text: 'aa', match: true }, { text: 'a', match: false }]);
});

test('centredScrollTop stays inside the scroll range', () => {
  assert.equal(centredScrollTop(1000, 400, 5000), 800);
  assert.equal(centredScrollTop(100, 400, 5000), 0);
  assert.equal(centredScrollTop(4900, 400, 5000), 4600);
  assert.equal(centredScrollTop(100, 400, 300), 0);
});
