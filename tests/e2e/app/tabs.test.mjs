// Documents in the real application: opening and saving through the native dialogs
// (answered by the test seam), a change made on disk by another program, closing a tab
// and a window with unsaved edits, and a relative image shown through the host.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { useXvfb, withApp as launchIn, waitBooted, waitFor, sleep } from './harness.mjs';
import { typeAtEnd } from '../../helpers/editor.mjs';

const xvfb = useXvfb();

// A 2×1 PNG: one red and one blue pixel.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAADUlEQVR4nGP4zwAE/wEHAAH/4iOeWQAAAABJRU5ErkJggg==',
  'base64',
);

/**
 * Starts the application with the dialog answers (one JSON value per dialog, in order) and
 * runs fn(app, sandbox, main page).
 */
function withApp({ answers = [], files = {}, args = () => [] }, fn) {
  return launchIn(xvfb.display, (sandbox) => {
    for (const [name, content] of Object.entries(files)) writeFileSync(join(sandbox.dir, name), content);
    const answersFile = join(sandbox.dir, 'dialog-answers.txt');
    const lines = answers.map((a) => JSON.stringify(typeof a === 'function' ? a(sandbox) : a));
    writeFileSync(answersFile, lines.map((l) => `${l}\n`).join(''));
    return { args: args(sandbox), env: { TOVA_TEST_DIALOG_ANSWERS: answersFile } };
  }, async (app, sandbox) => {
    const main = await app.pageFor('main');
    await waitBooted(main);
    await fn(app, sandbox, main);
  });
}

const tabInfo = (page) => page.evaluate(() => {
  const tab = window.tova.tabs.activeTab();
  return tab && { name: tab.name, path: tab.path, dirty: tab.dirty, count: window.tova.state.tabs.length };
});
const editorText = (page) => page.evaluate(() => window.tova.editor.value);
const dialogShown = (page) => page.evaluate(() => {
  const mask = document.getElementById('confirm-mask');
  return !mask.hidden && document.getElementById('confirm-msg').textContent;
});
const clickButton = (page, id) => page.evaluate((i) => document.getElementById(i).click(), id);
const poll = (page, fn, what, arg) => waitFor(() => page.evaluate(fn, arg), { what });

test('open through the dialog, edit, save; after a change on disk the next save asks, and reload takes the disk text', async () => {
  await withApp({
    files: { 'doc.md': '# Title\n\nbody\n' },
    answers: [(sb) => join(sb.dir, 'doc.md')],
  }, async (app, sb, page) => {
    const file = join(sb.dir, 'doc.md');
    await page.keyboard.press('Control+KeyO');
    await poll(page, (p) => window.tova.tabs.activeTab()?.path === p, 'the opened tab', file);
    assert.deepEqual(await tabInfo(page), { name: 'doc.md', path: file, dirty: false, count: 2 });
    assert.equal(await editorText(page), '# Title\n\nbody\n');
    assert.equal(await page.evaluate(() => document.title), 'doc.md — Tova');
    await poll(page, () => document.querySelector('#preview h1')?.textContent === 'Title', 'the preview');
    assert.equal(await page.evaluate(() => !!document.querySelector('#tabs .tab.active .tab-dirty')), false);

    await typeAtEnd(page, 'more');
    assert.equal(await page.evaluate(() => !!document.querySelector('#tabs .tab.active .tab-dirty')), true);
    await page.keyboard.press('Control+KeyS');
    await poll(page, () => !window.tova.tabs.activeTab().dirty, 'the save');
    assert.equal(readFileSync(file, 'utf8'), '# Title\n\nbody\nmore');
    assert.equal(await dialogShown(page), false, 'the save itself is no outside change');

    // Another program rewrites the file; its time moves on by whole seconds.
    writeFileSync(file, '# Changed outside\n');
    const later = new Date(Date.now() + 5000);
    utimesSync(file, later, later);
    await typeAtEnd(page, ' and more');
    await page.keyboard.press('Control+KeyS');
    await poll(page, () => {
      const mask = document.getElementById('confirm-mask');
      return !mask.hidden && document.getElementById('confirm-msg').textContent;
    }, 'the changed-on-disk dialog');
    assert.equal(await dialogShown(page), '文件已被外部程序修改，如何处理？');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'confirm-cancel');
    await clickButton(page, 'confirm-discard');
    await poll(page, () => window.tova.editor.value === '# Changed outside\n', 'the reloaded text');
    assert.deepEqual(await tabInfo(page), { name: 'doc.md', path: file, dirty: false, count: 2 });
    assert.equal(readFileSync(file, 'utf8'), '# Changed outside\n', 'reload never writes');
    await poll(page, () => document.querySelector('#preview h1')?.textContent === 'Changed outside', 'the preview of the disk text');

    // The reloaded file's time is the new baseline: the next save writes without asking.
    await typeAtEnd(page, 'ok');
    await page.keyboard.press('Control+KeyS');
    await poll(page, () => !window.tova.tabs.activeTab().dirty, 'the save after reload');
    assert.equal(readFileSync(file, 'utf8'), '# Changed outside\nok');
  });
});

