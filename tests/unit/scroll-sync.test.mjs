// The arithmetic of scroll synchronisation: line starts, offset ↔ Y over measured units
// and block tops, and the guards of an alignment step.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  blockOffToY, blockYToOff, buildLineStarts, cachedOffToY, cachedYToOff, centredTop, clickOffset,
  directionGuard, isJump, lineIndexOf, offsetAtY, offsetInGap, plausibleOffset, proportional, unitAtOffset,
  validTarget,
} from '../../src/app/scrollsync/mapping.js';

test('line starts: every line, empty lines and a trailing newline included', () => {
  const cases = [
    ['', [0]],
    ['abc', [0]],
    ['a\nb', [0, 2]],
    ['a\n\nb\n', [0, 2, 3, 5]],
    ['\n', [0, 1]],
  ];
  for (const [text, want] of cases) assert.deepEqual(buildLineStarts(text), want, JSON.stringify(text));
  const starts = buildLineStarts('ab\ncd\nef');
  assert.deepEqual([0, 2, 3, 5, 6, 8, 99].map((o) => lineIndexOf(starts, o)), [0, 0, 1, 1, 2, 2, 2]);
});

test('line starts from the table of the text before an edit equal those read anew', () => {
  const line = (i) => `line ${i} ${'word '.repeat(i % 7)}`;
  const base = Array.from({ length: 3000 }, (_, i) => line(i)).join('\n');
  const mid = base.indexOf('line 1500');
  // [at, removed characters, inserted text], each on the text the one before left.
  const edits = [
    [mid, 0, 'x'], [mid, 0, '\n'], [mid, 1, ''], [mid - 1, 1, ''], [mid - 1, 0, '\n\n\n'],
    [0, 0, '\n'], [0, 1, ''], [-1, 0, '\n'], [-1, 1, ''], [200, 20000, 'a\nb'], [0, Infinity, 'new\ntext'],
  ];
  let text = base;
  let prev = { text, starts: buildLineStarts(text) };
  for (const [at, removed, inserted] of edits) {
    const from = at < 0 ? text.length + at : at;
    const next = text.slice(0, from) + inserted + text.slice(from + removed);
    const starts = buildLineStarts(next, prev);
    assert.deepEqual(starts, buildLineStarts(next), JSON.stringify([at, removed, inserted]));
    text = next;
    prev = { text, starts };
  }
  assert.equal(buildLineStarts(text, prev), prev.starts, 'the same text keeps its table');
});

// A table block [100, 160) drawn at 200..320 holding three rows, a paragraph at 340..380.
const table = { off: 100, end: 160, top: 200, h: 120 };
const rows = [
  { off: 100, end: 120, top: 200, h: 40 },
  { off: 120, end: 140, top: 240, h: 40 },
  { off: 140, end: 160, top: 280, h: 40 },
];
const para = { off: 160, end: 200, top: 340, h: 40 };
const units = [table, ...rows, para];

test('fine units: the finest unit wins both ways, and offsets interpolate inside it', () => {
  assert.deepEqual(unitAtOffset(units, 125), rows[1], 'a row before its table');
  assert.deepEqual(unitAtOffset(units, 120), rows[1], 'a row starts where the previous one ends');
  assert.equal(unitAtOffset(units, 200), null, 'past the last end');
  assert.equal(unitAtOffset([{ off: 5, end: null, top: 0, h: 10 }, { off: 5, end: 9, top: 0, h: 10 }], 6).end, 9,
    'on equal starts the one with an end');
  const cases = [
    // [y, offset]
    [200, 100],
    [260, 130],
    [319, 159.5],
    [360, 180],
  ];
  for (const [y, off] of cases) assert.equal(cachedYToOff(units, [], y, 1000), off, `y ${y}`);
  for (const [y, off] of cases) assert.equal(cachedOffToY(units, [], off, '', [0]), y, `offset ${off}`);
});

