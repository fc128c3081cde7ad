// The search bar in the standalone page: literal matches, stepping with wrap-around,
// marks in both panes, the typing debounce, and replacements as undoable edits.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage } from '../../helpers/page.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

/** Loads text as a tab load does, caret at the start, and renders the preview. */
async function load(page, text) {
  await page.evaluate(async (t) => {
    const ed = window.tova.editor;
    ed.value = t;
    ed.resetHistory();
    ed.setSelectionRange(0);
    await window.tova.render(true);
  }, text);
}

const count = (page) => page.evaluate(() => document.getElementById('search-count').textContent);
const waitCount = (page, text) => page.waitForFunction((c) => document.getElementById('search-count').textContent === c, text);
const selection = (page) => page.evaluate(() => [window.tova.editor.selectionStart, window.tova.editor.selectionEnd]);
const marks = (page) => page.evaluate(() => ({
  editor: document.querySelectorAll('.cm-editor .search-mark').length,
  editorCurrent: document.querySelectorAll('.cm-editor .search-mark.current').length,
  preview: Array.from(document.querySelectorAll('#preview mark.search-mark'), (m) => (m.classList.contains('current') ? `[${m.textContent}]` : m.textContent)),
}));
const focused = (page) => page.evaluate(() => document.activeElement?.id || document.activeElement?.className);

test('literal, case-sensitive, non-overlapping matches; stepping wraps; typing stays in the query', async () => {
  const { context, page, errors } = await openPage(browser);
  await load(page, 'aaa');
  await page.keyboard.press('Control+KeyF');
  await page.waitForFunction(() => !document.getElementById('search-bar').hidden);
  assert.equal(await page.evaluate(() => document.getElementById('replace-row').hidden), true, 'find opens without the replace row');
  await page.keyboard.type('aa');
  await waitCount(page, '1/1');
  assert.equal(await page.evaluate(() => window.tova.editor.value), 'aaa', 'the typed query never reaches the document');
  assert.equal(await focused(page), 'search-input');

  await load(page, 'Foo foo\n\nbar foo *x* foo');
  await page.fill('#search-input', 'foo');
  // Offsets 4, 13 and 21; "Foo" differs in case and is no match.
  await waitCount(page, '1/3');
  assert.deepEqual(await selection(page), [4, 7]);
  const seen = [];
  for (const key of ['Enter', 'Enter', 'Enter', 'Shift+Enter', 'Shift+Enter']) {
    await page.keyboard.press(key);
    seen.push(`${await count(page)}@${(await selection(page))[0]}`);
  }
  assert.deepEqual(seen, ['2/3@13', '3/3@21', '1/3@4', '3/3@21', '2/3@13'], 'forward and backward wrap around');
  assert.equal(await focused(page), 'search-input', 'selecting a match leaves the focus in the query');
  await page.click('#search-prev');
  assert.equal(await count(page), '1/3');
  assert.equal(await page.evaluate(() => window.tova.editor.hasFocus), false, 'the arrow buttons select without focusing the editor');

  await page.waitForFunction(() => document.querySelectorAll('#preview mark.search-mark').length === 3);
  assert.deepEqual(await marks(page), { editor: 3, editorCurrent: 1, preview: ['[foo]', 'foo', 'foo'] });

  // Edits while the bar is open: the marks move with the text, the matches follow.
  await page.evaluate(() => window.tova.editor.replaceRange(0, 0, 'foo '));
  await waitCount(page, '1/4');
  assert.deepEqual((await marks(page)).editor, 4);
  await page.evaluate(() => window.tova.editor.replaceRange(0, 4, ''));
  await waitCount(page, '1/3');

  await page.fill('#search-input', '');
  await waitCount(page, '0/0');
  assert.deepEqual(await marks(page), { editor: 0, editorCurrent: 0, preview: [] }, 'an empty query marks nothing');
  await page.fill('#search-input', 'foo');
  // Forward from the caret the last edit left at the start.
  await waitCount(page, '1/3');
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => document.getElementById('search-bar').hidden), true);
  assert.deepEqual(await marks(page), { editor: 0, editorCurrent: 0, preview: [] }, 'closing removes every mark');
  assert.equal(await page.evaluate(() => window.tova.editor.hasFocus), true, 'closing gives the editor the focus');
  assert.equal(await page.evaluate(() => document.getElementById('preview').textContent.includes('bar foo x foo')), true,
    'the preview text is whole again after the marks are gone');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a match far down a wrapped document is centred in the editor', async () => {
  const { context, page, errors } = await openPage(browser);
  const long = 'word '.repeat(400);
  await load(page, `${Array.from({ length: 300 }, (_, i) => `line ${i} ${long}`).join('\n\n')}\n\nneedle here\n\n${'tail\n\n'.repeat(100)}`);
  await page.evaluate(() => window.tova.handleMenu('find'));
  await page.fill('#search-input', 'needle');
  await waitCount(page, '1/1');
  const where = await page.evaluate(() => {
    const scroller = document.querySelector('.cm-scroller');
    const box = scroller.getBoundingClientRect();
    const mark = document.querySelector('.cm-editor .search-mark.current').getBoundingClientRect();
    return { offset: mark.top + mark.height / 2 - (box.top + box.height / 2), height: box.height, top: scroller.scrollTop };
  });
  assert.ok(where.top > 0, 'the editor scrolled');
  assert.ok(Math.abs(where.offset) < where.height / 4, `the match sits near the middle (off by ${where.offset} px)`);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a burst of keystrokes recomputes once, 80 ms after the last', async () => {
  const { context, page, errors } = await openPage(browser, { clock: true });
  await page.clock.runFor(1000);
  await load(page, 'alpha beta alphabet');
  await page.evaluate(() => {
    const ed = window.tova.editor;
    const push = ed.setSearchMatches.bind(ed);
    window.__pushes = [];
    ed.setSearchMatches = (starts, length, current) => { window.__pushes.push(starts.length); push(starts, length, current); };
  });
  await page.evaluate(() => window.tova.handleMenu('find'));
  await page.evaluate(() => { window.__pushes.length = 0; });
  for (const ch of 'alph') {
    await page.keyboard.type(ch);
    await page.clock.runFor(79);
  }
  assert.deepEqual(await page.evaluate(() => window.__pushes), [], 'no search while keys keep coming');
  await page.clock.runFor(1);
  assert.deepEqual(await page.evaluate(() => window.__pushes), [2], 'one search for the whole burst');
  assert.equal(await count(page), '1/2');
  assert.deepEqual(errors, []);
  await context.close();
});

