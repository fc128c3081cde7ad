import { test } from 'node:test';
import assert from 'node:assert/strict';
import { generateLargeDoc } from '../helpers/large-doc-gen.mjs';
import { createProbeCache, estBlockByRaw, estimateFromCounts, failedFormulaMinHeight, probeKey } from '../../src/app/largedoc/estimate.js';
import {
  buildSkeleton, expandToBlockBounds, lineOf, trimCuts, visibleRange, windowPosText, windowSpacers,
  winOffToY, winPrefixOf, winYToOff, prefixSums,
} from '../../src/app/largedoc/skeleton.js';

test('estBlockByRaw: the source rules', () => {
  const wideCjk = '中'.repeat(40); // display width 80: one extra row
  const rows = [
    ['', 20],
    ['# Title', 52],
    ['## Title', 42],
    ['### Title', 34],
    ['###### Title', 30],
    ['```js\na\nb\n```', 40 + 3 * 18],
    [`\`\`\`\n${'x'.repeat(130)}\n\`\`\``, 40 + (2 + 2) * 18], // 130 wide: two extra rows
    [`\`\`\`\n${wideCjk}\n\`\`\``, 40 + (2 + 1) * 18],
    ['| a | b |\n| - | - |\n| 1 | 2 |', 20 + 3 * 30],
    ['- one\n- two\n  - three\nplain', 20 + 3 * 28],
    ['1. one\n2. two', 20 + 2 * 28],
    ['> quoted\n> more\n\n', 36 + 2 * 28],
    ['![pic](a.png)', 312],
    ['<IMG src="a.png">', 312],
    ['plain line\nsecond line', 28 + 2 * 26],
    ['x'.repeat(300), 28 + 26 + Math.floor(100 / 40) * 24],
    ['| not a table', 28 + 26],
  ];
  for (const [text, want] of rows) assert.equal(estBlockByRaw(text), want, JSON.stringify(text.slice(0, 30)));
});

test('estBlockByRaw: display formulas, typeset or failed', () => {
  const parses = (tex) => !tex.includes('\\bad');
  assert.equal(estBlockByRaw('$$x^2$$', parses), 24 + 46 + 12);
  // Row breaks: "\\ " and "\\[2pt]" count, "\\c" (before a letter) does not.
  assert.equal(estBlockByRaw('$$\na \\\\ b \\\\c \\\\[2pt] d\n$$', parses), 24 + 3 * 46 + 12);
  // Failed: the wrapper's minimum height wins when larger than the red text.
  const short = '\\bad{x}';
  assert.equal(estBlockByRaw(`$$${short}$$`, parses), failedFormulaMinHeight(short));
  assert.equal(failedFormulaMinHeight(short), 96 + 24);
  // Failed and very wide: the red text's rows win.
  const wide = `\\bad ${'y'.repeat(6000)}`;
  const rows = Math.ceil(wide.length / 91);
  assert.equal(estBlockByRaw(`$$${wide}$$`, parses), Math.max(1600, 16 + rows * 18 + 12));
  assert.equal(estBlockByRaw('$$a$$ and $$b$$', parses), 28 + 26, 'two formulas in one paragraph are text');
});

test('the formula probe is asked once per formula and not cached while it cannot tell', () => {
  let asked = 0;
  let ready = false;
  const cache = createProbeCache((tex) => {
    asked += 1;
    return ready ? tex !== 'bad' : null;
  });
  assert.equal(cache.parses('bad'), true, 'an unknown answer counts as typeset');
  ready = true;
  assert.equal(cache.parses('bad'), false);
  assert.equal(cache.parses('bad'), false);
  assert.equal(asked, 2);
  assert.equal(probeKey('abc'), '\u200bK3:abcabc');
});

test('estimateFromCounts: the element rules', () => {
  const rows = [
    [{ tag: 'H1' }, 52], [{ tag: 'H5' }, 30], [{ tag: 'HR' }, 24],
    [{ tag: 'PRE', lines: ['a', 'b'], breaks: 1 }, 40 + 18],
    [{ tag: 'PRE', lines: [''], breaks: 0 }, 40 + 18],
    [{ tag: 'UL', items: 0 }, 20 + 28], [{ tag: 'OL', items: 3 }, 20 + 84],
    [{ tag: 'TABLE', rows: 5 }, 20 + 150], [{ tag: 'BLOCKQUOTE', paragraphs: 2 }, 36 + 56],
    [{ tag: 'P', paragraphs: 0, textLength: 240 }, 28 + 26 + 24],
  ];
  for (const [counts, want] of rows) assert.equal(estimateFromCounts(counts), want, JSON.stringify(counts));
});

