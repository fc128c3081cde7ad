// Documents through a fake desktop host: opening by dialog and by path, saving with the
// changed-on-disk check, save as, "focus-file", document links, releasing files on close
// and the window close guard.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, calls } from '../../helpers/page.mjs';
import { typeAtEnd } from '../../helpers/editor.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const HOST = { app_icon_path: '/data/tova_icon.png', claim_file: false, file_mtime: 100 };

async function hosted(answers = {}) {
  return openPage(browser, { bridge: { label: 'main', answers: { ...HOST, ...answers } } });
}

const setAnswer = (page, cmd, value) => page.evaluate(([c, v]) => { window.__answers[c] = v; }, [cmd, value]);
const forgetCalls = (page) => page.evaluate(() => { window.__calls.length = 0; });
/**
 * Host calls other than the ones the boot and the timers make on their own (the welcome
 * document's picture is read whenever its render comes).
 */
const fileCalls = async (page) => (await calls(page)).filter(([cmd]) => !['app_version', 'change_language', 'read_image_data_url'].includes(cmd));
const active = (page) => page.evaluate(() => {
  const tab = window.tova.tabs.activeTab();
  return tab && { name: tab.name, path: tab.path, dir: tab.dir, type: tab.type, dirty: tab.dirty, mtime: tab.mtime };
});
const names = (page) => page.$$eval('#tabs .tab .tab-name', (els) => els.map((el) => el.textContent));
const toast = (page) => page.evaluate(() => document.getElementById('toast').textContent);
const maskOpen = (page) => page.evaluate(() => !document.getElementById('confirm-mask').hidden);
const waitMask = (page, open = true) => page.waitForFunction((o) => document.getElementById('confirm-mask').hidden === !o, open);

/** Runs a command of the page and waits for it; resolves its result. */
const run = (page, fn, ...args) => page.evaluate(([f, a]) => window.tova.tabs[f](...a), [fn, args]);

test('open through the dialog: claim, switch to an open copy, baseline; another window keeps its file', async () => {
  const { context, page, errors } = await hosted({ pick_and_read: { path: '/d/a.md', name: 'a.md', content: '# A' } });
  await forgetCalls(page);
  await page.keyboard.press('Control+KeyO');
  await page.waitForFunction(() => window.tova.tabs.activeTab()?.mtime === 100);
  assert.deepEqual(await fileCalls(page), [
    ['pick_and_read', {}], ['claim_file', { path: '/d/a.md' }], ['file_mtime', { path: '/d/a.md' }],
  ]);
  assert.deepEqual(await active(page), { name: 'a.md', path: '/d/a.md', dir: '/d', type: 'md', dirty: false, mtime: 100 });
  assert.equal(await toast(page), '已打开 a.md');
  assert.equal(await page.$eval('#tabs .tab.active', (el) => [el.title, !!el.querySelector('.tab-dirty')].join()), '/d/a.md,false');
  await page.waitForFunction(() => document.querySelector('#preview h1')?.textContent === 'A');
  const count = (await names(page)).length;

  // The same file again: its tab comes forward, no second tab.
  await page.click('#tabs .tab:nth-child(1)');
  assert.notEqual((await active(page)).path, '/d/a.md');
  assert.equal((await run(page, 'openFile')).path, '/d/a.md');
  assert.equal((await active(page)).path, '/d/a.md');
  assert.equal((await names(page)).length, count);

  await typeAtEnd(page, '!');
  assert.equal(await page.$eval('#tabs .tab.active', (el) => !!el.querySelector('.tab-dirty')), true);

  // Held by another window: nothing opens here.
  await setAnswer(page, 'pick_and_read', { path: '/d/b.md', name: 'b.md', content: 'b' });
  await setAnswer(page, 'claim_file', true);
  assert.equal(await run(page, 'openFile'), null);
  assert.equal((await names(page)).length, count);

  await setAnswer(page, 'pick_and_read', { error: '读取失败: boom' });
  assert.equal(await run(page, 'openFile'), null);
  assert.equal(await toast(page), '打开失败: 读取失败: boom');
  await setAnswer(page, 'pick_and_read', null);
  assert.equal(await run(page, 'openFile'), null, 'a cancelled dialog does nothing');
  assert.equal((await names(page)).length, count);
  assert.deepEqual(errors, []);
  await context.close();
});

