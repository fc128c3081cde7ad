// What the preview's content looks like in the application's own engine, in the light
// and the dark theme: heading sizes, one box per code block, plain fences left plain,
// task items, a wide table, failed formulas and diagrams, and the reading column of
// the preview-only view. One launch opens one small document for every case.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync } from 'node:fs';
import { join } from 'node:path';
import { REASON_CHARS } from '../../../src/app/render/failure-reason.js';
import { ROOT } from '../../helpers/page.mjs';
import { useSharedApp, waitFor } from './harness.mjs';

const FIXTURE = join(ROOT, 'tests/fixtures/preview/look.md');

const shared = useSharedApp((sandbox) => {
  const file = join(sandbox.dir, 'look.md');
  copyFileSync(FIXTURE, file);
  return { args: [file] };
});
const page = () => shared.main;

/** Waits for a preview mounted after `marked` was set: highlighted code and both failures in place. */
function waitForPreview(what) {
  return waitFor(() => page().evaluate(() => {
    const p = document.getElementById('preview');
    return !p.querySelector('[data-look-old]')
      && p.querySelector('code.language-js .hljs-keyword') !== null
      && p.querySelector('.mdmath.defunct .failure-reason') !== null
      && p.querySelector('pre.mermaid-err .failure-reason') !== null;
  }), { timeout: 30000, what });
}

/** Marks the mounted preview, so that the next wait sees a new mount. */
function markMounted() {
  return page().evaluate(() => document.getElementById('preview').firstElementChild?.setAttribute('data-look-old', ''));
}

function inspectLook() {
  const p = document.getElementById('preview');
  const css = (el) => getComputedStyle(el);
  const lines = (el) => {
    const range = document.createRange();
    range.selectNodeContents(el);
    return new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top))).size;
  };
  const headings = ['h1', 'h2', 'h3'].map((tag) => {
    const el = p.querySelector(tag);
    return { size: parseFloat(css(el).fontSize), height: el.getBoundingClientRect().height };
  });
  const codeBlocks = [...p.querySelectorAll('pre > code')].filter((c) => !c.closest('.mermaid-err')).map((code) => ({
    lang: code.className.match(/language-\S+/)?.[0] ?? null,
    pre: css(code.parentElement).backgroundColor,
    code: css(code).backgroundColor,
    codePadding: css(code).paddingTop,
    tokens: code.querySelectorAll('[class^="hljs-"]').length,
    hljs: code.classList.contains('hljs'),
  }));
  const tasks = [...p.querySelectorAll('li')].filter((li) => li.querySelector(':scope > input[type="checkbox"]')).map((li) => {
    const box = li.querySelector('input').getBoundingClientRect();
    const list = li.parentElement.getBoundingClientRect();
    return {
      listStyle: css(li).listStyleType,
      // The checkbox sits in the bullet's place: inside the list, before the item's text.
      inGutter: box.left >= list.left && box.right <= li.getBoundingClientRect().left + 4,
    };
  });
  const wrap = p.querySelector('.table-wrap');
  const cells = [...wrap.querySelectorAll('th, td')];
  const table = {
    overflowX: css(wrap).overflowX,
    scrolls: wrap.scrollWidth > wrap.clientWidth,
    shortCellLines: cells.filter((c) => c.textContent.length <= 20).map(lines),
    longCellLines: cells.filter((c) => c.textContent.length > 60).map(lines),
  };
  const failure = (box, src) => {
    const reason = box.querySelector('.failure-reason');
    return {
      reason: reason.textContent,
      reasonFont: css(reason).fontFamily,
      reasonSize: parseFloat(css(reason).fontSize),
      bodySize: parseFloat(css(p).fontSize),
      source: box.querySelector(src).textContent,
    };
  };
  return {
    dark: document.documentElement.classList.contains('dark'),
    headings,
    codeBlocks,
    tasks,
    table,
    formula: failure(p.querySelector('.mdmath.defunct'), 'code.formula-src'),
    diagram: failure(p.querySelector('pre.mermaid-err'), ':scope > code'),
  };
}

const looks = {};

