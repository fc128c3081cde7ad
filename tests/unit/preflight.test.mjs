// The check before an export: placing each problem on its source line, the unknown
// citation keys and where they are cited, and whether an export holds every block.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { findCiteOccurrences, scanCitations } from '../../src/app/cite/cite-scan.js';
import {
  blankCode, citationFindings, imageNeedles, lineAt, locate, missingBlocks, problemRows, unknownKeys,
} from '../../src/app/export/preflight/preflight.js';

test('lineAt: 1-based lines, an offset on a line break belongs to the line it ends', () => {
  const text = 'a\nbc\n\nd';
  const cases = [[0, 1], [1, 1], [2, 2], [4, 2], [5, 3], [6, 4], [99, 4], [-3, 1]];
  for (const [offset, line] of cases) assert.equal(lineAt(text, offset), line, `offset ${offset}`);
});

test('locate: the first needle found inside the block wins; outside the block or none found, the block start', () => {
  const text = 'intro x^\n\n$$\n\\frac{1}{\n$$\n\ntail \\frac{1}{';
  const block = [text.indexOf('$$'), text.indexOf('tail')];
  const cases = [
    [['\\frac{1}{'], text.indexOf('\\frac')],
    [['nowhere', '$$'], block[0]],
    [['tail'], block[0]], // after the block's end
    [['x^'], block[0]], // before the block's start
    [['', null], block[0]],
  ];
  for (const [needles, want] of cases) assert.equal(locate(text, block[0], block[1], needles), want, JSON.stringify(needles));
  assert.equal(locate(text, block[0], null, ['tail']), text.indexOf('tail'), 'a last block runs to the text end');
});

test('problemRows: source order, kinds in a fixed order on one offset, duplicates once', () => {
  const text = '# T\n\n![a](gone.png) [@k]\n\n```mermaid\nx\n```\n';
  const para = [text.indexOf('!['), text.indexOf('```')];
  const findings = [
    { kind: 'diagram', start: para[1], end: null, needles: [], detail: 'parse error' },
    { kind: 'image', start: para[0], end: para[1], needles: imageNeedles('gone.png'), detail: 'gone.png' },
    { kind: 'cite', start: text.indexOf('[@k]'), end: text.indexOf('[@k]'), needles: [], detail: 'k' },
    { kind: 'image', start: para[0], end: para[1], needles: imageNeedles('gone.png'), detail: 'gone.png' },
    { kind: 'math', start: para[1], end: null, needles: [], detail: 'parse error' },
  ];
  assert.deepEqual(problemRows(text, findings).map((r) => [r.kind, r.line, r.detail]), [
    ['image', 3, 'gone.png'], ['cite', 3, 'k'], ['math', 5, 'parse error'], ['diagram', 5, 'parse error'],
  ]);
  assert.equal(problemRows(text, findings)[0].offset, text.indexOf('(gone.png'));
});

test('imageNeedles: the parser\'s percent-encoded source also finds the name as typed', () => {
  const text = 'x\n\n![p](图 1.png)';
  const src = encodeURI('图 1.png');
  assert.equal(locate(text, 0, null, imageNeedles(src)), text.indexOf('(图'));
  assert.deepEqual(imageNeedles('a.png'), ['(a.png', 'a.png']);
  assert.deepEqual(imageNeedles('%E0%A4%A.png'), ['(%E0%A4%A.png', '%E0%A4%A.png'], 'a bad escape stays as written');
});

test('unknownKeys: keys the database lacks, each once, in citation order; no database: every key', () => {
  const list = scanCitations('[@a; @b, p. 3] \\cite{c, a} [@d] [@b]').list;
  const known = new Set(['a', 'c']);
  assert.deepEqual(unknownKeys(list, (k) => known.has(k)), ['b', 'd']);
  assert.deepEqual(unknownKeys(list, null), ['a', 'b', 'c', 'd']);
  assert.deepEqual(unknownKeys([], null), []);
});

test('citations outside code only: blankCode keeps offsets and lines, and hides fenced blocks and code spans', () => {
  const text = 'See [@x].\n\n```\n[@x] in code\n```\n\nAgain \\cite{x}, `[@x]` and [@y].\n~~~\n[@x]\n~~~\n';
  const prose = blankCode(text);
  assert.equal(prose.length, text.length);
  assert.deepEqual(prose.split('\n').map((l) => l.length), text.split('\n').map((l) => l.length));
  const found = citationFindings(['x'], (key) => findCiteOccurrences(prose, key));
  assert.deepEqual(found.map((f) => [lineAt(text, f.start), text.slice(f.start, f.start + 5)]), [[1, '[@x].'], [7, '\\cite']]);
  assert.ok(found.every((f) => f.kind === 'cite' && f.detail === 'x'));
});

test('missingBlocks: complete when the export holds at least every expected block', () => {
  assert.equal(missingBlocks(12, 12), null);
  assert.equal(missingBlocks(12, 13), null);
  assert.equal(missingBlocks(0, 0), null);
  assert.deepEqual(missingBlocks(1200, 140), { expected: 1200, got: 140 });
});
