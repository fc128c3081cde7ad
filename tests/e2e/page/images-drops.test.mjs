// Images pasted into documents, dropped files and folders, and the example documents,
// in the standalone page with a fake desktop host.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, calls } from '../../helpers/page.mjs';
import { getSampleDoc } from '../../../src/app/examples/templates.js';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// One red pixel.
const PNG_B64 = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';
const HOST = { app_icon_path: '/opt/tova/tova_icon.png', claim_file: false, file_mtime: 1, draft_images_base: '/data/drafts' };

function hosted(answers = {}, label = 'main') {
  return openPage(browser, { bridge: { label, answers: { ...HOST, ...answers } } });
}

/** Pastes image files (name, type) into the editor as the clipboard would. */
function pasteImages(page, files) {
  return page.evaluate(([b64, list]) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const dt = new DataTransfer();
    for (const [name, type] of list) dt.items.add(new File([bytes], name, { type }));
    document.querySelector('.cm-content').dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
  }, [PNG_B64, files]);
}

const value = (page) => page.evaluate(() => window.tova.editor.value);
const toastText = (page) => page.evaluate(() => document.getElementById('toast').textContent);
const writes = async (page) => (await calls(page)).filter(([cmd]) => cmd === 'write_bytes_at').map(([, a]) => a);
const activeTab = (page) => page.evaluate(() => {
  const { name, path, dir, type, sample, imgDir, imgSub, id } = window.tova.tabs.activeTab();
  return { name, path, dir, type, sample, imgDir, imgSub, id };
});
const waitToast = (page, re) => page.waitForFunction((src) => new RegExp(src).test(document.getElementById('toast').textContent), re.source);

test('pasted images go to the tab\'s folder and are referenced by path; HTML and failed writes embed them', async () => {
  const { context, page, errors } = await hosted({}, 'file-3');
  await page.evaluate(() => window.tova.handleMenu('new'));
  const tab = await activeTab(page);
  await pasteImages(page, [['shot one.png', 'image/png'], ['clip', 'image/jpeg']]);
  await waitToast(page, /2\/2/);
  assert.equal(await toastText(page), '插入 2/2 张图片');
  const dir = `/data/drafts/file-3/${tab.id}`;
  const written = await writes(page);
  assert.equal(written.length, 2);
  assert.match(written[0].path, new RegExp(`^${dir}/shot_one-\\d+-[0-9a-z]{4}\\.png$`));
  assert.match(written[1].path, new RegExp(`^${dir}/clip-\\d+-[0-9a-z]{4}\\.jpg$`));
  assert.ok(written.every((w) => w.data === PNG_B64), 'the files carry the image bytes');
  const names = written.map((w) => w.path.slice(dir.length + 1));
  assert.equal(await value(page), `![shot_one](${dir}/${names[0]})\n\n![clip](${dir}/${names[1]})\n\n`);
  assert.deepEqual(await page.evaluate(() => [window.tova.editor.selectionStart, window.tova.tabs.activeTab().dirty]),
    [(await value(page)).length, true], 'the caret follows the inserted text and the tab is dirty');
  assert.equal((await calls(page)).filter(([cmd]) => cmd === 'draft_images_base').length, 1);

  // A saved document: the folder beside it, referenced relatively.
  await page.evaluate(() => {
    const tab = window.tova.tabs.createTab({ name: 'Plan.md', path: '/home/u/notes/Plan.md', dir: '/home/u/notes' });
    window.tova.tabs.switchTab(tab.id);
  });
  await pasteImages(page, [['p.png', 'image/png']]);
  await waitToast(page, /1\/1/);
  const [saved] = (await writes(page)).slice(2);
  assert.match(saved.path, /^\/home\/u\/notes\/Plan_images\/p-\d+-[0-9a-z]{4}\.png$/);
  assert.equal(await value(page), `![p](Plan_images/${saved.path.split('/').pop()})\n\n`);

  // An HTML document stays self-contained; a failed write falls back to a data URL.
  await page.evaluate(() => {
    const tab = window.tova.tabs.createTab({ name: 'page.html' });
    window.tova.tabs.switchTab(tab.id);
  });
  await pasteImages(page, [['p.png', 'image/png']]);
  await page.waitForFunction(() => window.tova.editor.value.length > 0);
  assert.equal(await value(page), `![p](data:image/png;base64,${PNG_B64})\n\n`);
  await page.evaluate(() => { window.__answers.write_bytes_at = { error: '写入失败: disk full' }; window.tova.handleMenu('new'); });
  await pasteImages(page, [['a.png', 'image/png'], ['b.png', 'image/png']]);
  await page.waitForFunction(() => window.tova.editor.value.split('data:image/png').length === 3);
  assert.equal(await toastText(page), '插入 2 张图片', 'nothing went to the folder: the count is the total');
  assert.equal((await writes(page)).length, 5, 'the failed writes were tried');
  assert.deepEqual(errors, []);
  await context.close();
});