test('closing an unsaved tab: "save" with a cancelled save dialog keeps the tab and its text', async () => {
  await withApp({ answers: [null, (sb) => join(sb.dir, 'kept.md')] }, async (app, sb, page) => {
    await page.keyboard.press('Control+KeyN');
    await poll(page, () => window.tova.state.tabs.length === 2, 'the new tab');
    await typeAtEnd(page, 'unsaved words');
    await page.keyboard.press('Control+KeyW');
    await poll(page, () => !document.getElementById('confirm-mask').hidden, 'the close question');
    assert.equal(await dialogShown(page), '关闭当前标签页？未保存的更改将丢失');
    await clickButton(page, 'confirm-save');
    await poll(page, () => document.getElementById('confirm-mask').hidden, 'the question to go');
    // The save dialog is answered "cancel" by the seam; give the host time to answer.
    await sleep(1000);
    assert.deepEqual(await tabInfo(page), { name: '未命名.md', path: '', dirty: true, count: 2 });
    assert.equal(await editorText(page), 'unsaved words');

    // The next dialog takes the next answer: the cancelled one above was the save dialog.
    const file = join(sb.dir, 'kept.md');
    await page.keyboard.press('Control+KeyS');
    await poll(page, (p) => window.tova.tabs.activeTab().path === p, 'the save as', file);
    assert.deepEqual(await tabInfo(page), { name: 'kept.md', path: file, dirty: false, count: 2 });
    assert.equal(readFileSync(file, 'utf8'), 'unsaved words');
  });
});

test('closing a window with an unsaved tab asks; "discard" lets it close and leaves the file alone', async () => {
  await withApp({
    files: { 'a.md': 'first\n', 'b.md': 'second\n' },
    args: (sb) => [join(sb.dir, 'a.md'), join(sb.dir, 'b.md')],
  }, async (app, sb, main) => {
    const fileWin = await app.pageFor('file-1');
    await waitBooted(fileWin);
    await typeAtEnd(fileWin, 'typed');
    assert.equal((await tabInfo(fileWin)).dirty, true);

    // Closing main asks the other windows to close: the file window's request is intercepted.
    await main.evaluate(() => void setTimeout(() => window.__TOVA__.window.close(), 0));
    await poll(fileWin, () => !document.getElementById('confirm-mask').hidden, 'the question in the file window');
    assert.equal(await dialogShown(fileWin), '关闭当前标签页？未保存的更改将丢失');
    assert.equal((await tabInfo(fileWin)).name, 'b.md');
    assert.deepEqual(await app.labels(), ['file-1'], 'the window stays open while it asks');

    // From a timer, so that the evaluation answers before the window goes away.
    await fileWin.evaluate(() => void setTimeout(() => document.getElementById('confirm-discard').click(), 0));
    const code = await Promise.race([app.exited, sleep(10000).then(() => 'still running')]);
    assert.notEqual(code, 'still running', 'the window closed and the process ended');
    assert.equal(readFileSync(join(sb.dir, 'b.md'), 'utf8'), 'second\n');
  });
});

test('a relative image shows through the host once the document is saved beside it', async () => {
  await withApp({
    files: { 'pic.png': PNG },
    answers: [(sb) => join(sb.dir, 'notes.md')],
  }, async (app, sb, page) => {
    await page.keyboard.press('Control+KeyN');
    await poll(page, () => window.tova.state.tabs.length === 2, 'the new tab');
    await typeAtEnd(page, '![pic](pic.png)');
    await poll(page, () => !!document.querySelector('#preview img'), 'the image element');
    assert.equal(await page.evaluate(() => document.querySelector('#preview img').getAttribute('src')), 'pic.png',
      'an unsaved document has no folder to resolve against');

    await page.keyboard.press('Control+KeyS');
    const file = join(sb.dir, 'notes.md');
    await poll(page, (p) => window.tova.tabs.activeTab().path === p, 'the save as', file);
    assert.equal(readFileSync(file, 'utf8'), '![pic](pic.png)');
    const src = await poll(page, () => {
      const img = document.querySelector('#preview img');
      return img && img.src.startsWith('data:') && img.src;
    }, 'the image data');
    assert.equal(src, `data:image/png;base64,${PNG.toString('base64')}`);
    const size = await poll(page, () => {
      const img = document.querySelector('#preview img');
      return img.complete && img.naturalWidth > 0 && [img.naturalWidth, img.naturalHeight];
    }, 'the decoded image');
    assert.deepEqual(size, [2, 1]);
  });
});
