// Tabs in the standalone page: new, switch, the dirty dot, closing with the confirmation
// dialog, the empty state, undo across switches, the file chooser and downloads.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage } from '../../helpers/page.mjs';
import { typeAtEnd } from '../../helpers/editor.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

/** The strip as the user sees it: [name, active, dirty dot] per tab. */
const strip = (page) => page.$$eval('#tabs .tab', (els) => els.map((el) => [
  el.querySelector('.tab-name').textContent, el.classList.contains('active'), !!el.querySelector('.tab-dirty'),
]));
const editorText = (page) => page.evaluate(() => window.tova.editor.value);
const dialog = (page) => page.evaluate(() => {
  const mask = document.getElementById('confirm-mask');
  return {
    open: !mask.hidden,
    msg: document.getElementById('confirm-msg').textContent,
    buttons: ['confirm-cancel', 'confirm-discard', 'confirm-save'].map((id) => document.getElementById(id).textContent),
    focus: document.activeElement && document.activeElement.id,
  };
});
const waitDialog = (page, open = true) => page.waitForFunction((o) => document.getElementById('confirm-mask').hidden === !o, open);
const closeButton = (page, n) => page.click(`#tabs .tab:nth-child(${n}) .tab-close`);

/** Replaces the window's tabs by clean ones with the given names and texts; the first is active. */
async function setTabs(page, docs) {
  await page.evaluate(async (list) => {
    const { tabs, state } = window.tova;
    for (const tab of [...state.tabs]) await tabs.closeTab(tab.id);
    const made = list.map(([name, content]) => tabs.createTab({ name, content }));
    tabs.switchTab(made[0].id);
  }, docs);
}

test('new and switch: each tab keeps its text and selection; the dot follows edits, never loads', async () => {
  const { context, page, errors } = await openPage(browser);
  await setTabs(page, [['a.md', 'alpha text'], ['b.md', 'beta']]);
  assert.deepEqual(await strip(page), [['a.md', true, false], ['b.md', false, false]], 'loading a text is no edit');
  assert.equal(await page.title(), 'a.md — Tova');

  await page.evaluate(() => window.tova.editor.setSelectionRange(2, 5));
  await typeAtEnd(page, '!');
  assert.deepEqual(await strip(page), [['a.md', true, true], ['b.md', false, false]], 'one typed character shows the dot');
  await page.evaluate(() => window.tova.editor.setSelectionRange(1, 4));

  await page.click('#tabs .tab:nth-child(2) .tab-name');
  assert.equal(await editorText(page), 'beta');
  assert.equal(await page.title(), 'b.md — Tova');
  assert.deepEqual(await strip(page), [['a.md', false, true], ['b.md', true, false]]);

  await page.keyboard.press('Control+KeyN');
  assert.equal(await editorText(page), '');
  assert.equal(await page.title(), '未命名.md — Tova');
  assert.deepEqual((await strip(page)).map((t) => t.slice(0, 2)), [['a.md', false], ['b.md', false], ['未命名.md', true]]);
  assert.equal(await page.evaluate(() => !!document.activeElement.closest('#editor')), true, 'new focuses the editor');

  await page.click('#tabs .tab:nth-child(1)');
  assert.equal(await editorText(page), 'alpha text!');
  assert.deepEqual(await page.evaluate(() => [window.tova.editor.selectionStart, window.tova.editor.selectionEnd]), [1, 4]);
  assert.deepEqual(errors, []);
  await context.close();
});

