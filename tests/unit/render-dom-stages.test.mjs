// Pure parts of the stages that work on the sanitised tree: confining a document's
// style sheets, and the block markers that pair elements with their source blocks.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { elementRanges, withBlockMarks } from '../../src/app/render/block-marks.js';
import { scopeSelectorList, splitSelectorList } from '../../src/app/render/style-scope.js';

test('selectors of a document style sheet are confined to the scope', () => {
  const cases = [
    // [selector list, scope, expected]
    ['p', '#preview', '#preview p'],
    ['.toolbar, #app > div', '#preview', '#preview .toolbar, #preview #app > div'],
    ['body', '#preview', '#preview'],
    ['html body p', '#preview', '#preview body p'],
    [':root', '#preview', '#preview'],
    ['BODY > p', '#preview', '#preview > p'],
    ['bodyx', '#preview', '#preview bodyx'],
    ['*', '#preview', '#preview *'],
    [':is(h1, h2) a[title="a,b"]', '#preview', '#preview :is(h1, h2) a[title="a,b"]'],
    ['#mmd-1 .node rect, #mmd-1', '#mmd-1', '#mmd-1 .node rect, #mmd-1'],
    ['#mmd-10 .x', '#mmd-1', '#mmd-1 #mmd-10 .x'],
    ['#previewer', '#preview', '#preview #previewer'],
  ];
  for (const [list, scope, want] of cases) assert.equal(scopeSelectorList(list, scope), want, list);
});

test('selector lists split at top-level commas only', () => {
  assert.deepEqual(splitSelectorList('a, b:not(.c, .d), [x=","], e\\,f'), ['a', 'b:not(.c, .d)', '[x=","]', 'e\\,f']);
});

test('every block with source text gets a marker before it; the link table survives', () => {
  const tokens = [{ type: 'heading', raw: '# a\n' }, { type: 'space', raw: '\n' }, { type: 'html', raw: '<!-- c -->\n' }, { type: 'paragraph', raw: 'p' }];
  tokens.links = { ref: { href: 'x' } };
  const out = withBlockMarks(tokens, 'n1');
  assert.deepEqual(out.map((t) => (t.type === 'tovaBlockMark' ? `mark${t.index}` : t.type)),
    ['mark0', 'heading', 'space', 'mark1', 'html', 'mark2', 'paragraph']);
  assert.ok(out.every((t) => t.type !== 'tovaBlockMark' || t.nonce === 'n1'));
  assert.equal(out.links, tokens.links);
});

test('element ranges come from the blocks each element came from', () => {
  const offsets = [0, 10, 20, 30];
  // Block 1 was removed by the sanitiser; block 2 gave two elements; the last element
  // swallowed blocks 3 to 9 (clamped).
  assert.deepEqual(elementRanges([[0, 0], [2, 2], [2, 2], [3, 9]], offsets), {
    offsets: [0, 20, 20, 30],
    ends: [10, 30, 30, null],
  });
  assert.deepEqual(elementRanges([[0, 0]], []), { offsets: [], ends: [] });
});

test('parser markup cut at its block markers, and raw markup found at any depth', async () => {
  const { hasRawHtml, splitAtBlockMarks } = await import('../../src/app/render/block-cache.js');
  const mark = (i, nonce = 'n1') => `<hr data-tova-block="${nonce}:${i}">`;
  assert.deepEqual(splitAtBlockMarks(`${mark(0)}<h1>a</h1>\n${mark(1)}<p>b</p>\n`, 'n1'), {
    head: '', blocks: [{ index: 0, html: '<h1>a</h1>\n' }, { index: 1, html: '<p>b</p>\n' }],
  });
  assert.deepEqual(splitAtBlockMarks(`<p>x</p>${mark(0, 'other')}`, 'n1'), { head: `<p>x</p>${mark(0, 'other')}`, blocks: [] },
    'markers of another nonce are content');
  const cases = [
    [[{ type: 'paragraph', tokens: [{ type: 'text' }] }], false],
    [[{ type: 'paragraph', tokens: [{ type: 'em', tokens: [{ type: 'html' }] }] }], true],
    [[{ type: 'list', items: [{ type: 'list_item', tokens: [{ type: 'html' }] }] }], true],
    [[{ type: 'table', header: [{ tokens: [] }], rows: [[{ tokens: [{ type: 'html' }] }]] }], true],
    [[{ type: 'html' }], true],
  ];
  for (const [tokens, want] of cases) assert.equal(hasRawHtml(tokens), want, JSON.stringify(tokens));
});
