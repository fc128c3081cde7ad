// The workspace and wikilinks in the real application: the host's example vault from the
// native menu, its tree and backlinks, following links, and a folder picked in the dialog
// whose index follows a save.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { appendFileSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { invoke, useSharedApp, waitFor } from './harness.mjs';

let answers;
const shared = useSharedApp((sb) => {
  answers = join(sb.dir, 'dialog-answers.txt');
  writeFileSync(answers, '');
  return { env: { TOVA_TEST_HOOKS: '1', TOVA_TEST_DIALOG_ANSWERS: answers } };
});

const poll = (page, fn, what, arg) => waitFor(() => page.evaluate(fn, arg), { what });
const menu = async (page, item) => assert.deepEqual(await invoke(page, 'shell:test-menu-trigger', { item }), { ok: true, value: true });
const activePath = (page) => page.evaluate(() => window.tova.tabs.activeTab()?.path || '');
const treeNames = (page) => page.$$eval('#sb-tree .sb-item', (els) => els.map((el) => el.querySelector('.sb-name').textContent));

/** A real mouse click in the middle of the first element matching selector, scrolled into view. */
async function clickOn(page, selector) {
  const box = await poll(page, (sel) => {
    const el = document.querySelector(sel);
    if (!el) return null;
    el.scrollIntoView({ block: 'center' });
    const r = el.getBoundingClientRect();
    return r.width > 0 ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;
  }, selector, selector);
  await page.mouse.click(box.x, box.y);
}

test('the wiki example opens as a vault: tree, backlinks, heading and page links', async () => {
  const page = shared.main;
  await menu(page, 'wiki-example');
  await poll(page, () => /\/wiki-example\.md$/.test(window.tova.tabs.activeTab()?.path || ''), 'the entry document');
  const entry = await activePath(page);
  const root = entry.slice(0, -'/wiki-example.md'.length);
  assert.deepEqual(await page.$eval('#sb-title', (el) => [el.textContent, el.title, document.getElementById('sidebar').hidden]),
    [`📁 ${root.split('/').pop()}`, root, false]);
  await poll(page, () => document.querySelectorAll('#sb-tree .sb-item').length === 4, 'the vault\'s first level');
  assert.deepEqual(await treeNames(page), ['概念', '笔记', 'wiki-example.md', '术语表.md'], 'folders first, each group by name');
  assert.equal(await page.$eval('#sb-tree .sb-item.active', (el) => el.dataset.path), entry);

  // The concept page, one level down; its backlinks are the two files that link to it.
  await clickOn(page, '#sb-tree .sb-item:nth-child(1)');
  await poll(page, () => document.querySelectorAll('#sb-tree .sb-item').length === 5, 'the folder\'s children');
  const concept = `${root}/概念/注意力机制.md`;
  await clickOn(page, '#sb-tree .sb-item[data-path$="注意力机制.md"]');
  await poll(page, () => window.tova.tabs.activeTab()?.path.endsWith('注意力机制.md'), 'the concept page');
  assert.equal(await activePath(page), concept);
  assert.equal(await page.$eval('#sb-tree .sb-item.active', (el) => el.dataset.path), concept, 'the mark moved to the new document');
  await clickOn(page, '#sb-tab-links');
  await poll(page, () => document.querySelectorAll('#sb-links .sb-bl-item').length === 2, 'two backlinks');
  const links = await page.$$eval('#sb-links .sb-bl-item', (els) => els.map((el) => [el.querySelector('.sb-bl-src').textContent, el.querySelector('.sb-bl-ctx').textContent, el.title]));
  assert.deepEqual(links.sort(), [
    ['wiki-example.md', '[[注意力机制]]', `${root}/wiki-example.md`],
    ['术语表.md', '[[注意力机制]]', `${root}/术语表.md`],
  ]);

  // Back in the entry document: a heading link moves the editor, a page link opens the glossary.
  await clickOn(page, '#sb-links .sb-bl-item[title$="/wiki-example.md"]');
  await poll(page, (p) => window.tova.tabs.activeTab()?.path === p, 'the entry document again', entry);
  await poll(page, () => document.querySelector('#preview a.wiki-page[data-wiki-p]'), 'page links resolved by the index');
  await clickOn(page, '#preview a.wiki-link[data-wiki-h]');
  const heading = await page.evaluate(() => window.tova.editor.value.indexOf('## 核心概念'));
  assert.ok(heading > 0);
  assert.equal(await page.evaluate(() => window.tova.editor.selectionStart), heading);
  const glossaryLink = `#preview a.wiki-page[data-wiki-p="${encodeURIComponent('术语表')}"]`;
  assert.equal(await page.$eval(glossaryLink, (el) => el.textContent), '术语表');
  const tabsBefore = await page.evaluate(() => window.tova.state.tabs.length);
  await clickOn(page, glossaryLink);
  await poll(page, () => window.tova.tabs.activeTab()?.path.endsWith('/术语表.md'), 'the glossary in a tab');
  assert.equal(await activePath(page), `${root}/术语表.md`);
  assert.equal(await page.evaluate(() => window.tova.state.tabs.length), tabsBefore + 1);
  await poll(page, () => document.querySelector('#preview h1')?.textContent === '术语表', 'the glossary in the preview');
});