test('expandToBlockBounds: blank-line boundaries and the "$" rule', () => {
  const text = 'aa\n\nbb\n\ncc\n\ndd';
  //            0   3 4   7 8   11 12
  assert.deepEqual(expandToBlockBounds(text, 5, 6), { start: 4, end: 6 });
  assert.deepEqual(expandToBlockBounds(text, 4, 4), { start: 4, end: 6 });
  assert.deepEqual(expandToBlockBounds(text, 1, 9), { start: 0, end: 10 });
  assert.deepEqual(expandToBlockBounds(text, -5, 99), { start: 0, end: text.length });
  assert.deepEqual(expandToBlockBounds(text, 13, 2), { start: 12, end: 14 }, 'b below a is clamped to a');
  // A formula closing right before the blank line moves the end on.
  const f = 'p\n\n$$\nx\n$$\n\n$$y$$\n\nq\n\nr';
  const { end } = expandToBlockBounds(f, 3, 4);
  assert.equal(f.slice(end - 1, end), 'q', 'the end passes both formulas');
  // At most 200 steps.
  const many = `${Array.from({ length: 300 }, (_, i) => `$x${i}$`).join('\n\n')}\n\nend`;
  const r = expandToBlockBounds(many, 0, 1);
  assert.ok(r.end < many.length - 5 && many.slice(0, r.end).split('\n\n').length === 201);
});

function skel(text, est = () => 100) {
  return buildSkeleton(text, est);
}

test('skeleton mappings: prefix, Y to offset and back, measured heights', () => {
  const text = 'aaaa\n\nbbbb\n\n\n\ncccc'; // blocks [0,4) [6,10) [14,18)
  const s = skel(text);
  assert.equal(s.count, 3);
  assert.deepEqual(Array.from(s.off), [0, 6, 14]);
  assert.deepEqual(Array.from(s.end), [4, 10, 18]);
  const rows = [
    // [offset, winPrefixOf, winOffToY]
    [0, 0, 0], [2, 0, 50], [5, 0, 100], [6, 100, 100], [8, 100, 150], [12, 100, 200], [17, 200, 275], [99, 200, 300],
  ];
  for (const [off, prefix, y] of rows) {
    assert.equal(winPrefixOf(s, off), prefix, `prefix of ${off}`);
    assert.equal(winOffToY(s, off), y, `y of ${off}`);
  }
  for (const [y, off] of [[0, 0], [50, 2], [99, 4], [100, 6], [150, 8], [250, 16], [1e9, 18], [-20, 0]]) {
    assert.equal(winYToOff(s, y), off, `offset at ${y}`);
  }
  s.measured[1] = 300;
  s.prefix = prefixSums(Array.from(s.off, (_, i) => (Number.isFinite(s.measured[i]) ? s.measured[i] : s.est[i])));
  assert.equal(winPrefixOf(s, 14), 400);
  assert.equal(winYToOff(s, 250), 8);
});

test('spacers never carry a non-finite height', () => {
  const s = skel('a\n\nb\n\nc', (t) => (t === 'b' ? NaN : 40));
  const sp = windowSpacers(s, 3, 4);
  assert.ok(Number.isFinite(sp.top) && Number.isFinite(sp.bottom));
  const bad = skel('a\n\nb', () => Number.POSITIVE_INFINITY);
  const sp2 = windowSpacers(bad, 0, 1);
  assert.deepEqual(sp2, { top: 0, bottom: 0 });
  assert.deepEqual(windowSpacers(skel(''), 0, 0), { top: 0, bottom: 0 });
});

test('visible range with its 320 px buffer', () => {
  const prefix = prefixSums(new Array(100).fill(100)); // block i spans [100 i, 100 i + 100)
  assert.deepEqual(visibleRange(prefix, 100, 0, 500), { start: 0, end: 9 });
  assert.deepEqual(visibleRange(prefix, 100, 2000, 500), { start: 16, end: 29 });
  assert.deepEqual(visibleRange(prefix, 100, 99999, 500), { start: 99, end: 100 }, 'past the end: the last block');
  assert.deepEqual(visibleRange(prefix, 0, 0, 500), { start: 0, end: 0 });
});

test('trimming keeps two half windows of lines around the centre', () => {
  const lineStarts = Array.from({ length: 1000 }, (_, i) => i * 10);
  assert.deepEqual(trimCuts(lineStarts, 500, 100, 0, 9990), { cutBefore: 3000, cutFrom: 7000 });
  assert.deepEqual(trimCuts(lineStarts, 100, 100, 0, 5000), { cutBefore: null, cutFrom: 3000 });
  assert.deepEqual(trimCuts(lineStarts, 500, 100, 4000, 6000), { cutBefore: null, cutFrom: null });
  assert.equal(lineOf(lineStarts, 15), 1);
  assert.equal(windowPosText(0, 200), '1 / 200 · 1%');
  assert.equal(windowPosText(99, 200), '100 / 200 · 50%');
});

