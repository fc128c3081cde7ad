// The status counters (word count, caret line and column) and the navigation history
// walked with Alt+Left and Alt+Right.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage } from '../../helpers/page.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const text = (page, id) => page.$eval(`#${id}`, (el) => el.textContent);

test('word count after a render and the caret position on key release, in the current language', async () => {
  const { context, page, errors } = await openPage(browser);
  await page.evaluate(() => {
    const ed = window.tova.editor;
    ed.value = '中文 two words\nab-cd\n\nef';
    ed.focus();
  });
  await page.waitForFunction(() => document.getElementById('wc').textContent === '7 词');
  await page.keyboard.press('Control+End');
  assert.equal(await text(page, 's-cursor'), '行 4, 列 3');
  await page.keyboard.press('ArrowUp');
  assert.equal(await text(page, 's-cursor'), '行 3, 列 1', 'an empty line');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('End');
  assert.equal(await text(page, 's-cursor'), '行 2, 列 6');

  await page.evaluate(() => window.tova.setLang('en'));
  await page.waitForFunction(() => document.getElementById('wc').textContent === '7 words');
  assert.equal(await text(page, 's-cursor'), 'Ln 2, Col 6');

  const box = await page.evaluate(() => {
    const { view } = window.tova.editor;
    const c = view.coordsAtPos(2);
    return { x: c.left + 1, y: (c.top + c.bottom) / 2 };
  });
  await page.mouse.click(box.x, box.y);
  assert.equal(await text(page, 's-cursor'), 'Ln 1, Col 3', 'a click refreshes it too');
  assert.deepEqual(errors, []);
  await context.close();
});

test('Alt+Left and Alt+Right go back and forward over visited lines and tabs', async () => {
  const { context, page } = await openPage(browser);
  await page.evaluate(() => {
    const ed = window.tova.editor;
    ed.value = Array.from({ length: 200 }, (_, i) => `row ${i}`).join('\n');
    ed.resetHistory();
  });
  const clickLine = async (n) => {
    const p = await page.evaluate((line) => {
      const { view } = window.tova.editor;
      const pos = view.state.doc.line(line).from + 1;
      view.dispatch({ effects: window.TovaVendor.cm.EditorView.scrollIntoView(pos, { y: 'center' }) });
      return pos;
    }, n);
    await page.evaluate(() => new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(res))));
    const c = await page.evaluate((pos) => {
      const r = window.tova.editor.view.coordsAtPos(pos);
      return { x: r.left + 1, y: (r.top + r.bottom) / 2 };
    }, p);
    await page.mouse.click(c.x, c.y);
    await page.waitForTimeout(450);
  };
  const caretLine = () => page.evaluate(() => window.tova.editor.lineOf(window.tova.editor.selectionStart).number);

  await clickLine(3);
  await clickLine(150);
  await clickLine(60);
  const tabBefore = await page.evaluate(() => window.tova.state.activeId);
  await page.evaluate(() => window.tova.handleMenu('new'));
  await page.waitForFunction((id) => window.tova.state.activeId !== id, tabBefore);
  await page.keyboard.type('new tab');
  await page.waitForTimeout(450);

  const walk = [];
  for (const key of ['Alt+ArrowLeft', 'Alt+ArrowLeft', 'Alt+ArrowLeft', 'Alt+ArrowRight']) {
    await page.keyboard.press(key);
    walk.push(await page.evaluate(() => window.tova.state.activeId));
    walk.push(await caretLine());
  }
  assert.deepEqual(walk, [tabBefore, 60, tabBefore, 150, tabBefore, 3, tabBefore, 150],
    'back returns to the earlier places in order, forward goes on');

  // A new place after going back drops the forward places.
  await clickLine(100);
  await page.keyboard.press('Alt+ArrowRight');
  assert.equal(await caretLine(), 100, 'nothing ahead any more');
  await page.keyboard.press('Alt+ArrowLeft');
  assert.equal(await caretLine(), 150);
  await context.close();
});
