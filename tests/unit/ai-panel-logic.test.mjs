// The AI panel's plain logic: the word-level difference and its bound, the routing of a
// streamed reply, delimiter balancing, the records exchanged with the host, job ids and
// the conversation model.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { aiDiff, renderDiff, tokenize } from '../../src/app/ai/ai-diff.js';
import { balanceMathDelims, editTextOf, routeReply } from '../../src/app/ai/ai-reply.js';
import { buildHandOver, readHandOver, readResult, CONTEXT_CHARS } from '../../src/app/ai/ai-records.js';
import { createJobIds } from '../../src/app/ai/ai-jobs.js';
import {
  createPanelModel, editRedo, editUndo, endTurn, resetForTarget, startTurn, takeToken, useAsEdit,
} from '../../src/app/ai/ai-panel-model.js';
import { dragPosition, placePanel } from '../../src/app/ai/ai-place.js';
import { fitHeight, titleBarOffset } from '../../src/app/ai/ai-fit.js';
import { activeName } from '../../src/app/ai/ai-active-name.js';

const ops = (a, b, opts) => aiDiff(a, b, opts).map(({ type, text }) => (type === 'same' ? text : `${type}:${text}`));

test('tokens: white-space runs, ASCII words, single CJK characters, other single code points', () => {
  assert.deepEqual(tokenize('ab12  cd'), ['ab12', '  ', 'cd']);
  assert.deepEqual(tokenize('我爱，你！'), ['我', '爱', '，', '你', '！']);
  assert.deepEqual(tokenize('é😀x'), ['é', '😀', 'x']);
  assert.deepEqual(tokenize(''), []);
});

test('difference: words and characters, deletions before insertions, escaped markup', () => {
  const cases = [
    ['the cat sat', 'the dog sat', ['the', ' ', 'del:cat', 'ins:dog', ' ', 'sat']],
    ['我爱你', '我恨你', ['我', 'del:爱', 'ins:恨', '你']],
    ['', 'new words', ['ins:new', 'ins: ', 'ins:words']],
    ['gone', '', ['del:gone']],
    ['a b', 'a b', ['a', ' ', 'b']],
    // Ties go to the deletion: the old token comes first.
    ['x', 'y', ['del:x', 'ins:y']],
    ['one two three', 'one three', ['one', ' ', 'del:two', 'del: ', 'three']],
  ];
  for (const [a, b, want] of cases) assert.deepEqual(ops(a, b), want, `${a} -> ${b}`);
  assert.equal(renderDiff('a <b>', 'a <i>'), 'a &lt;<del>b</del><ins>i</ins>&gt;');
  assert.equal(renderDiff('x & y', 'x &amp; y'), 'x &amp;<ins>amp</ins><ins>;</ins> y');
});

test('difference beyond its table bound: common start and end kept, the middle replaced', () => {
  const a = 'keep this part old middle words and this end';
  const b = 'keep this part brand new text and this end';
  const bounded = ops(a, b, { maxCells: 10 });
  assert.deepEqual(bounded.slice(0, 6), ['keep', ' ', 'this', ' ', 'part', ' ']);
  assert.deepEqual(bounded.filter((o) => o.startsWith('del:')).join(''), 'del:olddel: del:middledel: del:words');
  assert.equal(bounded.filter((o) => o.startsWith('ins:')).map((o) => o.slice(4)).join(''), 'brand new text');
  assert.ok(bounded.slice(-5).every((o) => !o.includes(':')), 'the common end stays unchanged');
  // Either way the old text and the new one are exactly recovered.
  const old = bounded.filter((o) => !o.startsWith('ins:')).map((o) => o.replace(/^del:/, '')).join('');
  const neu = bounded.filter((o) => !o.startsWith('del:')).map((o) => o.replace(/^ins:/, '')).join('');
  assert.deepEqual([old, neu], [a, b]);
  // A long selection with a long rewrite stays within the bound and still answers.
  const big = 'word '.repeat(5000);
  const diff = aiDiff(big, `${big}tail`);
  assert.equal(diff.at(-1).text, 'tail');
});

