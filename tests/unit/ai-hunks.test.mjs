// Reviewing a rewrite by hunk: grouping the word difference, applying a chosen subset,
// the warnings of each hunk and the stored record of a pending review.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  ACCEPT, REJECT, applyHunks, citationRanges, fitDecisions, hunksOf, hunkWarnings, isStale, linkTargetRanges, readReview,
} from '../../src/app/ai/ai-hunks.js';
import { protectedRanges } from '../../src/app/render/protect.js';

test('the difference groups into hunks separated by unchanged words; white space alone joins two changes', () => {
  const cases = [
    // original, proposal, [oldText, newText] of each hunk
    ['the cat sat on the mat', 'the dog sat on a mat', [['cat', 'dog'], ['the', 'a']]],
    ['A quick brown fox', 'A slow red fox', [['quick brown', 'slow red']]],
    ['我爱你', '我恨你', [['爱', '恨']]],
    ['Hello world', 'Hello world, friend', [['', ', friend']]],
    ['keep, drop this.', 'keep.', [[', drop this', '']]],
    ['same text', 'same text', []],
    ['one\n\ntwo', 'uno\n\ndos', [['one\n\ntwo', 'uno\n\ndos']]],
  ];
  for (const [orig, proposal, want] of cases) {
    const hunks = hunksOf(orig, proposal);
    assert.deepEqual(hunks.map((h) => [h.oldText, h.newText]), want, `${orig} → ${proposal}`);
    for (const h of hunks) {
      assert.equal(orig.slice(h.oldStart, h.oldEnd), h.oldText);
      assert.equal(proposal.slice(h.newStart, h.newEnd), h.newText);
    }
  }
});

test('applying hunks: every one accepted is the proposal, none the original, a subset exactly its own changes', () => {
  const orig = 'Alpha one, beta two, gamma three.';
  const proposal = 'Alpha 1, beta 2, gamma 3.';
  const hunks = hunksOf(orig, proposal);
  assert.equal(hunks.length, 3);
  assert.equal(applyHunks(orig, hunks, [ACCEPT, ACCEPT, ACCEPT]), proposal);
  assert.equal(applyHunks(orig, hunks, [REJECT, REJECT, REJECT]), orig);
  assert.equal(applyHunks(orig, hunks, [ACCEPT, REJECT, ACCEPT]), 'Alpha 1, beta two, gamma 3.');
  assert.equal(applyHunks(orig, hunks, []), proposal, 'no decision counts as accepted');
  // Mixed scripts, insertions and deletions: all in is the proposal, all out the original.
  for (const [a, b] of [['前文 foo bar 后文', '前言 foo 新 bar'], ['x\n- item\n', '- item one\n- two'], ['', 'new']]) {
    const hs = hunksOf(a, b);
    assert.equal(applyHunks(a, hs, hs.map(() => ACCEPT)), b);
    assert.equal(applyHunks(a, hs, hs.map(() => REJECT)), a);
  }
});

test('code, mathematics and link targets are found where the renderer finds them', () => {
  const text = 'a `x$y$` b $z$ c $5 and $6 [t](http://e.org/a_(b)) \\(q\\)\n\n[r]: https://r.org\n';
  const { code, math } = protectedRanges(text);
  assert.deepEqual(code.map(([s, e]) => text.slice(s, e)), ['`x$y$`']);
  assert.deepEqual(math.map(([s, e]) => text.slice(s, e)), ['$z$', '\\(q\\)'], 'a dollar pair with blanks inside is prices');
  assert.deepEqual(linkTargetRanges(text).map(([s, e]) => text.slice(s, e)), ['http://e.org/a_(b)', 'https://r.org']);
  const cited = 'See [@a; @b, p. 3] and \\cite{c} but not `[@d]`.';
  assert.deepEqual(citationRanges(cited).map((c) => [cited.slice(c.start, c.end), c.keys]),
    [['[@a; @b, p. 3]', ['a', 'b']], ['\\cite{c}', ['c']]]);
});

