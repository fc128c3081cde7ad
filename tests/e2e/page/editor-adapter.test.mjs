// The editor as the rest of the page sees it: a plain text field over CodeMirror.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage } from '../../helpers/page.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('value, selection, scrolling and change listeners behave like a text field', async () => {
  const { context, page, errors } = await openPage(browser);
  const r = await page.evaluate(async () => {
    const ed = window.tova.editor;
    const out = {};
    const heard = [];
    const origError = console.error;
    console.error = () => heard.push('logged');
    ed.addChangeListener(() => { heard.push('a'); throw new Error('listener bug'); });
    ed.addEventListener('input', () => heard.push('b'));
    ed.value = 'hello\nworld';
    out.value = ed.value;
    out.length = ed.length;
    ed.dispatchEvent(new Event('input'));
    console.error = origError;
    out.heard = [...heard];

    ed.setSelectionRange(2, 5);
    out.range = [ed.selectionStart, ed.selectionEnd];
    ed.setSelectionRange(4);
    out.caret = [ed.selectionStart, ed.selectionEnd];
    ed.setSelectionRange(0, 1e9);
    out.clamped = [ed.selectionStart, ed.selectionEnd];

    ed.value = Array.from({ length: 400 }, (_, i) => `line ${i}`).join('\n');
    ed.scrollTop = 0;
    ed.setSelectionRange(ed.length, ed.length);
    await new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(res)));
    out.noScroll = ed.scrollTop;
    ed.setSelectionRange(ed.length, ed.length, true);
    await new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(res)));
    out.scrolled = ed.scrollTop > 0 && ed.scrollHeight > ed.clientHeight;
    out.scrollerIsElement = ed.element.classList.contains('cm-scroller');
    return out;
  });
  assert.equal(r.value, 'hello\nworld');
  assert.equal(r.length, 11);
  assert.deepEqual(r.heard, ['a', 'logged', 'b', 'a', 'logged', 'b'], 'a throwing listener does not stop the next');
  assert.deepEqual(r.range, [2, 5]);
  assert.deepEqual(r.caret, [4, 4]);
  assert.deepEqual(r.clamped, [0, 11]);
  assert.equal(r.noScroll, 0, 'no scrolling unless asked for');
  assert.equal(r.scrolled, true, 'scroll: true brings the selection into view');
  assert.ok(r.scrollerIsElement);
  assert.deepEqual(errors, []);
  await context.close();
});

test('typing marks the tab dirty; a loaded text is not an edit and cannot be undone', async () => {
  const { context, page } = await openPage(browser, {
    bridge: { label: 'file-1', answers: { take_window_file: '/d/a.md', read_file_at: 'loaded text' } },
  });
  assert.equal(await page.$('.tab-dirty'), null, 'opening a file shows no dirty mark');
  await page.click('#editor .cm-content');
  await page.keyboard.press('Control+KeyZ');
  assert.equal(await page.evaluate(() => window.tova.editor.value), 'loaded text', 'undo cannot empty the loaded text');
  await page.keyboard.press('End');
  await page.keyboard.type('!');
  await page.waitForSelector('.tab.active .tab-dirty');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => window.tova.editor.value), 'loaded text!  ', 'Tab inserts two spaces');
  await page.keyboard.press('Control+KeyZ');
  await page.keyboard.press('Control+KeyZ');
  assert.equal(await page.evaluate(() => window.tova.editor.value), 'loaded text');
  await page.keyboard.press('Control+KeyY');
  assert.equal(await page.evaluate(() => window.tova.editor.value), 'loaded text!');
  await page.waitForFunction(() => document.querySelector('#preview p')?.textContent === 'loaded text!');
  const lnCol = await page.evaluate(() => window.tova.t('lnCol').replace('{l}', 1).replace('{c}', 13));
  assert.equal(await page.$eval('#s-cursor', (el) => el.textContent), lnCol, 'caret after the 12th character');
  await context.close();
});