test('routing: undecided while a beginning of "EDIT:", then edit or chat for good', () => {
  const cases = [
    ['', 'unknown'], ['E', 'unknown'], ['EDI', 'unknown'], ['EDIT', 'unknown'], ['EDIT:', 'edit'],
    ['EDIT:\nNew', 'edit'], ['EDITOR', 'chat'], ['EDx', 'chat'], ['Hello', 'chat'], ['edit:', 'chat'],
  ];
  for (const [acc, route] of cases) assert.equal(routeReply(acc), route, JSON.stringify(acc));
  assert.equal(editTextOf('EDIT:\nNew text'), 'New text');
  assert.equal(editTextOf('EDIT:\r\nNew'), 'New');
  assert.equal(editTextOf('EDIT: New text'), ' New text');
  assert.equal(editTextOf('EDIT:\n\nTwo'), '\nTwo');
});

test('math delimiters are balanced for rendering only', () => {
  const cases = [
    ['price $5', 'price $5$'],
    ['$$x', '$$x$$'],
    ['$a$ and $$b$$', '$a$ and $$b$$'],
    ['$$x$$ $y', '$$x$$ $y$'],
    ['$$a', '$$a$$'],
    ['no math', 'no math'],
  ];
  for (const [text, want] of cases) assert.equal(balanceMathDelims(text), want, text);
});

test('hand-over records: selection with 600 characters of context each side, cursor without', () => {
  const text = `${'a'.repeat(700)}SEL${'b'.repeat(700)}`;
  const rec = buildHandOver(text, 700, 703);
  assert.equal(rec.selText, 'SEL');
  assert.equal(rec.ctxBefore, 'a'.repeat(CONTEXT_CHARS));
  assert.equal(rec.ctxAfter, 'b'.repeat(CONTEXT_CHARS));
  assert.deepEqual(buildHandOver('abc', 2, 2), { cursorPos: 2, ctxBefore: '', ctxAfter: '' });

  const sel = readHandOver(JSON.stringify({ start: 4, end: 9, selText: 'hello', ctxBefore: 'x' }));
  assert.deepEqual(sel, {
    selRange: { start: 4, end: 9 }, cursorPos: 0, cursorMode: false, origSelText: 'hello', ctxBefore: 'x', ctxAfter: '',
  });
  const cur = readHandOver(JSON.stringify({ cursorPos: 12, ctxBefore: '', ctxAfter: '' }));
  assert.equal(cur.cursorMode, true);
  assert.equal(cur.cursorPos, 12);
  assert.equal(readHandOver(JSON.stringify({ start: 3, end: 3 })).cursorMode, true, 'an empty range is the cursor');
  for (const bad of ['', 'not json', '[1,2]', 'null', '7', null]) assert.equal(readHandOver(bad), null, String(bad));
});

test('result records: apply and insert become replacements; wrong shapes are refused', () => {
  assert.deepEqual(readResult('{"kind":"apply","start":2,"end":5,"newText":"X"}'), { start: 2, end: 5, text: 'X' });
  assert.deepEqual(readResult({ kind: 'insert', pos: 4, text: 'Y' }), { start: 4, end: 4, text: 'Y' });
  const bad = [
    'nope', '[]', '{"kind":"apply","start":"2","end":5,"newText":"X"}', '{"kind":"apply","start":2,"newText":"X"}',
    '{"kind":"insert","text":"Y"}', '{"kind":"other","pos":1,"text":"Y"}', '{"kind":"insert","pos":1}', 'null',
  ];
  for (const rec of bad) assert.equal(readResult(rec), null, rec);
});

test('job ids differ between windows and between turns', () => {
  const a = createJobIds('ai-panel-2');
  const b = createJobIds('ai-panel-3');
  const ids = [a.next(), a.next(), b.next(), b.next(), a.next('ai-test-')];
  assert.equal(new Set(ids).size, ids.length);
  assert.ok(ids.slice(0, 4).every((id) => id.startsWith('ai-')));
  assert.ok(ids[4].startsWith('ai-test-'));
});

/** Streams pieces into the model's current job. */
function stream(model, job, pieces) {
  return pieces.map((p) => takeToken(model, job, p));
}