test('warnings per hunk: mathematics, code, link targets and keys the library lacks', () => {
  const kinds = (ws) => ws.map((w) => (w.kind === 'cite' ? `cite:${w.keys.join(',')}` : w.kind));
  const cases = [
    // original, proposal, context, library, warnings of each hunk
    ['Area is $\\pi r^2$ here.', 'Area is $\\pi r^3$ there.', {}, [], [['math'], []]],
    ['Run `npm test` now.', 'Run `npm ci` now.', {}, [], [['code']]],
    ['Read [the docs](https://a.org) today.', 'Read [the guide](https://b.org) today.', {}, [], [[], ['link']]],
    ['Read [the docs](https://a.org).', 'Read [our docs](https://a.org).', {}, [], [[]]],
    ['As shown.', 'As shown [@smith2020; @known].', {}, ['known'], [['cite:smith2020']]],
    ['As [@smith] shown.', 'As [@smith, p. 2] shown.', {}, [], [[]]],
    ['Plain words here.', 'Other words there.', {}, [], [[], []]],
    // The selection lies inside a formula: the context shows it.
    ['b', 'c', { before: 'x $a + ', after: '$ y' }, [], [['math']]],
    ['Now a formula.', 'Now $x$ formula.', {}, [], [['math']]],
  ];
  for (const [orig, proposal, ctx, libraryKeys, want] of cases) {
    const hunks = hunksOf(orig, proposal);
    const got = hunkWarnings(hunks, { orig, proposal, ...ctx, libraryKeys }).map(kinds);
    assert.deepEqual(got, want, `${orig} → ${proposal}`);
  }
});

test('a stored review: its shape is checked, its decisions fit its hunks, staleness is the original moved away', () => {
  const good = { start: 4, end: 11, orig: 'one two', proposal: 'uno two', decisions: [REJECT], ctxBefore: 'x', ctxAfter: 'y' };
  assert.deepEqual(readReview(good), good);
  assert.deepEqual(readReview({ ...good, decisions: [REJECT, ACCEPT] }).decisions, [ACCEPT], 'a list of the wrong length');
  assert.deepEqual(readReview({ ...good, decisions: ['maybe'] }).decisions, [ACCEPT]);
  assert.deepEqual(readReview({ ...good, ctxBefore: 3, ctxAfter: undefined }), { ...good, ctxBefore: '', ctxAfter: '' });
  for (const bad of [null, 'x', [], { ...good, start: -1 }, { ...good, end: 4 }, { ...good, orig: 5 }, { ...good, proposal: good.orig }, { ...good, orig: '' }]) {
    assert.equal(readReview(bad), null, JSON.stringify(bad));
  }
  assert.deepEqual(fitDecisions(null, 2), [ACCEPT, ACCEPT]);
  assert.equal(isStale(good, 'abc one two!'), false);
  assert.equal(isStale(good, 'abcd one two!'), true, 'text typed before it moved the original');
  assert.equal(isStale(good, 'abc one too!'), true);
});

test('the session carries a tab\'s pending review; one of the wrong shape is dropped at restore', async () => {
  const { serializeSession, restoreTabs } = await import('../../src/app/session/session-doc.js');
  const { makeTab } = await import('../../src/app/tabs/model.js');
  const review = { start: 0, end: 7, orig: 'one two', proposal: 'uno two', decisions: [REJECT], ctxBefore: '', ctxAfter: ' x' };
  const a = Object.assign(makeTab(1, { name: 'a.md', content: 'one two x' }), { aiReview: review, aiReviewFrom: 'ai-panel-3' });
  const b = Object.assign(makeTab(2, { name: 'b.md', content: 'b' }), { aiReview: { ...review, end: 'x' } });
  const stored = JSON.parse(serializeSession({ tabs: [a, b], activeId: 1, ts: 1 }));
  assert.equal(stored.tabs[0].aiReviewFrom, undefined, 'a panel label means nothing after a restart');
  const { tabs } = restoreTabs(stored, { untitled: 'U' });
  assert.deepEqual(tabs.map((t) => t.aiReview), [review, undefined]);
});