test('saving: no question while the file is unchanged; a change on disk asks, and each answer does its part', async () => {
  const { context, page, errors } = await hosted({ read_file_at: 'disk v1' });
  await run(page, 'openPath', '/d/a.md');
  // This host answers nothing to read_file_text, so the text comes through read_file_at.
  assert.deepEqual((await fileCalls(page)).slice(-5).map(([c]) => c),
    ['claim_file', 'read_file_text', 'file_mtime', 'read_file_at', 'register_file']);
  await typeAtEnd(page, ' one');
  await forgetCalls(page);
  await page.keyboard.press('Control+KeyS');
  await page.waitForFunction(() => !window.tova.tabs.activeTab().dirty);
  assert.deepEqual(await fileCalls(page), [
    ['file_mtime', { path: '/d/a.md' }], ['write_file_at', { path: '/d/a.md', content: 'disk v1 one' }], ['file_mtime', { path: '/d/a.md' }],
  ]);
  assert.equal(await toast(page), '已保存');
  assert.equal(await run(page, 'saveFile'), true, 'saving twice in a row never asks');
  assert.equal(await maskOpen(page), false);

  // Another program writes the file.
  await setAnswer(page, 'file_mtime', 200);
  await setAnswer(page, 'read_file_at', 'disk v2');
  await typeAtEnd(page, ' two');
  await forgetCalls(page);
  const cancelled = page.evaluate(() => window.tova.tabs.saveFile());
  await waitMask(page);
  assert.deepEqual(await page.evaluate(() => [document.getElementById('confirm-msg').textContent, document.activeElement.id]),
    ['文件已被外部程序修改，如何处理？', 'confirm-cancel']);
  await page.keyboard.press('Enter');
  assert.equal(await cancelled, false, 'Enter on the focused cancel writes nothing');
  assert.equal((await active(page)).dirty, true);

  const reloaded = page.evaluate(() => window.tova.tabs.saveFile());
  await waitMask(page);
  await page.click('#confirm-discard');
  assert.equal(await reloaded, false);
  assert.equal(await page.evaluate(() => window.tova.editor.value), 'disk v2');
  assert.deepEqual(await active(page), { name: 'a.md', path: '/d/a.md', dir: '/d', type: 'md', dirty: false, mtime: 200 });
  assert.equal(await toast(page), '已从磁盘重载');
  assert.equal(await page.$eval('#tabs .tab.active', (el) => !!el.querySelector('.tab-dirty')), false);
  await page.waitForFunction(() => document.getElementById('preview').textContent.includes('disk v2'));
  assert.ok(!(await fileCalls(page)).some(([c]) => c === 'write_file_at'), 'cancel and reload never write');

  // The reloaded time is the new baseline; then a further outside change is overwritten on request.
  await typeAtEnd(page, ' three');
  assert.equal(await run(page, 'saveFile'), true);
  await setAnswer(page, 'file_mtime', 300);
  await typeAtEnd(page, ' four');
  const overwritten = page.evaluate(() => window.tova.tabs.saveFile());
  await waitMask(page);
  await page.click('#confirm-save');
  assert.equal(await overwritten, true);
  assert.deepEqual((await fileCalls(page)).filter(([c]) => c === 'write_file_at').map(([, a]) => a.content),
    ['disk v2 three', 'disk v2 three four']);
  assert.equal((await active(page)).mtime, 300);

  await setAnswer(page, 'write_file_at', { error: '写入失败: disk full' });
  await typeAtEnd(page, ' five');
  assert.equal(await run(page, 'saveFile'), false);
  assert.equal(await toast(page), '保存失败: 写入失败: disk full');
  assert.equal((await active(page)).dirty, true);
  assert.deepEqual(errors, []);
  await context.close();
});

test('typing during a save and leaving the tab before it ends keeps the new text, still unsaved', async () => {
  const { context, page, errors } = await hosted({ read_file_at: 'base' });
  await run(page, 'openPath', '/d/a.md');
  await setAnswer(page, 'write_file_at', { hold: null });
  const saved = page.evaluate(() => window.tova.tabs.saveFile());
  await page.waitForFunction(() => window.__calls.some(([c]) => c === 'write_file_at'));
  await typeAtEnd(page, ' more');
  await page.evaluate(() => window.tova.tabs.newFile());
  await page.evaluate(() => window.__release('write_file_at'));
  assert.equal(await saved, true);
  const a = await page.evaluate(() => {
    const tab = window.tova.state.tabs.find((t) => t.path === '/d/a.md');
    return { content: tab.content, dirty: tab.dirty };
  });
  assert.deepEqual(a, { content: 'base more', dirty: true });
  assert.deepEqual(errors, []);
  await context.close();
});