test('replace one and replace all are edits of their own that undo restores', async () => {
  const { context, page, errors } = await openPage(browser);
  await load(page, 'cat dog cat dog cat');
  await page.keyboard.press('Control+KeyH');
  await page.waitForFunction(() => !document.getElementById('replace-row').hidden);
  await page.keyboard.type('cat');
  await waitCount(page, '1/3');
  await page.fill('#replace-input', '');
  await page.focus('#search-input');
  await page.keyboard.press('Enter');
  assert.deepEqual(await selection(page), [8, 11]);
  await page.click('#replace-btn');
  const afterOne = await page.evaluate(() => window.tova.editor.value);
  assert.equal(afterOne, 'cat dog  dog cat', 'an empty replacement deletes the current match');
  assert.equal(await count(page), '1/2');
  assert.deepEqual(await selection(page), [0, 3], 'then the first remaining match is selected');
  assert.equal(await page.evaluate(() => window.tova.tabs.activeTab().dirty), true, 'a replacement marks the tab dirty');

  await page.fill('#replace-input', 'cats');
  await page.click('#replace-all-btn');
  assert.equal(await page.evaluate(() => window.tova.editor.value), 'cats dog  dog cats');
  assert.equal(await count(page), '0/0', 'a replacement holding the query still ends at 0/0');
  assert.deepEqual((await marks(page)).editor, 0);
  assert.match(await page.evaluate(() => document.getElementById('toast').textContent), /✓$/);

  await page.click('#undo-btn');
  assert.equal(await page.evaluate(() => window.tova.editor.value), afterOne, 'undo takes back replace all');
  await page.click('#undo-btn');
  assert.equal(await page.evaluate(() => window.tova.editor.value), 'cat dog cat dog cat', 'and then the single replacement');
  await page.click('#redo-btn');
  assert.equal(await page.evaluate(() => window.tova.editor.value), afterOne);
  assert.deepEqual(errors, []);
  await context.close();
});