test('a folder from the dialog: pending links resolve after a save; hide, show and close from the menu', async () => {
  const page = shared.main;
  const vault = join(shared.sandbox.dir, 'notes');
  mkdirSync(join(vault, 'sub'), { recursive: true });
  writeFileSync(join(vault, 'start.md'), '# Start\n\n[[later]]\n');
  writeFileSync(join(vault, 'sub', 'other.md'), '# Other\n');
  appendFileSync(answers, `${JSON.stringify(vault)}\n`);
  await menu(page, 'open-folder');
  await poll(page, (v) => document.getElementById('sb-title').title === v, 'the picked folder', vault);
  await poll(page, () => document.querySelectorAll('#sb-tree .sb-item').length === 2, 'its tree');
  assert.deepEqual(await treeNames(page), ['sub', 'start.md']);
  // The backlinks tab is still the one shown.
  assert.equal(await page.$eval('#sb-tree', (el) => el.hidden), true);
  await clickOn(page, '#sb-tab-tree');
  await clickOn(page, '#sb-tree .sb-item[data-path$="start.md"]');
  await poll(page, () => document.querySelector('#preview .wiki-pending')?.textContent === 'later', 'a page the vault lacks is pending');

  // The page appears on disk; the next save reads the vault again.
  writeFileSync(join(vault, 'sub', 'later.md'), '# Later\n');
  await page.evaluate(() => window.tova.editor.focus());
  await page.keyboard.press('End');
  await page.keyboard.type(' ');
  await page.keyboard.press('Control+KeyS');
  await poll(page, () => document.querySelector('#preview a.wiki-page')?.textContent === 'later', 'the link after the save');

  await menu(page, 'toggle-sidebar');
  await poll(page, () => document.getElementById('sidebar').hidden, 'the sidebar hidden');
  assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('md-ws'))), { root: vault, show: false });
  await menu(page, 'toggle-sidebar');
  await poll(page, () => !document.getElementById('sidebar').hidden, 'the sidebar shown again');
  await menu(page, 'close-workspace');
  await poll(page, () => document.getElementById('sidebar').hidden && document.querySelector('#preview .wiki-pending'), 'closed: links pending again');
  assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('md-ws'))), { root: '', show: true });
});

test('markup in a wikilink\'s shown text stays text, in text and inside attribute values', async () => {
  const page = shared.main;
  await page.evaluate(() => window.tova.handleMenu('new'));
  await page.evaluate(() => {
    window.tova.editor.value = '<p title="[[x|<img src=x onerror=window.__pwned=1>]]">w</p>\n\n[[y|<img src=x onerror=window.__pwned=2>]] [[#h|<b>bold</b>]]\n';
  });
  await poll(page, () => document.querySelector('#preview .wiki-link'), 'the rendered links');
  assert.deepEqual(await page.evaluate(() => [
    document.querySelector('#preview p[title]').title,
    document.querySelector('#preview .wiki-pending').textContent,
    document.querySelector('#preview .wiki-link').textContent,
    document.querySelectorAll('#preview img, #preview b').length,
    window.__pwned,
  ]), ['<img src=x onerror=window.__pwned=1>', '<img src=x onerror=window.__pwned=2>', '<b>bold</b>', 0, undefined]);
});