test('a height between units maps linearly across the gap, and never backwards', () => {
  // Gap from 320 (end offset 160) to 340 (start 160): the same offset; make a real gap.
  const a = { off: 0, end: 50, top: 0, h: 100 };
  const b = { off: 80, end: 120, top: 140, h: 40 };
  const cases = [
    [100, 50], // bottom of a: its end
    [120, 65], // half-way through the gap
    [139, 79.25],
    [-5, 0], // above everything: the first start
    [500, 120], // below everything: the last end
  ];
  for (const [y, want] of cases) assert.equal(offsetAtY([a, b], y), want, `y ${y}`);
  assert.equal(offsetInGap([], 10), -1, 'nothing mounted');
  let prev = -Infinity;
  for (let y = -10; y < 400; y += 3) {
    const off = offsetAtY(units, y);
    assert.ok(off >= prev, `monotonic at ${y}`);
    prev = off;
  }
});

test('block tops: linear between blocks, by line number inside a fenced code block', () => {
  const text = `para one\n\n\`\`\`js\nl1\nl2\nl3\n\`\`\`\n\nlast`;
  const code = text.indexOf('```');
  const last = text.indexOf('last');
  const blocks = [
    { off: 0, top: 0, end: code, h: 30 },
    { off: code, top: 50, end: last, h: 100 },
    { off: last, top: 170, end: text.length, h: 20 },
  ];
  const starts = buildLineStarts(text);
  // The code block has 6 lines (fence, l1..l3, fence, blank): line k is at 50 + (k-1)/5 × 100.
  assert.equal(blockOffToY(blocks, text.indexOf('l2'), text, starts), 50 + (2 / 5) * 100);
  assert.equal(blockOffToY(blocks, 5, text, starts), (5 / code) * 30, 'by characters elsewhere');
  assert.equal(blockOffToY([], 5, text, starts), null);
  const cases = [
    [-10, 0], // before the first block: the first offset
    [0, 0],
    [25, code / 2],
    [200, last], // past the last block's top: the last offset
  ];
  for (const [y, want] of cases) assert.equal(blockYToOff(blocks, y, text.length), want, `y ${y}`);
  assert.equal(blockYToOff([], 10, 100), -1);
  assert.equal(cachedYToOff([], blocks, 25, text.length), code / 2, 'the caches fall back on block tops');
});

test('guards: jumps, implausible offsets, targets and the direction of a preview → editor step', () => {
  assert.equal(isJump(null, 5000), false, 'the first event is no jump');
  assert.equal(isJump(0, 800), false);
  assert.equal(isJump(1000, 199), true);
  assert.deepEqual([NaN, Infinity, -1, null, undefined, 0, 12.5].map(validTarget), [false, false, false, false, false, true, true]);
  // Lines at the view's top and bottom start at 1000 and 3000; the view is 600 px high.
  assert.deepEqual([399, 400, 2000, 3600, 3601].map((o) => plausibleOffset(o, 1000, 3000, 600)), [false, true, true, true, false]);
  const cases = [
    // [previous centre, centre, wanted, actual, skip]
    [null, 500, 100, 400, true], // forward, 300 px above the editor: a glitch
    [400, 500, 900, 400, false], // forward and ahead
    [400, 500, 321, 400, false], // within 80 px behind
    [400, 399, 200, 400, true], // 1 px back still counts as forward
    [400, 300, 200, 400, false], // backward and behind
    [400, 300, 481, 400, true], // backward, but 81 px ahead
  ];
  for (const [prevCentre, centre, wanted, actual, skip] of cases) {
    assert.equal(directionGuard({ prevCentre, centre, wanted, actual }).skip, skip, JSON.stringify({ prevCentre, centre, wanted, actual }));
  }
});

test('positions: centring within the scroll range, proportional panes, the clicked offset', () => {
  assert.deepEqual([[100, 400, 2000], [1900, 400, 2000], [10, 400, 300]].map(([y, c, h]) => centredTop(y, c, h)), [0, 1600, 0]);
  assert.equal(proportional(250, 1000, 4000), 1000);
  assert.equal(proportional(50, 0, 4000), 0, 'no source range');
  assert.equal(proportional(5000, 1000, 4000), 4000, 'clamped');
  assert.equal(clickOffset(rows[1], 250), 125);
  assert.equal(clickOffset(rows[1], 10), 120, 'above the unit: its start');
  assert.equal(clickOffset({ off: 7, end: null, top: 0, h: 10 }, 5), 7, 'no end: the start');
});
