// Display formulas in the application's own engine, whose layout differs from Debian's
// Chromium: a wide align row continues in "& +" rows, a wide fraction shrinks (never
// below 8 px), and moving the divider to widen the preview brings one line back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { checkNarrow, dragDivider, FORMULAS, inspectFormulas, MATH_DOC, shownTex } from '../../helpers/math-wrap.mjs';
import { useSharedApp, waitFor } from './harness.mjs';

const shared = useSharedApp((sandbox) => {
  const file = join(sandbox.dir, 'formulas.md');
  writeFileSync(file, MATH_DOC);
  return { args: [file] };
});
const page = () => shared.main;

/** Waits until the sum (the second formula) shows as `want` says. */
const waitForSum = (want, what) => waitFor(async () => want((await page().evaluate(shownTex))[1] ?? ''), { timeout: 20000, what });

test('the opened document is mounted, and the preview says so', async () => {
  const signal = await waitFor(() => page().evaluate(() => {
    const p = document.getElementById('preview');
    const ready = p.querySelector('h1')?.textContent === 'Display formulas' && p.querySelectorAll('.mdmath .katex-display').length === 5;
    return ready && { gen: Number(p.dataset.renderGen), mode: p.dataset.renderMode };
  }), { timeout: 30000, what: 'the formulas in the preview' });
  assert.ok(signal.gen >= 1, `data-render-gen ${signal.gen}`);
  assert.equal(signal.mode, 'full');
});

test('a narrow preview breaks or scales the wide formulas; a wide one restores one line', async () => {
  await dragDivider(page(), 0.15);
  await waitForSum((tex) => tex === FORMULAS.sum, 'the sum on one line in a wide preview');

  await dragDivider(page(), 0.6);
  await waitForSum((tex) => tex.startsWith('\\begin{gathered}'), 'the sum broken in a narrow preview');
  checkNarrow(assert, await page().evaluate(inspectFormulas));

  await dragDivider(page(), 0.15);
  await waitForSum((tex) => tex === FORMULAS.sum, 'the sum back on one line');
  const wide = await page().evaluate(inspectFormulas);
  assert.equal(wide[1].font, null);
  assert.ok(wide.every((f) => f.over <= 4), `nothing overflows: ${wide.map((f) => f.over)}`);
});