test('save as: a Markdown tab takes the chosen file; an HTML tab proposes its name without extension', async () => {
  const { context, page, errors } = await hosted({ save_as: null });
  await page.evaluate(() => {
    const { tabs } = window.tova;
    tabs.switchTab(tabs.createTab({ name: '未命名.md', content: 'new text' }).id);
  });
  await typeAtEnd(page, '!');
  await forgetCalls(page);
  assert.equal(await run(page, 'saveFile'), false, 'a cancelled dialog saves nothing');
  assert.deepEqual(await fileCalls(page), [['save_as', { content: 'new text!', defaultName: '未命名.md' }]]);
  assert.equal((await active(page)).dirty, true);

  await setAnswer(page, 'save_as', '/d/sub/new.md');
  assert.equal(await run(page, 'saveFile'), true);
  assert.deepEqual(await active(page), { name: 'new.md', path: '/d/sub/new.md', dir: '/d/sub', type: 'md', dirty: false, mtime: 100 });
  assert.equal(await page.title(), 'new.md — Tova');
  assert.equal(await page.$eval('#tabs .tab.active', (el) => el.title), '/d/sub/new.md');
  assert.equal(await page.$eval('#s-path', (el) => el.textContent), '/d/sub/new.md');
  assert.ok((await fileCalls(page)).some(([c, a]) => c === 'register_file' && a.path === '/d/sub/new.md'));

  await page.evaluate(() => {
    const { tabs } = window.tova;
    tabs.switchTab(tabs.createTab({ name: 'page.htm', content: '<p>x</p>' }).id);
  });
  await setAnswer(page, 'pick_save_path', '/d/page.html');
  await forgetCalls(page);
  assert.equal(await run(page, 'saveFile'), true);
  assert.deepEqual((await fileCalls(page)).slice(0, 2), [
    ['pick_save_path', { defaultName: 'page', format: 'html' }],
    ['write_file_at', { path: '/d/page.html', content: '<p>x</p>' }],
  ]);
  assert.deepEqual(await active(page), { name: 'page.html', path: '/d/page.html', dir: '/d', type: 'html', dirty: false, mtime: 100 });
  assert.deepEqual(errors, []);
  await context.close();
});

test('"focus-file" only switches to an existing tab; closing releases the file or the draft images', async () => {
  const { context, page, errors } = await hosted({ read_file_at: 'text' });
  await run(page, 'openPath', '/d/a.md');
  await run(page, 'openPath', '/d/b.md');
  const before = await names(page);
  await forgetCalls(page);
  await page.evaluate(() => window.__emit('focus-file', '/d/a.md'));
  assert.equal((await active(page)).path, '/d/a.md');
  await page.evaluate(() => window.__emit('focus-file', '/d/missing.md'));
  await page.evaluate(() => window.__emit('focus-file', '/D/B.md'));
  assert.equal((await active(page)).path, '/d/a.md');
  assert.deepEqual(await names(page), before, 'no tab is ever created by the event');
  assert.deepEqual(await fileCalls(page), [], 'the event reads nothing');

  await page.evaluate(() => {
    const { tabs } = window.tova;
    const draft = tabs.createTab({ name: 'draft.md' });
    draft.imgDir = '/data/draft-images/main-7';
  });
  await page.evaluate(() => window.tova.tabs.renderTabs());
  await page.click('#tabs .tab:last-child .tab-close');
  await run(page, 'closeTab', (await page.evaluate(() => window.tova.state.tabs.find((t) => t.path === '/d/a.md').id)));
  await page.waitForFunction(() => window.__calls.filter(([c]) => c === 'unregister_file' || c === 'remove_dir').length === 2);
  assert.deepEqual((await fileCalls(page)).filter(([c]) => c !== 'file_mtime'), [
    ['remove_dir', { path: '/data/draft-images/main-7' }],
    ['unregister_file', { path: '/d/a.md' }],
  ]);
  assert.equal((await active(page)).path, '/d/b.md');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a document link in the preview opens its file in a tab; an unresolved one does nothing', async () => {
  const { context, page, errors } = await hosted({ read_file_at: '[next](other%20doc.md) [nowhere](gone.md) [top](#t)' });
  await run(page, 'openPath', '/d/start.md');
  await page.waitForSelector('#preview a');
  await setAnswer(page, 'read_file_at', '# Other');
  await setAnswer(page, 'resolve_doc_link', '/d/other doc.md');
  await forgetCalls(page);
  await page.click('#preview a >> nth=0');
  await page.waitForFunction(() => window.tova.tabs.activeTab().path === '/d/other doc.md');
  assert.deepEqual((await fileCalls(page))[0], ['resolve_doc_link', { baseDir: '/d', href: 'other%20doc.md' }]);
  assert.deepEqual(await names(page).then((n) => n.slice(-2)), ['start.md', 'other doc.md']);
  assert.equal(page.url().endsWith('index.html'), true, 'the page never navigates');

  await page.click('#tabs .tab:nth-last-child(2)');
  await page.waitForSelector('#preview a');
  await setAnswer(page, 'resolve_doc_link', null);
  await forgetCalls(page);
  await page.click('#preview a >> nth=1');
  await page.click('#preview a >> nth=2');
  await page.waitForTimeout(100);
  assert.deepEqual(await fileCalls(page), [['resolve_doc_link', { baseDir: '/d', href: 'gone.md' }]], 'fragments are left alone');
  assert.equal((await active(page)).path, '/d/start.md');
  assert.equal(page.url().split('#')[0].endsWith('index.html'), true);
  assert.deepEqual(errors, []);
  await context.close();
});

