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

test('search marks and the AI target are drawn and follow edits', async () => {
  const { context, page, errors } = await openPage(browser);
  const r = await page.evaluate(async () => {
    const ed = window.tova.editor;
    const frame = () => new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(res)));
    const marks = () => [...document.querySelectorAll('#editor .search-mark')].map((el) => `${el.className}=${el.textContent}`);
    const out = {};
    ed.value = 'alpha beta gamma beta';
    ed.setSearchMarks([{ start: 6, end: 10 }, { start: 17, end: 21, current: true }, { start: 3, end: 3 }]);
    await frame();
    out.marks = marks();
    ed.setSelectionRange(0);
    ed.view.dispatch({ changes: { from: 0, insert: '>> ' } });
    await frame();
    out.mapped = marks();
    ed.setSearchMarks([]);
    ed.setAiTarget({ start: 3, end: 8 });
    await frame();
    out.cleared = marks();
    out.aiRange = [...document.querySelectorAll('#editor .ai-sel')].map((el) => el.textContent);
    ed.setAiTarget({ start: 9, end: 9 });
    await frame();
    const caret = document.querySelector('#editor span.ai-sel');
    out.aiPoint = caret && { text: caret.textContent, next: caret.nextSibling?.textContent?.slice(0, 4) ?? caret.parentElement.textContent };
    out.aiTarget = ed.aiTarget;
    ed.setAiTarget(null);
    await frame();
    out.aiGone = document.querySelectorAll('#editor .ai-sel').length;
    return out;
  });
  assert.deepEqual(r.marks, ['search-mark=beta', 'search-mark current=beta'], 'an empty range draws nothing');
  assert.deepEqual(r.mapped, ['search-mark=beta', 'search-mark current=beta'], 'marks move with the text');
  assert.deepEqual(r.cleared, []);
  assert.deepEqual(r.aiRange, ['alpha']);
  assert.equal(r.aiPoint.text, '', 'an insertion point is an empty element');
  assert.deepEqual(r.aiTarget, { start: 9, end: 9 });
  assert.equal(r.aiGone, 0);
  assert.deepEqual(errors, []);
  await context.close();
});

test('typing marks the tab dirty; a loaded text is not an edit and cannot be undone; Tab indents', async () => {
  const { context, page } = await openPage(browser, {
    bridge: { label: 'file-1', answers: { take_window_file: '/d/a.md', read_file_at: 'loaded text' } },
  });
  assert.equal(await page.$('.tab-dirty'), null, 'opening a file shows no dirty mark');
  await page.click('#editor .cm-content');
  await page.keyboard.press('Control+KeyZ');
  assert.equal(await page.evaluate(() => window.tova.editor.value), 'loaded text', 'undo cannot empty the loaded text');
  assert.equal(await page.$('.tab-dirty'), null, 'a rejected undo is no edit');
  await page.keyboard.press('End');
  await page.keyboard.type('!');
  await page.waitForSelector('.tab.active .tab-dirty');
  await page.keyboard.press('Tab');
  const r = await page.evaluate(() => ({
    value: window.tova.editor.value,
    caret: window.tova.editor.selectionStart,
    focused: document.activeElement?.classList.contains('cm-content'),
  }));
  assert.deepEqual(r, { value: 'loaded text!  ', caret: 14, focused: true }, 'Tab inserts two spaces and keeps the focus');
  await page.waitForFunction(() => document.querySelector('#preview p')?.textContent.trim() === 'loaded text!');
  await context.close();
});
