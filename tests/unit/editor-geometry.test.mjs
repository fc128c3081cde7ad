// Word count and the arithmetic of the editor's mouse handling and scroll bar.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Text } from '@codemirror/state';
import { countWords, createWordCounter } from '../../src/app/editor/stats.js';
import {
  columnRanges, columnRowYs, dragCollapses, interpolateInLine, minimalChange, scrollForThumb, thumbLayout,
} from '../../src/app/editor/geometry.js';

test('word count: each CJK character is a word, other words are runs of [A-Za-z0-9_]', () => {
  const cases = [
    ['中文 hello world', 4],
    ['a-b', 2],
    ['中文abc', 3],
    ['abc中def', 3],
    ['café', 1],
    ['x_1 2', 2],
    ['\u9fa5\u9fa6', 1],
    ['  \n\t', 0],
    ['', 0],
  ];
  for (const [text, want] of cases) assert.equal(countWords(text), want, JSON.stringify(text));
});

test('the word count of a document tree follows its edits, counting only the changed leaves again', () => {
  const line = (i) => (i % 5 === 0 ? `中文 line_${i} a-b` : `words of line ${i}`);
  let doc = Text.of(Array.from({ length: 5000 }, (_, i) => line(i)));
  const count = createWordCounter();
  assert.equal(count(doc), countWords(doc.toString()));
  const edits = [
    { from: 100, insert: 'x' }, // a word grows
    { from: 100, insert: ' ' }, // a word parted
    { from: 2000, to: 2003 }, // a line break taken out joins two words
    { from: 50000, insert: '\n中\n' },
    { from: 0, to: 30000, insert: 'all of it' },
  ];
  for (const change of edits) {
    doc = doc.replace(change.from, change.to ?? change.from, Text.of((change.insert ?? '').split('\n')));
    assert.equal(count(doc), countWords(doc.toString()), JSON.stringify(change));
  }
  // Unchanged subtrees are not read again.
  const edited = doc.replace(10, 10, Text.of(['y']));
  const want = countWords(edited.toString());
  const leaves = [];
  const seen = new Set();
  let reads = 0;
  const tracked = (node) => {
    if (seen.has(node)) return;
    seen.add(node);
    if (node.children) node.children.forEach(tracked);
    else leaves.push(node);
  };
  tracked(doc);
  for (const leaf of leaves) {
    const own = leaf.sliceString.bind(leaf);
    leaf.sliceString = (...args) => { reads += 1; return own(...args); };
  }
  assert.equal(count(edited), want);
  assert.equal(reads, 0, 'the leaves the edit kept were not read');
});

test('a plain drag collapses only when its span is implausible for what was on screen', () => {
  const base = { lineHeight: 20, viewportChars: 1000 };
  const cases = [
    // [scroll moved by, span, collapses]
    [0, 5000, false],
    [60, 3001, false],
    [61, 3001, true],
    [61, 3000, false],
    [0, 12001, true],
    [0, Infinity, true],
    [-200, 2500, false],
  ];
  for (const [scrollDelta, span, want] of cases) {
    assert.equal(dragCollapses({ ...base, scrollDelta, span }), want, JSON.stringify([scrollDelta, span]));
  }
  assert.equal(dragCollapses({ scrollDelta: 100, lineHeight: 20, span: 2500, viewportChars: 100 }), true,
    'the limit is at least 2000 characters');
  assert.equal(dragCollapses({ scrollDelta: 71, lineHeight: 0, span: 2500, viewportChars: 100 }), false,
    'an unknown line height counts as 24 px');
});

test('column rows: one sample per line height down to the pointer, one range per visual row', () => {
  assert.deepEqual(columnRowYs(10, 10, 20), [10]);
  assert.deepEqual(columnRowYs(10, 55, 20), [10, 30, 50, 55]);
  assert.deepEqual(columnRowYs(10, 50, 20), [10, 30, 50]);
  assert.deepEqual(columnRanges([[5, 1], null, [12, 20], [12, 20], [21, 21]]), [[1, 5], [12, 20], [21, 21]]);
  assert.equal(interpolateInLine(100, 40, 0.5), 120);
  assert.equal(interpolateInLine(100, 40, 7), 140, 'the fraction is clamped');
  assert.equal(interpolateInLine(100, 40, NaN), 100);
});

test('scroll bar thumb: size, position and the way back to a scroll position', () => {
  assert.equal(thumbLayout({ scrollTop: 0, scrollHeight: 504, clientHeight: 500 }).hidden, true, '4 px of overflow shows no bar');
  const l = thumbLayout({ scrollTop: 250, scrollHeight: 1000, clientHeight: 500 });
  assert.deepEqual(l, { hidden: false, height: 250, top: 125 });
  const tall = thumbLayout({ scrollTop: 99500, scrollHeight: 100000, clientHeight: 500 });
  assert.equal(tall.height, 28, 'the thumb never gets smaller than 28 px');
  assert.equal(tall.top, 472);
  const m = { scrollHeight: 1000, clientHeight: 500 };
  assert.equal(scrollForThumb(125, 250, m), 250);
  assert.equal(scrollForThumb(-40, 250, m), 0);
  assert.equal(scrollForThumb(900, 250, m), 500);
});

test('whole-text writes change only the part that differs', () => {
  const cases = [
    ['abc', 'abc', null],
    ['abc', 'abXc', { from: 2, to: 2, insert: 'X' }],
    ['hello world', 'hello', { from: 5, to: 11, insert: '' }],
    ['aaa', 'aaaa', { from: 3, to: 3, insert: 'a' }],
    ['', 'new', { from: 0, to: 0, insert: 'new' }],
    ['x😀y', 'x😁y', { from: 1, to: 3, insert: '😁' }],
  ];
  // Long texts, compared a chunk at a time: changes on either side of a chunk's edge,
  // and a repetitive text where several changes would do.
  const long = Array.from({ length: 3000 }, (_, i) => `w${i % 97} `).join(''); // 11,700 characters
  for (const at of [0, 1, 4095, 4096, 4097, 8191, 8192, long.length - 4096, long.length - 1, long.length]) {
    cases.push([long, `${long.slice(0, at)}Z${long.slice(at)}`, { from: at, to: at, insert: 'Z' }]);
  }
  cases.push(['a'.repeat(10000), 'a'.repeat(10001), { from: 10000, to: 10000, insert: 'a' }]);
  cases.push([long, long.slice(0, 5000) + long.slice(5003), { from: 5000, to: 5003, insert: '' }]);
  for (const [a, b, want] of cases) {
    const change = minimalChange(a, b);
    assert.deepEqual(change, want, JSON.stringify([a, b]));
    if (change) assert.equal(a.slice(0, change.from) + change.insert + a.slice(change.to), b);
  }
});