test('drops: a folder becomes the workspace; documents open in order; images are referenced in the last', async () => {
  const { context, page, errors } = await hosted({
    path_exists: true,
    read_file_at: '# doc',
  });
  await page.evaluate(() => window.__emit('file-drop', [
    '/home/u/vault/',
    '/home/u/notes/a.md', '/home/u/notes/b.markdown', '/home/u/pics/shot.PNG', '/home/u/notes/sub/c.md', '/home/u/x.zip',
  ]));
  await waitToast(page, /插入 1 张图片/);
  assert.deepEqual(await page.$eval('#sb-title', (el) => [el.textContent, el.title, document.getElementById('sidebar').hidden]),
    ['📁 vault', '/home/u/vault', false], 'the folder is open as the workspace');
  const tabs = await page.evaluate(() => window.tova.state.tabs.map((t) => t.path).filter(Boolean));
  assert.deepEqual(tabs, ['/home/u/notes/a.md', '/home/u/notes/b.markdown', '/home/u/notes/sub/c.md']);
  const tab = await activeTab(page);
  assert.equal(tab.path, '/home/u/notes/sub/c.md');
  assert.equal(await value(page), '![shot](../../pics/shot.PNG)\n\n# doc', 'the reference is relative to the document');
  assert.equal((await calls(page)).filter(([cmd]) => cmd === 'path_exists').length, 1);

  // A path without extension that does not exist is opened as a document.
  await page.evaluate(() => { window.__answers.path_exists = false; });
  await page.evaluate(() => window.__emit('file-drop', ['/home/u/README']));
  await page.waitForFunction(() => window.tova.tabs.activeTab().path === '/home/u/README');
  assert.deepEqual(errors, []);
  await context.close();
});

test('examples open as sample tabs; the wiki example through the host opens its vault', async () => {
  const standalone = await openPage(browser);
  const { page } = standalone;
  const opened = [];
  for (const id of ['cite-example', 'mermaid-example', 'tova-example', 'wiki-example']) {
    await page.evaluate((m) => window.tova.handleMenu(m), id);
    const tab = await activeTab(page);
    opened.push([tab.name, tab.type, tab.sample, await toastText(page)]);
  }
  const sample = (kind) => ({ kind, ver: 2 });
  assert.deepEqual(opened, [
    ['cite-example.md', 'md', sample('cite'), '已打开 cite-example.md'],
    ['mermaid-example.md', 'md', sample('mermaid'), '已打开 mermaid-example.md'],
    ['Tova-example.md', 'md', sample('tova'), '已打开 Tova-example.md'],
    ['wiki-example.md', 'md', sample('wiki'), '已打开 wiki-example.md'],
  ]);
  assert.match(await value(page), /^# 双链示例/);
  await page.evaluate(() => { window.tova.setLang('en'); window.tova.handleMenu('tova-example'); });
  assert.match(await value(page), /^# Welcome to Tova/);
  assert.ok((await value(page)).includes('![Tova](tova_icon.png)'));
  // Japanese examples are loaded at first use; the wiki example has no Japanese words.
  await page.evaluate(() => { window.tova.setLang('ja'); window.tova.handleMenu('wiki-example'); });
  await page.waitForFunction(() => window.tova.tabs.activeTab().name === 'wiki-example.md' && window.tova.editor.value !== '')
    .catch(() => assert.fail('the Japanese wiki example opens'));
  assert.match(await value(page), /^# 双链示例/, 'a language without the template falls back to Chinese');
  await page.evaluate(() => window.tova.handleMenu('cite-example'));
  await page.waitForFunction(() => window.tova.editor.value.startsWith('# ') && window.tova.tabs.activeTab().name === 'cite-example.md')
    .catch(() => assert.fail('the Japanese citation example opens'));
  assert.equal(await value(page), getSampleDoc('cite', 'ja'), 'the Japanese citation example is loaded at first use');
  assert.deepEqual(standalone.errors, []);
  await standalone.context.close();

  const { context, page: hostPage, errors } = await hosted({ create_wiki_example: '/tmp/tova/wiki-example', read_file_at: '# entry' });
  await hostPage.evaluate(() => window.tova.handleMenu('tova-example'));
  assert.equal((await activeTab(hostPage)).dir, '/opt/tova', 'the welcome picture resolves beside the icon');
  await hostPage.evaluate(() => window.tova.handleMenu('wiki-example'));
  await hostPage.waitForFunction(() => window.tova.tabs.activeTab().path === '/tmp/tova/wiki-example/wiki-example.md');
  assert.equal(await hostPage.$eval('#sb-title', (el) => el.title), '/tmp/tova/wiki-example', 'the vault is opened as the workspace');
  await hostPage.evaluate(() => { window.__answers.create_wiki_example = { error: '创建示例目录失败: denied' }; window.tova.handleMenu('wiki-example'); });
  await waitToast(hostPage, /denied/);
  assert.equal(await toastText(hostPage), '打开失败: 创建示例目录失败: denied');
  assert.deepEqual(errors, []);
  await context.close();
});

test('standalone drops: the first document opens, else the images are inserted inline', async () => {
  const { context, page, errors } = await openPage(browser);
  const drop = (files) => page.evaluate(([b64, list]) => {
    const dt = new DataTransfer();
    for (const [name, type, text] of list) dt.items.add(new File([text ?? Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], name, { type }));
    document.getElementById('preview').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  }, [PNG_B64, files]);
  await drop([['a.png', 'image/png'], ['notes.md', 'text/markdown', '# Notes'], ['b.md', 'text/markdown', '# B']]);
  await page.waitForFunction(() => window.tova.tabs.activeTab()?.name === 'notes.md');
  assert.equal(await value(page), '# Notes');
  await drop([['a.png', 'image/png']]);
  await page.waitForFunction(() => window.tova.editor.value.startsWith('![a](data:image/png;base64,'));

  // The image command: the page's chooser for images; without the host the image is embedded.
  await page.evaluate(() => window.tova.editor.setSelectionRange(0));
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.evaluate(() => window.tova.handleMenu('image'))]);
  assert.equal(await chooser.element().getAttribute('accept'), 'image/*');
  await chooser.setFiles([{ name: 'chosen.gif', mimeType: 'image/gif', buffer: Buffer.from('GIF89a') }]);
  await page.waitForFunction(() => window.tova.editor.value.startsWith('![chosen](data:image/gif;base64,R0lGODlh)\n\n![a]('));
  assert.equal(await toastText(page), '插入 1 张图片');
  assert.deepEqual(errors, []);
  await context.close();
});