test('undo right after a tab switch does nothing, in a clean and in an edited tab', async () => {
  const { context, page, errors } = await openPage(browser);
  await setTabs(page, [['a.md', 'first'], ['b.md', 'second']]);
  await typeAtEnd(page, ' edit');
  await page.waitForTimeout(300);
  await page.click('#tabs .tab:nth-child(2)');
  await page.click('#editor .cm-content');
  await page.keyboard.press('Control+KeyZ');
  await page.keyboard.press('Control+KeyZ');
  assert.equal(await editorText(page), 'second', 'never restores the previous tab or empties this one');
  assert.deepEqual(await strip(page), [['a.md', false, true], ['b.md', true, false]]);

  await page.click('#undo-btn');
  assert.equal(await editorText(page), 'second');

  await page.click('#tabs .tab:nth-child(1)');
  await page.click('#editor .cm-content');
  await page.keyboard.press('Control+KeyZ');
  assert.equal(await editorText(page), 'first edit', 'the edits before the switch are not undone after it');
  assert.deepEqual(errors, []);
  await context.close();
});

test('closing asks only for unsaved tabs; cancel, background and Escape keep the tab', async () => {
  const { context, page, errors } = await openPage(browser);
  await setTabs(page, [['a.md', 'a'], ['b.md', 'b'], ['c.md', 'c'], ['d.md', 'd']]);
  await page.click('#tabs .tab:nth-child(2)');
  await typeAtEnd(page, 'x');

  // A clean tab that is not active closes at once, without becoming active first,
  // and the render the typing asked for still comes.
  await closeButton(page, 4);
  assert.deepEqual(await strip(page), [['a.md', false, false], ['b.md', true, true], ['c.md', false, false]]);
  assert.equal((await dialog(page)).open, false);
  await page.waitForFunction(() => document.getElementById('preview').textContent.trim() === 'bx');

  await closeButton(page, 2);
  await waitDialog(page);
  assert.deepEqual(await dialog(page), {
    open: true,
    msg: '关闭当前标签页？未保存的更改将丢失',
    buttons: ['取消', '不保存', '保存'],
    focus: 'confirm-discard',
  });
  await page.keyboard.press('Escape');
  await waitDialog(page, false);
  await closeButton(page, 2);
  await waitDialog(page);
  await page.mouse.click(5, 5);
  await waitDialog(page, false);
  await closeButton(page, 2);
  await waitDialog(page);
  await page.click('#confirm-cancel');
  await waitDialog(page, false);
  assert.equal((await strip(page)).length, 3, 'the tab stays after every kind of cancel');
  assert.equal(await editorText(page), 'bx');

  await closeButton(page, 2);
  await waitDialog(page);
  await page.click('#confirm-discard');
  await page.waitForFunction(() => window.tova.state.tabs.length === 2);
  assert.deepEqual(await strip(page), [['a.md', false, false], ['c.md', true, false]], 'the tab at the same position follows');
  assert.equal(await editorText(page), 'c');

  // A middle press anywhere on a tab closes it.
  await page.click('#tabs .tab:nth-child(2) .tab-name', { button: 'middle' });
  assert.deepEqual(await strip(page), [['a.md', true, false]], 'the last tab follows when none is at the position');
  assert.equal(await editorText(page), 'a');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a newer request answers the pending dialog with its cancel value', async () => {
  const { context, page, errors } = await openPage(browser);
  const r = await page.evaluate(async () => {
    const { tabs } = window.tova;
    const first = tabs.confirmCloseDialog();
    const second = tabs.confirmOverwriteDialog();
    const out = { first: await first };
    out.labels = ['confirm-cancel', 'confirm-discard', 'confirm-save'].map((id) => document.getElementById(id).textContent);
    out.msg = document.getElementById('confirm-msg').textContent;
    out.focus = document.activeElement.id;
    const third = tabs.confirmOverwriteDialog();
    out.second = await second;
    document.getElementById('confirm-discard').click();
    out.third = await third;
    const fourth = tabs.confirmOverwriteDialog();
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    out.fourth = await fourth;
    out.hidden = document.getElementById('confirm-mask').hidden;
    return out;
  });
  assert.deepEqual(r, {
    first: 'cancel',
    labels: ['取消', '从磁盘重载', '覆盖保存'],
    msg: '文件已被外部程序修改，如何处理？',
    focus: 'confirm-cancel',
    second: null,
    third: 'reload',
    fourth: null,
    hidden: true,
  });
  assert.deepEqual(errors, []);
  await context.close();
});