test('typeset formulas are cached per source and options, failures never', async () => {
  const { cachedKatex } = await import('../../src/app/largedoc/formula-cache.js');
  const calls = [];
  const katex = {
    version: 'x',
    renderToString(tex, opts) {
      calls.push(tex);
      if (tex === 'boom') throw new Error('bad');
      return `${opts.displayMode ? 'D' : 'I'}:${tex}`;
    },
  };
  const c = cachedKatex(katex, 2);
  assert.equal(c.version, 'x');
  assert.equal(c.renderToString('a', { displayMode: true }), 'D:a');
  assert.equal(c.renderToString('a', { displayMode: false }), 'I:a');
  assert.equal(c.renderToString('a', { displayMode: true }), 'D:a');
  assert.deepEqual(calls, ['a', 'a']);
  c.renderToString('b', {}); // evicts the least recently used ("a" inline)
  c.renderToString('a', { displayMode: false });
  assert.deepEqual(calls, ['a', 'a', 'b', 'a']);
  assert.throws(() => c.renderToString('boom', {}));
  assert.throws(() => c.renderToString('boom', {}));
  assert.equal(calls.filter((t) => t === 'boom').length, 2);
});

test('in a window a formula that makes the library throw becomes a "render failed" error span', async () => {
  const { windowKatex } = await import('../../src/app/largedoc/window-pipeline.js');
  const { formulaHtml } = await import('../../src/app/render/math.js');
  const katex = { renderToString: (tex) => { if (tex.includes('<')) throw new Error('boom'); return `<span class="katex">${tex}</span>`; } };
  const k = windowKatex(katex);
  assert.equal(k.renderToString('x', {}), '<span class="katex">x</span>');
  const failed = formulaHtml(k, { display: true, tex: 'a<b' });
  assert.match(failed, /class="mdmath defunct"/);
  assert.match(failed, /<span class="katex-error" title="render failed">a&lt;b<\/span>/);
  assert.equal(windowKatex(null), null);
});

// Edits of a text: [at, removed characters, inserted text]; each applies to the text the
// one before it left.
function applyEdit(text, [at, removed, inserted]) {
  const from = at < 0 ? text.length + at : at;
  return text.slice(0, from) + inserted + text.slice(from + removed);
}

test('a skeleton built from the one before an edit equals one built anew, and estimates only what the edit touched', () => {
  const base = generateLargeDoc(20000);
  const sep = base.indexOf('\n\n', 10000);
  const heading = base.indexOf('\n\n## Section', 14000) + 2;
  const edits = [
    [heading, 0, '\n'], // a line break at a block's start lengthens the run before it
    [heading, 1, ''],
    [10001, 0, 'x'], // a key in a block
    [10001, 1, ''], // and back
    [sep, 2, ''], // two blocks joined
    [sep, 0, '\n\n'], // and parted again
    [sep, 0, '\n\n   \n\n'], // a blank part between runs of line breaks
    [sep + 1, 1, ''], // a run of three line breaks shortened
    [0, 0, 'x'], // at the start
    [0, 0, '\n\n'], // the text now starts with a run of line breaks
    [0, 2, ''],
    [-1, 1, ''], // at the end
    [-1, 0, '\n\n\n'], // the text now ends with a run of line breaks
    [-3, 0, 'tail'],
    [5000, 9000, 'one block in place of many'],
    [3000, 0, '$$\nx\n$$\n\n'],
    [0, Infinity, 'all new\n\ntext'],
    [0, Infinity, ''],
  ];
  const est = (t) => t.length;
  let text = base;
  let prev = { skel: buildSkeleton(text, est), text };
  for (const edit of edits) {
    const next = applyEdit(text, edit);
    let calls = 0;
    const counted = (t) => {
      calls += 1;
      return est(t);
    };
    prev.skel.measured.fill(40); // measured heights are never taken over
    const got = buildSkeleton(next, counted, prev);
    assert.deepEqual(got, buildSkeleton(next, est), JSON.stringify(edit));
    if (edit[1] <= 2 && edit[2].length <= 8 && next.length > 1000) assert.ok(calls <= 3, `${calls} estimates for ${JSON.stringify(edit)}`);
    text = next;
    prev = { skel: got, text };
  }
  // The same text again: every block stays, with its estimate, and nothing measured.
  const same = buildSkeleton(base, () => 0, { skel: buildSkeleton(base, est), text: base });
  assert.deepEqual(same, buildSkeleton(base, est));
});
