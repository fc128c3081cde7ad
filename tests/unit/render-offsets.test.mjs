// Source offsets: top-level blocks from the Markdown lexer, and the fine units
// (list items, table rows) inside list and table blocks.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { marked, Marked } from 'marked';
import { blockTokens } from '../../src/app/render/pipeline.js';
import { blockOffsets, fineUnitOffsets, paragraphOffsets } from '../../src/app/render/offsets.js';

marked.setOptions({ gfm: true, breaks: false });
const lex = (s) => marked.lexer(s);

/** Offsets of a text written as parts: each part's start is an expected offset. */
function parts(...blocks) {
  const text = blocks.join('');
  let pos = 0;
  const starts = [];
  for (const b of blocks) {
    if (b.trim() !== '') starts.push(pos);
    pos += b.length;
  }
  return { text, starts };
}

test('block offsets follow the lexer; space tokens and link definitions give none', () => {
  const cases = [
    parts('# Title\n', '\n', 'para one\nstill one\n', '\n\n', '- a\n- b\n', '\n', '| x | y |\n|---|---|\n| 1 | 2 |\n', '\n', '```\ncode\n\n\nmore\n```\n', '\n', '> quote\n', '\n', '---\n', '\n', '<div>\nhtml\n</div>\n'),
    parts('same\n', '\n', 'same\n', '\n', 'same'),
    parts('\n\n\n', 'late start'),
    parts('    indented code\n', '\n', 'after'),
  ];
  // The block-only lexing the pipeline uses finds the same blocks as a full lexing.
  const md = new Marked({ gfm: true, breaks: false });
  const blockLex = (s) => blockTokens(md, s);
  for (const { text, starts } of cases) {
    assert.deepEqual(blockOffsets(text, lex), starts, JSON.stringify(text));
    assert.deepEqual(blockOffsets(text, blockLex), starts, `block-only: ${JSON.stringify(text)}`);
  }
  const withDef = '[ref]: http://x\n\npara [ref]\n';
  assert.deepEqual(blockOffsets(withDef, lex), [withDef.indexOf('para')], 'a link definition renders nothing');
});

test('a probe that is not found keeps the search position', () => {
  const fake = () => [
    { type: 'paragraph', raw: 'ab\n' }, { type: 'space', raw: '\n' }, { type: 'html', raw: 'zz\n\n' },
    { type: 'paragraph', raw: '' }, { type: 'paragraph', raw: 'cd' },
  ];
  // "zz" is absent: it takes the position after "ab\n" and moves it by its length; an empty raw has no offset.
  assert.deepEqual(blockOffsets('ab\n\nxy\n\ncd', fake), [0, 3, 8]);
});

test('without a lexer the text splits at runs of blank lines', () => {
  assert.deepEqual(paragraphOffsets('a\n\n\nb\nc\n\n  \n\nd'), [0, 4, 13]);
  assert.deepEqual(paragraphOffsets(''), []);
  assert.deepEqual(blockOffsets('x\n\ny'), [0, 3]);
});

test('fine units of lists and tables', () => {
  const list = 'intro\n\n- one\n- two\n  - nested\n3. three\n  continued\n\nafter';
  const lStart = list.indexOf('- one');
  const lEnd = list.indexOf('after');
  const table = '| h1 | h2 |\n| :-- | --: |\n| a | b |\n| c | d |\n';
  const bare = 'h1 | h2\n---|---\na | b';
  const cases = [
    // [text, start, end, expected [start, end] pairs]
    [list, lStart, lEnd, [
      [lStart, list.indexOf('- two')],
      [list.indexOf('- two'), list.indexOf('  - nested')],
      [list.indexOf('  - nested'), list.indexOf('3. three')],
      [list.indexOf('3. three'), lEnd],
    ]],
    [table, 0, table.length, [[0, table.indexOf('| a')], [table.indexOf('| a'), table.indexOf('| c')], [table.indexOf('| c'), table.length]]],
    [bare, 0, bare.length, [[0, 16], [16, bare.length]]],
    ['just a paragraph | with a bar', 0, 29, []],
    ['-no space is no item\n+also none', 0, 31, []],
  ];
  for (const [text, start, end, want] of cases) {
    assert.deepEqual(fineUnitOffsets(text, start, end).map((u) => [u.start, u.end]), want, JSON.stringify(text.slice(start, end)));
  }
});
