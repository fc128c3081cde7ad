// Formatting through the toolbar, the menu ids and the colour palette.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage } from '../../helpers/page.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

/** Sets the text as a load and selects start..end. */
function setText(page, text, start = 0, end = start) {
  return page.evaluate(([t, s, e]) => {
    const ed = window.tova.editor;
    ed.value = t;
    ed.resetHistory();
    ed.setSelectionRange(s, e);
  }, [text, start, end]);
}

const state = (page) => page.evaluate(() => {
  const ed = window.tova.editor;
  return {
    value: ed.value,
    selected: ed.value.slice(ed.selectionStart, ed.selectionEnd),
    start: ed.selectionStart,
    focused: document.activeElement?.classList.contains('cm-content') ?? false,
  };
});

test('bold from the toolbar keeps the spaces of " word " outside and is one undo step', async () => {
  const { context, page, errors } = await openPage(browser);
  await setText(page, 'say word now', 3, 9);
  await page.click('.toolbar [data-md="bold"]');
  let s = await state(page);
  assert.equal(s.value, 'say **word** now');
  assert.equal(s.selected, 'word', 'the word is selected');
  assert.equal(s.focused, true, 'the focus goes back to the editor');
  await page.waitForFunction(() => document.querySelector('#preview strong')?.textContent === 'word');

  await page.keyboard.press('Control+KeyZ');
  s = await state(page);
  assert.deepEqual([s.value, s.selected], ['say word now', ' word '], 'undo restores text and selection');

  await setText(page, 'x', 1);
  await page.click('.toolbar [data-md="bold"]');
  s = await state(page);
  assert.deepEqual([s.value, s.selected], ['x**加粗文本**', '加粗文本'], 'an empty selection gets the placeholder');
  assert.deepEqual(errors, []);
  await context.close();
});

test('menu ids: prefixes stack on one line, blocks start on a new line', async () => {
  const { context, page } = await openPage(browser);
  await setText(page, 'one\ntitle', 6);
  await page.evaluate(() => { window.tova.handleMenu('h1'); window.tova.handleMenu('h1'); });
  let s = await state(page);
  assert.equal(s.value, 'one\n# # title');
  assert.equal(s.start, 10, 'the caret moves with its text');

  await setText(page, 'abcd', 2);
  await page.evaluate(() => window.tova.handleMenu('formula'));
  s = await state(page);
  assert.equal(s.value, 'ab\n\n$$\nE = mc^2\n$$\ncd');
  assert.equal(s.value.slice(0, s.start).endsWith('\nE'), true, 'caret just after the E');
  const steps = await page.evaluate(() => window.tova.editor.history.depth().undo);
  assert.equal(steps, 1);
  await context.close();
});

test('text colour palette: a swatch wraps the selection, invalid colours do nothing, the palette closes', async () => {
  const { context, page } = await openPage(browser);
  const hidden = (id) => page.evaluate((i) => document.getElementById(i).hidden, id);
  await setText(page, 'paint me', 6, 8);

  await page.evaluate(() => { document.getElementById('bib-pop').hidden = false; });
  await page.click('#color-btn');
  assert.equal(await hidden('color-pop'), false);
  assert.equal(await hidden('bib-pop'), true, 'opening the palette closes the bibliography pop-up');
  const swatches = await page.$$eval('#color-pop .color-sw', (els) => els.map((el) => el.title));
  assert.equal(swatches.length, 12);
  await page.click('#color-pop .color-sw[title="#1971c2"]');
  let s = await state(page);
  assert.equal(s.value, 'paint <span style="color: #1971c2;">me</span>');
  assert.equal(s.selected, 'me');
  assert.equal(await hidden('color-pop'), true, 'a choice closes the palette');

  // An empty selection gets the localised placeholder.
  await page.evaluate(() => window.tova.setLang('en'));
  await setText(page, '', 0);
  await page.click('#color-btn');
  await page.click('#color-pop .color-sw[title="#e03131"]');
  s = await state(page);
  assert.deepEqual([s.value, s.selected], ['<span style="color: #e03131;">colored text</span>', 'colored text']);

  await setText(page, 'keep', 0, 4);
  await page.click('#color-btn');
  await page.$eval('#color-pop .color-sw', (el) => { el.dataset.color = 'red;background:url(x)'; });
  await page.click('#color-pop .color-sw');
  assert.equal((await state(page)).value, 'keep', 'a colour that is not hexadecimal changes nothing');

  await page.click('#color-btn');
  await page.keyboard.press('Escape');
  assert.equal(await hidden('color-pop'), true, 'Escape closes it');
  await page.click('#color-btn');
  await page.click('#preview');
  assert.equal(await hidden('color-pop'), true, 'a click outside closes it');
  await context.close();
});