async function checkTheme(dark) {
  // Highlighting follows every mount asynchronously (when a block nears the view), and a
  // theme switch may mount again after the wait above saw the first result: read the look
  // once the code of the mounted preview is highlighted.
  const r = await waitFor(async () => {
    const look = await page().evaluate(inspectLook);
    return look.codeBlocks[0]?.tokens > 0 ? look : null;
  }, { timeout: 30000, what: 'the mounted preview with its code highlighted' });
  assert.equal(r.dark, dark);
  looks[dark ? 'dark' : 'light'] = r;

  const [h1, h2, h3] = r.headings;
  assert.ok(h1.size > h2.size && h2.size > h3.size, `font sizes ${h1.size} > ${h2.size} > ${h3.size}`);
  assert.ok(h1.height > h2.height && h2.height > h3.height, `heights ${h1.height} > ${h2.height} > ${h3.height}`);

  assert.deepEqual(r.codeBlocks.map((b) => b.lang), ['language-js', null]);
  for (const b of r.codeBlocks) {
    assert.ok(b.code === 'rgba(0, 0, 0, 0)' || b.code === b.pre, `one background per block: pre ${b.pre}, code ${b.code}`);
    assert.equal(b.codePadding, '0px', 'no inner box');
  }
  assert.ok(r.codeBlocks[0].tokens > 0, 'a block with a language is highlighted');
  assert.deepEqual([r.codeBlocks[1].tokens, r.codeBlocks[1].hljs], [0, false], 'a fence without a language is not guessed');

  assert.deepEqual(r.tasks, [{ listStyle: 'none', inGutter: true }, { listStyle: 'none', inGutter: true }]);

  assert.equal(r.table.overflowX, 'auto');
  assert.ok(r.table.scrolls, 'the wide table scrolls sideways');
  assert.ok(r.table.shortCellLines.length >= 10 && r.table.shortCellLines.every((n) => n === 1), `short cells on one line: ${r.table.shortCellLines}`);
  assert.ok(r.table.longCellLines.length === 1 && r.table.longCellLines[0] > 1, 'the long cell wraps');

  assert.equal(r.formula.source, '\\frac{a');
  assert.equal(r.diagram.source, 'graph TD; A--');
  assert.match(r.formula.reason, /^⚠ .*at end of input$/);
  assert.match(r.diagram.reason, /^⚠ Parse error on line \d+: unexpected end of input$/);
  for (const f of [r.formula, r.diagram]) {
    assert.ok(f.reason.length <= 2 + REASON_CHARS && !f.reason.includes('\n'), `short: ${f.reason}`);
    assert.doesNotMatch(f.reasonFont, /mono/i, 'the reason is in the text face');
    assert.ok(f.reasonSize < f.bodySize, 'and smaller than the text');
  }
}

test('light theme: headings, code blocks, task items, a wide table and failures look right', async () => {
  await waitForPreview('the opened document in the preview');
  if (await page().evaluate(() => document.documentElement.classList.contains('dark'))) {
    await markMounted();
    await page().evaluate(() => window.tova.toggleTheme());
    await waitForPreview('the preview in the light theme');
  }
  await checkTheme(false);
});

test('dark theme: the same, in the dark palette', async () => {
  await markMounted();
  await page().evaluate(() => window.tova.toggleTheme());
  await waitForPreview('the preview in the dark theme');
  await checkTheme(true);
  assert.notEqual(looks.dark.codeBlocks[0].pre, looks.light.codeBlocks[0].pre, 'the code blocks follow the theme');
});

test('preview alone shows a centred reading column', async () => {
  await page().evaluate(() => window.tova.setViewMode('preview'));
  await waitFor(() => page().evaluate(() => document.getElementById('preview').clientWidth > 900),
    { what: 'the preview across the window' });
  const r = await page().evaluate(() => {
    const p = document.getElementById('preview');
    const probe = document.createElement('span');
    probe.style.cssText = 'position:absolute;width:80ch';
    p.append(probe);
    const column = probe.getBoundingClientRect().width;
    probe.remove();
    const s = getComputedStyle(p);
    const start = parseFloat(s.paddingLeft);
    const end = parseFloat(s.paddingRight);
    return { column, content: p.clientWidth - start - end, start, end };
  });
  await page().evaluate(() => window.tova.setViewMode('split'));
  // The padding is measured against the pane; the vertical scroll bar takes its width from the column.
  assert.ok(r.content <= r.column + 1 && r.content >= r.column - 24, `column ${r.content} px, 80ch = ${r.column} px`);
  assert.ok(Math.abs(r.start - r.end) <= 1, `centred: ${r.start} / ${r.end}`);
});