test('a conversation: edit turns push versions, undo and redo walk them, history holds the raw replies', () => {
  const m = createPanelModel();
  resetForTarget(m, readHandOver(JSON.stringify({ start: 0, end: 5, selText: 'Hello' })));
  assert.equal(m.editText, 'Hello');

  const first = startTurn(m, 'shout', 'j1');
  assert.deepEqual(first, { selected: 'Hello', instruction: 'shout', history: [] });
  const steps = stream(m, 'j1', ['E', 'D', 'I', 'T', ':', '\nHEL', 'LO']);
  assert.deepEqual(steps.slice(0, 4).map((s) => s.redraw), ['none', 'none', 'none', 'none'], 'nothing before the fifth character');
  assert.equal(steps[4].redraw, 'edit');
  assert.equal(m.editText, 'HELLO');
  assert.equal(takeToken(m, 'other-job', 'noise'), null, 'another job is ignored');
  assert.deepEqual(endTurn(m, 'j1', 'done'), { route: 'edit', acc: 'EDIT:\nHELLO', blank: false });

  const second = startTurn(m, 'add bang', 'j2');
  assert.equal(second.selected, 'HELLO', 'the edited text is sent next');
  assert.deepEqual(second.history, [{ role: 'user', content: 'shout' }, { role: 'assistant', content: 'EDIT:\nHELLO' }]);
  stream(m, 'j2', ['EDIT: HELLO!']);
  endTurn(m, 'j2', 'done');
  assert.equal(m.editText, ' HELLO!');

  assert.ok(editUndo(m));
  assert.equal(m.editText, 'HELLO');
  assert.ok(editUndo(m));
  assert.equal(m.editText, 'Hello');
  assert.equal(editUndo(m), false);
  assert.ok(editRedo(m));
  assert.equal(m.editText, 'HELLO');

  // A new edit turn forgets the versions ahead.
  startTurn(m, 'again', 'j3');
  stream(m, 'j3', ['EDIT:x']);
  assert.deepEqual(m.editFuture, []);
  assert.equal(editRedo(m), false);

  // Cancelled and failed turns add nothing to the history.
  endTurn(m, 'j3', 'cancelled');
  startTurn(m, 'q', 'j4');
  stream(m, 'j4', ['What?']);
  endTurn(m, 'j4', 'error');
  assert.equal(m.messages.length, 4);
  assert.equal(endTurn(m, 'j4', 'done'), null, 'a turn ends once');
});

test('a chat answer leaves the edit zone; used as edit content it becomes a version', () => {
  const m = createPanelModel();
  resetForTarget(m, readHandOver(JSON.stringify({ cursorPos: 3 })));
  assert.equal(startTurn(m, 'why', 'j').selected, '', 'cursor mode sends nothing selected at first');
  const [step] = stream(m, 'j', ['Because.']);
  assert.deepEqual(step, { redraw: 'chat', first: true });
  const ended = endTurn(m, 'j', 'done');
  assert.equal(ended.route, 'chat');
  assert.equal(m.editText, '');
  useAsEdit(m, ended.acc);
  assert.equal(m.editText, 'Because.');
  assert.ok(editUndo(m));
  assert.equal(m.editText, '');
});

test('in-page placement: below the target, else above, else at the bottom; drags stay reachable', () => {
  const vp = { width: 1000, height: 700 };
  assert.deepEqual(placePanel({ left: 100, top: 80, bottom: 100 }, { width: 360, height: 200 }, vp), { left: 100, top: 106 });
  assert.deepEqual(placePanel({ left: 900, top: 600, bottom: 620 }, { width: 360, height: 200 }, vp), { left: 632, top: 394 });
  assert.deepEqual(placePanel({ left: 0, top: 100, bottom: 560 }, { width: 0, height: 0 }, vp), { left: 8, top: 532 });
  assert.deepEqual(placePanel({ left: 10, top: 100, bottom: 150 }, { width: 360, height: 900 }, vp).top, 8);
  assert.deepEqual(dragPosition(-50, 990, vp), { left: 0, top: 660 });
});

test('window fitting: grows past 1 px, shrinks only when allowed; the title bar offset from one probe', () => {
  assert.equal(fitHeight(300, 200, false), 300);
  assert.equal(fitHeight(200.5, 200, false), null);
  assert.equal(fitHeight(150, 200, false), null);
  assert.equal(fitHeight(150, 200, true), 150);
  assert.equal(titleBarOffset(200, 80, 250), 30);
  assert.equal(titleBarOffset(200, 80, 280), 0);
  assert.equal(titleBarOffset(200, 80, 200), 0, 'a window that did not grow tells nothing');
});

test('the active name: the active preset, else the model, else the endpoint', () => {
  const presets = JSON.stringify([{ id: 'p1', name: 'Mine' }, { id: 'p2', name: 'Other' }]);
  assert.equal(activeName(presets, 'p2', { model: 'm', endpoint: 'e' }), 'Other');
  assert.equal(activeName(presets, 'gone', { model: 'm', endpoint: 'e' }), 'm');
  assert.equal(activeName('not json', 'p1', { model: '', endpoint: 'http://e' }), 'http://e');
});
