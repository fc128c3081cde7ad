// Find and replace, example documents, pasted images and dropped files in the real
// application: native menu items through the shell's test hook, drops through the
// shell's drag handlers, images written by the host under its draft folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { invoke, useSharedApp, waitBooted, waitFor } from './harness.mjs';

const PNG_B64 = 'iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAADUlEQVR4nGP4zwAE/wEHAAH/4iOeWQAAAABJRU5ErkJggg==';

const shared = useSharedApp((sb) => {
  writeFileSync(join(sb.dir, 'a.md'), 'one two one\n');
  writeFileSync(join(sb.dir, 'b.md'), '# B\n');
  return { args: [join(sb.dir, 'a.md'), join(sb.dir, 'b.md')], env: { TOVA_TEST_HOOKS: '1' } };
});

const poll = (page, fn, what, arg) => waitFor(() => page.evaluate(fn, arg), { what });
const menu = async (page, item) => assert.deepEqual(await invoke(page, 'shell:test-menu-trigger', { item }), { ok: true, value: true });
const activeTab = (page) => page.evaluate(() => {
  const { id, name, path, dir, sample } = window.tova.tabs.activeTab();
  return { id, name, path, dir, sample };
});

test('find and replace from the native menu and the keys', async () => {
  const page = shared.main;
  await poll(page, () => window.tova.tabs.activeTab()?.name === 'a.md', 'a.md in the main window');
  await menu(page, 'find');
  await poll(page, () => !document.getElementById('search-bar').hidden && document.activeElement?.id === 'search-input', 'the search bar');
  assert.equal(await page.evaluate(() => document.getElementById('replace-row').hidden), true);
  // The query in one input event: typing searches 80 ms after a keystroke from the end of
  // the selection, so keys that a loaded machine delivers further apart step on to the
  // second match.
  await page.keyboard.insertText('one');
  await poll(page, () => document.getElementById('search-count').textContent === '1/2', 'two matches');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => document.getElementById('search-count').textContent), '2/2');
  assert.deepEqual(await page.evaluate(() => [window.tova.editor.selectionStart, window.tova.editor.selectionEnd]), [8, 11]);
  assert.equal(await page.evaluate(() => document.querySelectorAll('.cm-editor .search-mark').length), 2);

  await page.keyboard.press('Escape');
  await poll(page, () => document.getElementById('search-bar').hidden, 'the bar to close');
  await page.keyboard.press('Control+KeyH');
  await poll(page, () => !document.getElementById('replace-row').hidden, 'the replace row');
  await menu(page, 'replace');
  await page.evaluate(() => { document.getElementById('replace-input').value = 'one one'; });
  await page.evaluate(() => document.getElementById('replace-all-btn').click());
  assert.equal(await page.evaluate(() => window.tova.editor.value), 'one one two one one\n');
  assert.equal(await page.evaluate(() => document.getElementById('search-count').textContent), '0/0');
  await page.evaluate(() => window.tova.editor.undo());
  assert.equal(await page.evaluate(() => window.tova.editor.value), 'one two one\n');
  await page.keyboard.press('Escape');
});

test('example documents from the native menu; the wiki example opens the host\'s vault', async () => {
  const page = shared.main;
  await menu(page, 'cite-example');
  await poll(page, () => window.tova.tabs.activeTab()?.name === 'cite-example.md', 'the citation example');
  assert.deepEqual((await activeTab(page)).sample, { kind: 'cite', ver: 2 });
  await menu(page, 'tova-example');
  await poll(page, () => window.tova.tabs.activeTab()?.name === 'Tova-example.md', 'the welcome document');
  const iconDir = await page.evaluate(() => window.tova.state.appIconPath.replace(/\/[^/]*$/, ''));
  assert.equal((await activeTab(page)).dir, iconDir);
  await poll(page, () => document.querySelector('#preview img[alt="Tova"]')?.naturalWidth > 0, 'the welcome picture beside the icon');

  await menu(page, 'wiki-example');
  await poll(page, () => /\/wiki-example\.md$/.test(window.tova.tabs.activeTab()?.path || ''), 'the vault\'s entry document');
  const tab = await activeTab(page);
  assert.ok(existsSync(tab.path), 'the host wrote the vault');
  assert.equal(await page.evaluate(() => document.getElementById('sb-title').title), tab.dir, 'the vault is open as the workspace');
});

test('an image pasted into an unsaved tab of a file window lands under the draft folder by window and tab', async () => {
  const page = await shared.app.pageFor('file-1');
  await waitBooted(page);
  // Native menu items go to the last focused window, which is the main window here.
  await page.evaluate(() => window.tova.handleMenu('new'));
  await poll(page, () => window.tova.tabs.activeTab()?.path === '', 'an unsaved tab');
  const { id } = await activeTab(page);
  await page.evaluate((b64) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const dt = new DataTransfer();
    dt.items.add(new File([bytes], 'screen shot.png', { type: 'image/png' }));
    document.querySelector('.cm-content').dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
  }, PNG_B64);
  const text = await poll(page, () => (window.tova.editor.value.startsWith('![') ? window.tova.editor.value : null), 'the reference');
  const base = (await invoke(page, 'draft_images_base', {})).value;
  const m = /^!\[screen_shot\]\((.+)\)\n\n$/.exec(text);
  assert.ok(m, text);
  const dir = `${base}/file-1/${id}`;
  assert.ok(m[1].startsWith(`${dir}/screen_shot-`), `${m[1]} lies under ${dir}`);
  assert.equal(readFileSync(m[1]).toString('base64'), PNG_B64, 'the file holds the pasted bytes');
  await poll(page, () => document.querySelector('#preview img[alt="screen_shot"]')?.naturalWidth === 2, 'the preview shows the written file');
});

test('drops: a folder goes to the workspace; three documents open and the image goes into the last', async () => {
  const page = shared.main;
  const vault = join(shared.sandbox.dir, 'vault');
  const docs = join(shared.sandbox.dir, 'docs');
  mkdirSync(vault);
  mkdirSync(join(docs, 'pics'), { recursive: true });
  const names = ['c.md', 'd.md', 'e.md'];
  for (const n of names) writeFileSync(join(docs, n), `# ${n}\n`);
  writeFileSync(join(docs, 'pics', 'p.png'), Buffer.from(PNG_B64, 'base64'));

  assert.deepEqual(await invoke(page, 'shell:test-drop', { paths: [vault] }), { ok: true, value: true });
  await poll(page, (v) => document.getElementById('sb-title').title === v, 'the folder open as the workspace', vault);

  const before = await page.evaluate(() => window.tova.state.tabs.length);
  const paths = [...names.map((n) => join(docs, n)), join(docs, 'pics', 'p.png')];
  assert.deepEqual(await invoke(page, 'shell:test-drop', { paths }), { ok: true, value: true });
  await poll(page, () => window.tova.editor.value.startsWith('![p]'), 'the image reference');
  const opened = await page.evaluate((n) => window.tova.state.tabs.slice(n).map((t) => t.path), before);
  assert.deepEqual(opened, names.map((n) => join(docs, n)));
  assert.equal((await activeTab(page)).path, join(docs, 'e.md'));
  assert.equal(await page.evaluate(() => window.tova.editor.value), '![p](pics/p.png)\n\n# e.md\n');
  await poll(page, () => document.querySelector('#preview img[alt="p"]')?.naturalWidth === 2, 'the dropped picture in the preview');
});
