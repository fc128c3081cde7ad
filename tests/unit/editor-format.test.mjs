// Formatting commands as text edits: white space stays outside the markers, prefixes
// go to the line start, blocks start on a line of their own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { applyEdit, colorMarkers, formatEdit, linePrefix, wrapSelection } from '../../src/app/editor/format.js';

/** Runs a command on text with the selection marked by [ and ] (or a caret |). */
function run(command, marked) {
  const s = marked.search(/[[|]/);
  const text = marked.replace(/[[\]|]/g, '');
  const e = marked.includes(']') ? marked.indexOf(']') - 1 : s;
  const edit = formatEdit(command, text, s, e);
  const out = applyEdit(text, edit);
  return { out, selected: out.slice(edit.selStart, edit.selEnd), selStart: edit.selStart, selEnd: edit.selEnd };
}

test('wrapping keeps leading and trailing white space outside the markers', () => {
  const cases = [
    // [command, input, output, selected afterwards]
    ['bold', 'say[ word ]now', 'say **word** now', 'word'],
    ['bold', 'x|y', 'x**加粗文本**y', '加粗文本'],
    ['italic', '[   ]', '   *斜体文本*', '斜体文本'],
    ['strike', '[\tgone\n]', '\t~~gone~~\n', 'gone'],
    ['code', 'a[b c]d', 'a`b c`d', 'b c'],
    ['link', '[ site]', ' [site](https://)', 'site'],
    ['link', '|', '[链接文字](https://)', '链接文字'],
    ['bold', '[\u3000全角\u3000]', '\u3000**全角**\u3000', '全角'],
  ];
  for (const [command, input, output, selected] of cases) {
    const r = run(command, input);
    assert.equal(r.out, output, `${command} on ${JSON.stringify(input)}`);
    assert.equal(r.selected, selected, `${command} on ${JSON.stringify(input)} selects the core`);
  }
});

test('a line prefix goes to the start of the selection start line only, and stacks', () => {
  let r = run('h1', 'intro\nti|tle\nnext');
  assert.equal(r.out, 'intro\n# title\nnext');
  assert.deepEqual([r.selStart, r.selEnd], [10, 10], 'the caret keeps its place in the text');
  const twice = linePrefix(r.out, r.selStart, '# ');
  assert.equal(applyEdit(r.out, twice), 'intro\n# # title\nnext');
  r = run('task', '[one\ntwo]');
  assert.equal(r.out, '- [ ] one\ntwo', 'a selection over two lines prefixes the first only');
  assert.equal(r.selStart, r.selEnd, 'the selection collapses');
  assert.equal(run('ol', '|').out, '1. ');
});

test('blocks start on their own line and place the caret inside', () => {
  const table = '\n| 列1 | 列2 | 列3 |\n| --- | --- | --- |\n| A | B | C |\n| D | E | F |\n';
  let r = run('table', 'ab|cd');
  assert.equal(r.out, `ab\n${table}cd`, 'in the middle of a line a line break comes first');
  assert.equal(r.selStart, 3, 'caret at the start of the block, after the added break');
  r = run('table', 'ab\n|cd');
  assert.equal(r.out, `ab\n${table}cd`, 'at a line start no extra break');
  assert.equal(r.selStart, 3);
  r = run('formula', '|');
  assert.equal(r.out, '\n$$\nE = mc^2\n$$\n');
  assert.equal(r.out.slice(0, r.selStart).endsWith('E'), true, 'caret just after the E');
  r = run('hr', 'x[sel]');
  assert.equal(r.out, 'x\n\n---\nsel', 'selected text stays after the block');
  assert.equal(r.selStart, r.selEnd);
});

test('unknown commands and the image command make no text edit', () => {
  assert.equal(formatEdit('nope', 'x', 0, 0), null);
  assert.equal(formatEdit('image', 'x', 0, 0), null);
  assert.equal(formatEdit('__proto__', 'x', 0, 0), null);
});

test('colour markers accept hexadecimal colours of 3 to 8 digits only', () => {
  assert.deepEqual(colorMarkers('#e03131'), { before: '<span style="color: #e03131;">', after: '</span>' });
  for (const ok of ['#abc', '#ABCDEF12', '#1a1a1a']) assert.ok(colorMarkers(ok), ok);
  for (const bad of ['#ab', '#123456789', 'red', 'e03131', '#e03131;x', '#ggg', '', null, 7]) {
    assert.equal(colorMarkers(bad), null, String(bad));
  }
  const w = wrapSelection('', 4, 4, '<b>', '</b>', 'ph');
  assert.deepEqual(w, { from: 4, to: 4, insert: '<b>ph</b>', selStart: 7, selEnd: 9 });
});