test('closing the window walks the unsaved tabs: cancel keeps everything, discarding all closes', async () => {
  const { context, page, errors } = await hosted({ read_file_at: 'x' });
  await run(page, 'openPath', '/d/a.md');
  await run(page, 'openPath', '/d/b.md');
  await run(page, 'openPath', '/d/c.md');
  for (const n of [1, 3]) {
    await page.click(`#tabs .tab:nth-child(${n + 1})`);
    await typeAtEnd(page, ' edited');
  }
  await page.click('#tabs .tab:nth-child(3)');
  await forgetCalls(page);

  // Nothing else is asked once one answer is cancel.
  await page.evaluate(() => { window.__closing = window.__requestClose(); });
  await waitMask(page);
  assert.equal((await active(page)).path, '/d/a.md', 'the first unsaved tab is shown with its question');
  assert.equal(await page.evaluate(() => window.__requestClose()), true, 'a second request while asking keeps the window');
  assert.equal(await maskOpen(page), true, 'and leaves the question open');
  await page.click('#confirm-cancel');
  assert.equal(await page.evaluate(() => window.__closing), true, 'the request was cancelled');
  assert.deepEqual(await page.evaluate(() => window.__windowOps), []);
  assert.deepEqual((await fileCalls(page)).filter(([c]) => c === 'set_ai_panels_on_top'),
    [['set_ai_panels_on_top', { onTop: false }], ['set_ai_panels_on_top', { onTop: true }]]);

  await forgetCalls(page);
  await page.evaluate(() => { window.__closing = window.__requestClose(); });
  await waitMask(page);
  assert.equal((await active(page)).path, '/d/a.md');
  await page.click('#confirm-discard');
  await page.waitForFunction(() => window.tova.tabs.activeTab().path === '/d/c.md' && !document.getElementById('confirm-mask').hidden);
  await page.click('#confirm-discard');
  await page.evaluate(() => window.__closing);
  assert.deepEqual(await page.evaluate(() => window.__windowOps), ['close']);
  assert.ok(!(await fileCalls(page)).some(([c]) => c === 'write_file_at'), 'discard writes no file');
  assert.deepEqual((await fileCalls(page)).filter(([c]) => c === 'set_ai_panels_on_top').map(([, a]) => a.onTop), [false, true]);

  // Confirmed once: a further request is let through without a question.
  assert.equal(await page.evaluate(() => window.__requestClose()), false);
  assert.equal(await maskOpen(page), false);
  assert.deepEqual(errors, []);
  await context.close();
});

test('closing the window stops when saving an unsaved tab fails', async () => {
  const { context, page, errors } = await hosted({ read_file_at: 'x', write_file_at: { error: '写入失败: locked' } });
  await run(page, 'openPath', '/d/a.md');
  await typeAtEnd(page, ' edited');
  await page.evaluate(() => { window.__closing = window.__requestClose(); });
  await waitMask(page);
  await page.click('#confirm-save');
  assert.equal(await page.evaluate(() => window.__closing), true);
  assert.deepEqual(await page.evaluate(() => window.__windowOps), []);
  assert.equal(await toast(page), '保存失败: 写入失败: locked');
  assert.equal((await active(page)).dirty, true);
  // A clean window closes without any question.
  await setAnswer(page, 'write_file_at', null);
  assert.equal(await run(page, 'saveFile'), true);
  assert.equal(await page.evaluate(() => window.__requestClose()), false);
  assert.deepEqual(errors, []);
  await context.close();
});