test('closing the last tab shows the empty state; new leaves it', async () => {
  const { context, page, errors } = await openPage(browser);
  await setTabs(page, [['only.md', '# Only']]);
  await page.waitForSelector('#preview h1');
  await page.click('#tabs .tab-close');
  const empty = await page.evaluate(() => ({
    main: document.getElementById('main').classList.contains('no-tabs'),
    hint: getComputedStyle(document.getElementById('empty-state')).display !== 'none',
    hintText: document.querySelector('#empty-state p').textContent,
    editorPane: getComputedStyle(document.getElementById('pane-editor')).display,
    title: document.title,
    text: window.tova.editor.value,
    preview: document.getElementById('preview').childNodes.length,
    tabs: document.querySelectorAll('#tabs .tab').length,
    activeId: window.tova.state.activeId,
  }));
  assert.deepEqual(empty, {
    main: true, hint: true, hintText: '请打开或创建一个 Markdown 文件', editorPane: 'none',
    title: 'Tova', text: '', preview: 0, tabs: 0, activeId: null,
  });
  await page.waitForTimeout(200);
  assert.equal(await page.evaluate(() => window.tova.state.tabs.length), 0, 'no blank tab appears by itself');

  await page.click('.toolbar [data-act="new"]');
  assert.equal(await page.evaluate(() => document.getElementById('main').classList.contains('no-tabs')), false);
  assert.equal(await page.title(), '未命名.md — Tova');
  assert.deepEqual(await strip(page), [['未命名.md', true, false]]);
  assert.deepEqual(errors, []);
  await context.close();
});

test('standalone: the file chooser opens a tab without a path; saving downloads', async () => {
  const { context, page, errors } = await openPage(browser);
  await setTabs(page, [['未命名.md', '']]);
  await typeAtEnd(page, 'draft text');

  // Closing with "save" downloads the document, then the tab closes.
  await page.click('#tabs .tab-close');
  await waitDialog(page);
  const [draft] = await Promise.all([page.waitForEvent('download'), page.click('#confirm-save')]);
  assert.equal(draft.suggestedFilename(), '未命名.md');
  assert.equal(await streamText(draft), 'draft text');
  await page.waitForFunction(() => window.tova.state.tabs.length === 0);

  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.keyboard.press('Control+KeyO')]);
  assert.equal(await chooser.element().evaluate((el) => el.accept), '.md,.markdown,.txt,.html,.htm,text/markdown,text/plain,text/html');
  await chooser.setFiles({ name: 'page.html', mimeType: 'text/html', buffer: Buffer.from('<h2>Hi 你好</h2>') });
  await page.waitForFunction(() => window.tova.state.tabs.length === 1);
  const opened = await page.evaluate(() => {
    const tab = window.tova.tabs.activeTab();
    return { name: tab.name, path: tab.path, type: tab.type, dirty: tab.dirty, text: window.tova.editor.value, toast: document.getElementById('toast').textContent };
  });
  assert.deepEqual(opened, { name: 'page.html', path: '', type: 'html', dirty: false, text: '<h2>Hi 你好</h2>', toast: '已打开 page.html' });
  await page.waitForFunction(() => document.querySelector('#preview h2')?.textContent === 'Hi 你好');

  await typeAtEnd(page, '<p>more</p>');
  const [html] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Control+KeyS')]);
  assert.equal(html.suggestedFilename(), 'page.html');
  assert.equal(await streamText(html), '<h2>Hi 你好</h2><p>more</p>');
  assert.equal(await page.evaluate(() => document.getElementById('toast').textContent), '已下载 page.html');
  assert.deepEqual(await strip(page), [['page.html', true, false]], 'a download counts as saved');
  assert.deepEqual(errors, []);
  await context.close();
});

async function streamText(download) {
  const chunks = [];
  for await (const chunk of await download.createReadStream()) chunks.push(chunk);
  return Buffer.concat(chunks).toString('utf8');
}
