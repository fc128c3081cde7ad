// Display formulas wider than the preview: broken into rows or scaled down, never
// scrolled; moving the divider lets a formula go back to one line and break again. The
// preview tells when a render has mounted (data-render-gen, data-render-mode).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, waitRendersQuiet } from '../../helpers/page.mjs';
import { checkNarrow, dragDivider, FORMULAS, inspectFormulas, MATH_DOC, shownTex } from '../../helpers/math-wrap.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const renderGen = (page) => page.evaluate(() => Number(document.getElementById('preview').dataset.renderGen || 0));

test('wide display formulas break or shrink to the preview, and follow its width', async () => {
  const { context, page, errors } = await openPage(browser);
  // Opened in a wide preview, the sum has room on one line.
  await dragDivider(page, 0.15);
  const gen = await renderGen(page);
  await page.evaluate((text) => { window.tova.editor.value = text; }, MATH_DOC);
  await page.waitForFunction((g) => {
    const p = document.getElementById('preview');
    return Number(p.dataset.renderGen) > g && p.querySelectorAll('.mdmath .katex-display').length === 5;
  }, gen);
  assert.equal(await page.evaluate(() => document.getElementById('preview').dataset.renderMode), 'full');
  assert.equal((await page.evaluate(shownTex))[1], FORMULAS.sum);

  // Narrowed, the preview has less room than the sum, the align row and the cases need.
  await dragDivider(page, 0.6);
  await page.waitForFunction(() => [...document.querySelectorAll('#preview .mdmath annotation')][1].textContent.startsWith('\\begin{gathered}'));
  checkNarrow(assert, await page.evaluate(inspectFormulas));

  // Widened again, the sum goes back to one line after the pause.
  const narrow = await page.evaluate(shownTex);
  await dragDivider(page, 0.15);
  await page.waitForFunction((sum) => [...document.querySelectorAll('#preview .mdmath annotation')][1].textContent === sum, FORMULAS.sum);
  const wide = await page.evaluate(inspectFormulas);
  assert.ok(wide[1].width > 800, `the preview is wide: ${wide[1].width} px`);
  assert.equal(wide[1].font, null, 'at its natural size');
  assert.ok(wide.every((f) => f.over <= 4), 'nothing overflows');

  // Narrowing again breaks it again, the same way as before.
  await dragDivider(page, 0.6);
  await page.waitForFunction((sum) => [...document.querySelectorAll('#preview .mdmath annotation')][1].textContent !== sum, FORMULAS.sum);
  assert.deepEqual(await page.evaluate(shownTex), narrow);

  // In the narrowest pane the fraction cannot shrink far enough: it stops at 8 px.
  await dragDivider(page, 0.85);
  await page.waitForFunction(() => document.querySelectorAll('#preview .mdmath .katex-display')[2].style.fontSize === '8px');
  const narrowest = await page.evaluate(inspectFormulas);
  assert.ok(narrowest[2].over > 4, 'the fraction is still wider than the pane at 8 px');
  assert.ok(narrowest.every((f) => f.font === null || f.font >= 8), 'no formula below 8 px');

  // Zooming the wide preview's text in makes the sum too wide again.
  await dragDivider(page, 0.15);
  await page.waitForFunction((sum) => [...document.querySelectorAll('#preview .mdmath annotation')][1].textContent === sum, FORMULAS.sum);
  // Six steps at once, so that one pass follows them all.
  await page.evaluate(() => { for (let i = 0; i < 6; i++) document.getElementById('pz-in').click(); });
  await page.waitForFunction(() => [...document.querySelectorAll('#preview .mdmath annotation')][1].textContent.startsWith('\\begin{gathered}'));
  assert.ok((await page.evaluate(inspectFormulas)).every((f) => f.over <= 4 || f.font === 8), 'zoomed, nothing is cut off');
  assert.deepEqual(errors, []);
  await context.close();
});

test('the render-state signal counts every finished mount', async () => {
  const { context, page } = await openPage(browser);
  await waitRendersQuiet(page);
  const gen = await renderGen(page);
  await page.evaluate(() => { window.tova.editor.value = '# One\n'; });
  await page.waitForFunction((g) => Number(document.getElementById('preview').dataset.renderGen) > g, gen);
  assert.equal(await page.evaluate(() => document.querySelector('#preview h1').textContent), 'One', 'counted once mounted');
  const next = await renderGen(page);
  await page.evaluate(() => window.tova.render(true));
  assert.equal(await renderGen(page), next + 1);
  assert.equal(await page.evaluate(() => document.getElementById('preview').dataset.renderMode), 'full');
  await context.close();
});

test('a wide formula typeset when it comes near the view is broken as well', async () => {
  // A file window with a plain document: the formula library is loaded only when needed.
  const plain = { label: 'file-1', answers: { take_window_file: '/d/plain.md', read_file_at: '# Plain\n', claim_file: false, file_mtime: 1 } };
  const { context, page, errors } = await openPage(browser, { bridge: plain });
  const filler = Array.from({ length: 40 }, (_, i) => `Paragraph ${i} ${'of plain prose that fills the screen '.repeat(5)}`).join('\n\n');
  await page.evaluate((t) => { window.tova.editor.value = t; }, `# Top\n\n${filler}\n\n$$${FORMULAS.sum}$$\n`);
  await page.waitForFunction(() => document.querySelector('#preview h1')?.textContent === 'Top'
    && document.querySelector('#preview span.math-pending') !== null);
  await page.evaluate(() => { const p = document.getElementById('preview'); p.scrollTop = p.scrollHeight; });
  await page.waitForFunction(() => document.querySelector('#preview .mdmath annotation')?.textContent.startsWith('\\begin{gathered}'));
  const [sum] = await page.evaluate(inspectFormulas);
  assert.ok(sum.over <= 4, `fits the preview (${sum.width} px)`);
  assert.deepEqual(errors, []);
  await context.close();
});

test('many wide formulas: those on screen are fitted with the mount, those further down in later batches', async () => {
  const { context, page, errors } = await openPage(browser);
  await dragDivider(page, 0.6);
  // Few enough blocks (under the virtualisation threshold) for all 80 formulas to be mounted.
  const filler = Array.from({ length: 2 }, (_, i) => `Paragraph ${i} ${'of prose between the formulas '.repeat(8)}`).join('\n\n');
  const text = `# Many formulas\n\n${Array.from({ length: 80 }, () => `$$${FORMULAS.sum}$$\n\n${filler}`).join('\n\n')}\n`;
  // Record, at the mount, how many formulas were already fitted: the first only.
  await page.evaluate(() => {
    window.__fittedAtMount = null;
    const preview = document.getElementById('preview');
    new MutationObserver(() => {
      if (window.__fittedAtMount !== null || preview.querySelectorAll('.mdmath').length < 80) return;
      queueMicrotask(() => { window.__fittedAtMount = preview.querySelectorAll('.mdmath[data-fit]').length; });
    }).observe(preview, { attributes: true, attributeFilter: ['data-render-gen'] });
  });
  await page.evaluate((t) => { window.tova.editor.value = t; }, text);
  await page.waitForFunction(() => window.__fittedAtMount !== null);
  const atMount = await page.evaluate(() => window.__fittedAtMount);
  assert.ok(atMount >= 1 && atMount < 80, `fitted with the mount: ${atMount} of 80`);
  await page.waitForFunction(() => document.querySelectorAll('#preview .mdmath[data-fit]').length === 80);
  assert.ok((await page.evaluate(inspectFormulas)).every((f) => f.over <= 4), 'in the end nothing overflows');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a virtualised preview fits the wide formulas it mounts, those in view with the mount, and keeps their blocks\' heights', async () => {
  const { context, page, errors } = await openPage(browser);
  await dragDivider(page, 0.6);
  // 320 blocks: virtualised. Every other one a formula too wide for the narrow pane.
  const prose = `A paragraph ${'of prose between the formulas '.repeat(3)}`;
  const text = Array.from({ length: 160 }, (_, i) => `$$${FORMULAS.sum}$$\n\n${prose}${i}`).join('\n\n');
  await page.evaluate((t) => { window.tova.editor.value = t; }, text);
  await page.waitForFunction(() => document.getElementById('preview').dataset.renderMode === 'virtual');
  await waitRendersQuiet(page, 400);

  await page.evaluate(() => { const p = document.getElementById('preview'); p.scrollTop = p.scrollHeight / 2; });
  await page.waitForFunction(() => [...document.querySelectorAll('#preview .vcontent .mdmath')].every((box) => box.hasAttribute('data-fit')));
  await waitRendersQuiet(page, 400);

  // New copies of the blocks in range, as a scroll frame mounts them: whatever of them is
  // in view or above it is fitted with the mount, what lies below the view follows. A
  // mount of the scroll's own coming late (a loaded machine) would measure the blocks
  // itself: then the round is taken again.
  let mounted = true;
  let heights = [];
  for (let round = 0; round < 5 && mounted; round++) {
    await waitRendersQuiet(page, 400);
    const atMount = await page.evaluate(() => {
      const preview = document.getElementById('preview');
      window.tova.largeDoc.renderVisible({ again: true });
      const bottom = preview.getBoundingClientRect().bottom;
      window.__mountGen = preview.dataset.renderGen;
      return [...preview.querySelectorAll('.vcontent .mdmath')].map((box) => ({
        inView: box.getBoundingClientRect().top < bottom,
        fitted: box.hasAttribute('data-fit'),
      }));
    });
    assert.ok(atMount.some((f) => f.inView) && atMount.some((f) => !f.inView), JSON.stringify(atMount));
    assert.ok(atMount.filter((f) => f.inView).every((f) => f.fitted), `fitted with the mount: ${JSON.stringify(atMount)}`);
    await page.waitForFunction(() => [...document.querySelectorAll('#preview .vcontent .mdmath')].every((box) => box.hasAttribute('data-fit')));
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

    // With no mount since, only the fit's own measuring keeps the heights that scroll sync
    // and the spacers go by equal to those of the fitted copies.
    ({ mounted, heights } = await page.evaluate(() => {
      const preview = document.getElementById('preview');
      const tops = new Map(window.tova.largeDoc.blockTops().map((b) => [b.off, b.h]));
      return {
        mounted: preview.dataset.renderGen !== window.__mountGen,
        heights: [...preview.querySelectorAll('.vcontent > [data-src-offset]')].map((el) => ({
          stored: tops.get(Number(el.getAttribute('data-src-offset'))),
          shown: el.getBoundingClientRect().height,
        })),
      };
    }));
  }
  assert.equal(mounted, false, 'no mount since');
  assert.ok(heights.length > 2, JSON.stringify(heights));
  for (const h of heights) assert.ok(Math.abs(h.stored - h.shown) <= 1, `stored ${h.stored} px, shown ${h.shown} px`);
  assert.ok((await page.evaluate(inspectFormulas)).every((f) => f.over <= 4), 'nothing overflows');
  assert.deepEqual(errors, []);
  await context.close();
});
