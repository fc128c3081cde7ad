// Wikilinks in the preview and the workspace sidebar, in the standalone page and with a
// fake desktop host that serves a small vault.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, calls } from '../../helpers/page.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const HOST = { app_icon_path: '/data/tova_icon.png', claim_file: false, file_mtime: 100 };

// The vault /v: a/page.md, b/page.md, x.md and y.md; y.md and a/page.md link to x.
const VAULT = {
  dirs: {
    '/v': [['a', true], ['b', true], ['x.md', false], ['y.md', false]],
    '/v/a': [['page.md', false]],
    '/v/b': [['page.md', false]],
  },
  texts: {
    '/v/x.md': '# X\n\n[[page]] and [[b/page]] and [[Y|why]] and [[#Later|down]]\n\n' + 'filler\n\n'.repeat(80) + '## Later part\n\nend\n',
    '/v/y.md': '# Y\n\nsee [[x]]\n',
    '/v/a/page.md': '# Page A\n\nback to [[x|home]]\n',
    '/v/b/page.md': '# Page B\n',
  },
  index: {
    files: ['a/page.md', 'b/page.md', 'x.md', 'y.md'].map((path) => ({ path, mtime: 1 })),
    links: [
      { src: 'a/page.md', target: 'x', alias: 'home' },
      { src: 'x.md', target: 'page', alias: null },
      { src: 'x.md', target: 'b/page', alias: null },
      { src: 'x.md', target: 'Y', alias: 'why' },
      { src: 'y.md', target: 'x', alias: null },
    ],
  },
};

// The fake host answers one value per command; these answers depend on the call's
// arguments, read from the call just recorded. Index requests wait in window.__scans
// until the test answers them, one by one and in any order.
function serveVault(vault) {
  const last = () => window.__calls[window.__calls.length - 1][1];
  window.__scans = [];
  Object.defineProperty(window.__answers, 'list_dir', {
    get: () => {
      const list = vault.dirs[last().dir];
      return list ? list.map(([name, isDir]) => ({ name, path: `${last().dir}/${name}`, isDir })) : { error: 'not a folder' };
    },
  });
  Object.defineProperty(window.__answers, 'read_file_at', {
    get: () => (last().path in vault.texts ? vault.texts[last().path] : { error: 'no such file' }),
  });
  Object.defineProperty(window.__answers, 'scan_wiki_index', {
    get: () => ({ value: new Promise((resolve) => window.__scans.push(resolve)) }),
  });
  window.__answerScans = (index, which = 'all') => {
    const list = which === 'all' ? window.__scans.splice(0) : window.__scans.splice(which, 1);
    list.forEach((resolve) => resolve(index));
  };
}

async function hosted({ answers = {}, storage } = {}) {
  const opened = await openPage(browser, {
    storage,
    bridge: { label: 'main', answers: { ...HOST, path_exists: true, pick_folder: '/v/', ...answers } },
    initScripts: [[serveVault, VAULT]],
  });
  return opened;
}

const toast = (page) => page.evaluate(() => document.getElementById('toast').textContent);
const stored = (page) => page.evaluate(() => localStorage.getItem('md-ws'));
const treeRows = (page) => page.$$eval('#sb-tree .sb-item', (els) => els.map((el) => [
  el.querySelector('.sb-caret').textContent + el.querySelector('.sb-icon').textContent + el.querySelector('.sb-name').textContent,
  el.style.paddingInlineStart, el.dataset.depth || '', el.dataset.dir || '', el.classList.contains('active'),
]));
const backlinks = (page) => page.$$eval('#sb-links .sb-bl-item', (els) => els.map((el) => [
  el.querySelector('.sb-bl-src').textContent, el.querySelector('.sb-bl-ctx').textContent, el.title,
]));
const paneNote = (page, id) => page.$eval(`#${id}`, (el) => el.textContent);
const calledWith = async (page, cmd) => (await calls(page)).filter(([c]) => c === cmd).map(([, a]) => a);

test('wikilinks in the preview: markup, what stays as written, heading jumps, no workspace', async () => {
  const { context, page, errors } = await openPage(browser);
  const text = [
    '# Guide', '',
    'Go [[#Guide|see here]], [[#guide]], [[#Intro]] and [[#Nowhere]]; [[Some Page|shown]] [[Other]].', '',
    '![[image.png]] \\[[x]] [[[y]]] [[z]](https://example.com/) [[]] [[#]] `[[code]]`', '',
    '[[a|<img src=x onerror="window.__pwned=1">]] <span title="[[Tip]]">hover</span>', '',
    '```', '[[fenced]]', '```', '',
    'text\n\n'.repeat(60), '## Introduction', '', 'the end\n\n'.repeat(60),
  ].join('\n');
  await page.evaluate((t) => { window.tova.tabs.createTab({ name: 'w.md', content: t }); window.tova.tabs.switchTab(window.tova.state.tabs.at(-1).id); }, text);
  await page.waitForFunction(() => document.querySelectorAll('#preview .wiki-link').length === 4);
  const links = await page.$$eval('#preview .wiki-link, #preview .wiki-pending', (els) => els.map((el) => [
    el.nodeName, el.className, el.getAttribute('data-wiki-h') ?? el.getAttribute('data-wiki-p') ?? el.title, el.hasAttribute('href'), el.textContent,
  ]));
  const pending = '跨文件链接将在工作区模式中支持';
  assert.deepEqual(links, [
    ['A', 'wiki-link', 'Guide', false, 'see here'],
    ['A', 'wiki-link', 'guide', false, 'guide'],
    ['A', 'wiki-link', 'Intro', false, 'Intro'],
    ['A', 'wiki-link', 'Nowhere', false, 'Nowhere'],
    ['SPAN', 'wiki-pending', pending, false, 'shown'],
    ['SPAN', 'wiki-pending', pending, false, 'Other'],
    ['SPAN', 'wiki-pending', pending, false, '<img src=x onerror="window.__pwned=1">'],
  ]);
  const body = await page.$eval('#preview', (el) => el.textContent);
  for (const kept of ['![[image.png]]', '[[x]]', '[[[y]]]', '[[]]', '[[#]]', '[[code]]', '[[fenced]]']) assert.ok(body.includes(kept), kept);
  assert.equal(await page.$eval('#preview a[href="https://example.com/"]', (el) => el.textContent), '[z]', 'brackets before a parenthesis make a Markdown link');
  assert.equal(await page.$eval('#preview span[title]:not(.wiki-pending)', (el) => el.title), 'Tip', 'a token inside an attribute comes back as text');
  assert.ok(!body.includes('\u200B'), 'no token is left');

  // Heading links: exact, then case ignored, then a part of the heading.
  const click = (i) => page.evaluate((n) => document.querySelectorAll('#preview .wiki-link')[n].click(), i);
  const caret = () => page.evaluate(() => window.tova.editor.selectionStart);
  const introduction = text.indexOf('## Introduction');
  // The caret and the heading's flash are read in the click's own step: the flash is brief.
  const [at, flash] = await page.evaluate(() => {
    document.querySelectorAll('#preview .wiki-link')[2].click();
    return [window.tova.editor.selectionStart, document.querySelector('#preview h2').style.background];
  });
  assert.equal(at, introduction, '[[#Intro]] finds "Introduction" through the substring step');
  assert.equal(flash, 'var(--border)', 'the heading flashes');
  await page.waitForFunction(() => {
    const h = document.querySelector('#preview h2');
    const p = document.getElementById('preview');
    return Math.abs(h.getBoundingClientRect().top - p.getBoundingClientRect().top - 20) < 2;
  });
  await click(0);
  assert.equal(await caret(), 0);
  assert.equal(await page.evaluate(() => document.getElementById('preview').scrollTop), 0, 'the preview follows back to the top');
  await page.evaluate(() => window.tova.handleMenu('new'));
  await page.evaluate(() => window.tova.tabs.switchTab(window.tova.state.tabs.find((t) => t.name === 'w.md').id));
  // The tab's preview is rendered on the next frame.
  await page.waitForFunction(() => document.querySelectorAll('#preview .wiki-link').length === 4);
  await click(1);
  assert.equal(await caret(), 0, '[[#guide]] ignores case');
  await click(3);
  assert.equal(await toast(page), '未找到标题：Nowhere');
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the workspace: open, tree, page links, backlinks, active mark, index answers in order, hide and close', async () => {
  const { context, page, errors } = await hosted();
  await page.evaluate(() => window.tova.handleMenu('open-folder'));
  await page.waitForFunction(() => document.querySelectorAll('#sb-tree .sb-item').length === 4);
  assert.equal(await page.$eval('#sidebar', (el) => el.hidden), false);
  assert.deepEqual(await page.$eval('#sb-title', (el) => [el.textContent, el.title]), ['📁 v', '/v']);
  assert.deepEqual(JSON.parse(await stored(page)), { root: '/v', show: true });
  assert.deepEqual(await treeRows(page), [
    ['▸📁a', '8px', '', '', false], ['▸📁b', '8px', '', '', false], ['📄x.md', '8px', '', '', false], ['📄y.md', '8px', '', '', false],
  ]);
  assert.deepEqual(await calledWith(page, 'scan_wiki_index'), [{ root: '/v' }]);

  // A folder expands one level below itself and collapses again.
  await page.click('#sb-tree .sb-item:nth-child(1)');
  await page.waitForFunction(() => document.querySelectorAll('#sb-tree .sb-item').length === 5);
  assert.deepEqual((await treeRows(page)).slice(0, 2), [['▾📁a', '8px', '', '', false], ['📄page.md', '22px', '1', '/v/a', false]]);
  await page.click('#sb-tree .sb-item:nth-child(1)');
  assert.deepEqual((await treeRows(page)).map((r) => r[0]), ['▸📁a', '▸📁b', '📄x.md', '📄y.md']);

  // Without an index the page links are pending; the index makes them links.
  await page.click('#sb-tree .sb-item[data-path="/v/x.md"]');
  await page.waitForFunction(() => document.querySelector('#preview h1')?.textContent === 'X');
  assert.equal(await page.$$eval('#preview .wiki-pending', (els) => els.length), 3);
  assert.equal(await page.$eval('#sb-tree .sb-item.active', (el) => el.dataset.path), '/v/x.md');
  await page.evaluate(() => window.__answerScans({ files: [], links: [] }));
  await page.evaluate(() => window.tova.handleMenu('save'));
  await page.waitForFunction(() => window.__scans.length === 1);
  await page.evaluate(() => window.__answerScans({ files: [{ path: 'b/page.md' }], links: [] }));
  await page.waitForFunction(() => document.querySelectorAll('#preview .wiki-page').length === 1);
  // Two requests under way: the older answer, arriving last, is dropped.
  await page.evaluate(() => window.tova.handleMenu('save'));
  await page.evaluate(() => window.tova.handleMenu('save'));
  await page.waitForFunction(() => window.__scans.length === 2);
  await page.evaluate((index) => window.__answerScans(index, 1), VAULT.index);
  await page.waitForFunction(() => document.querySelectorAll('#preview .wiki-page').length === 2);
  await page.evaluate(() => window.__answerScans({ files: [], links: [] }, 0));
  // Whatever index is kept by now shows in a render made at once.
  await page.evaluate(() => window.tova.render(true));
  assert.deepEqual(await page.$$eval('#preview .wiki-page', (els) => els.map((el) => [el.dataset.wikiP, el.textContent])), [['page', 'page'], ['Y', 'why']]);
  assert.deepEqual(await page.$$eval('#preview .wiki-pending', (els) => els.map((el) => el.textContent)), ['b/page'], 'a path in the target is pending');

  // Backlinks of x.md, however often the tab is opened.
  await page.click('#sb-tab-links');
  await page.click('#sb-tab-links');
  assert.deepEqual(await backlinks(page), [['page.md', '[[x|home]]', '/v/a/page.md'], ['y.md', '[[x]]', '/v/y.md']]);
  assert.equal(await page.$eval('#sb-tree', (el) => el.hidden), true);

  // [[page]] in the root: of two same-named pages the first listed; it opens in a tab.
  await page.click('#preview .wiki-page[data-wiki-p="page"]');
  await page.waitForFunction(() => window.tova.tabs.activeTab().path === '/v/a/page.md');
  assert.deepEqual(await backlinks(page), [['x.md', '[[page]]', '/v/x.md']], 'the backlinks follow the active document');
  await page.evaluate(() => window.tova.handleMenu('new'));
  assert.equal(await paneNote(page, 'sb-links'), '打开工作区中的文件以查看反向链接');
  await page.evaluate(() => window.tova.tabs.openPath('/v/a/page.md'));
  await page.click('#sb-tab-tree');
  await page.click('#sb-tree .sb-item:nth-child(1)');
  await page.waitForFunction(() => document.querySelector('#sb-tree .sb-item.active')?.dataset.path === '/v/a/page.md');
  await page.click('#sb-tree .sb-item[data-path="/v/y.md"]');
  await page.waitForFunction(() => document.querySelector('#sb-tree .sb-item.active')?.dataset.path === '/v/y.md');
  assert.equal(await page.$$eval('#sb-tree .sb-item.active', (els) => els.length), 1);

  // Hide and show; closing makes page links pending again and a click shows nothing but text.
  await page.keyboard.press('Control+Shift+KeyB');
  assert.equal(await page.$eval('#sidebar', (el) => el.hidden), false, 'with the host the page leaves Ctrl+Shift+B to the menu');
  await page.evaluate(() => window.tova.handleMenu('toggle-sidebar'));
  assert.equal(await page.$eval('#sidebar', (el) => el.hidden), true);
  await page.evaluate(() => window.tova.handleMenu('toggle-sidebar'));
  assert.equal(await page.$eval('#sidebar', (el) => el.hidden), false);
  await page.click('#sb-close');
  assert.equal(await page.$eval('#sidebar', (el) => el.hidden), true);
  assert.deepEqual(JSON.parse(await stored(page)), { root: '/v', show: false });
  await page.evaluate(() => window.tova.handleMenu('close-workspace'));
  assert.deepEqual(JSON.parse(await stored(page)), { root: '', show: false });
  await page.waitForFunction(() => document.querySelectorAll('#preview .wiki-page').length === 0 && document.querySelector('#preview .wiki-pending'));
  assert.equal(await paneNote(page, 'sb-tree'), '');

  // Without a workspace the toggle asks for a folder; a failing dialog says so.
  await page.evaluate(() => { window.__answers.pick_folder = { error: 'dialog broke' }; window.tova.handleMenu('toggle-sidebar'); });
  await page.waitForFunction(() => document.getElementById('toast').textContent.includes('dialog broke'));
  assert.equal(await toast(page), '打开失败: dialog broke');
  assert.equal(await page.$eval('#sidebar', (el) => el.hidden), true);
  assert.deepEqual(errors, []);
  await context.close();
});

test('page links that cannot be followed, listing failures, and the workspace restored at start', async () => {
  // A hidden workspace comes back hidden and open: the toggle shows it without asking for a folder.
  const { context, page, errors } = await hosted({ storage: { 'md-ws': '{"root":"/v","show":false}' } });
  assert.equal(await page.$eval('#sidebar', (el) => el.hidden), true);
  assert.deepEqual(await calledWith(page, 'path_exists'), [{ path: '/v' }]);
  await page.evaluate(() => window.tova.handleMenu('toggle-sidebar'));
  assert.equal(await page.$eval('#sidebar', (el) => el.hidden), false);
  assert.equal((await calledWith(page, 'pick_folder')).length, 0);

  // Links written as HTML reach the same click: a page the index lacks (percent-encoding
  // that does not decode is taken as written) is reported and never created.
  await page.evaluate(() => window.__answerScans({ files: [{ path: 'y.md' }], links: [] }));
  await page.evaluate(() => window.tova.tabs.openPath('/v/y.md'));
  await page.evaluate(() => {
    window.tova.editor.value = '<a class="wiki-link" data-wiki-p="no%20such">a</a> <a class="wiki-link" data-wiki-p="%E0%A4%A">b</a> [[y]]';
  });
  await page.waitForFunction(() => document.querySelector('#preview .wiki-page')?.textContent === 'y');
  const readsBefore = (await calledWith(page, 'read_file_at')).length;
  await page.click('#preview a[data-wiki-p="no%20such"]');
  assert.equal(await toast(page), '未找到页面：no such');
  await page.click('#preview a[data-wiki-p="%E0%A4%A"]');
  assert.equal(await toast(page), '未找到页面：%E0%A4%A');
  assert.equal((await calledWith(page, 'read_file_at')).length, readsBefore);
  assert.equal((await calledWith(page, 'write_file_at')).length, 0);
  await page.evaluate(() => window.tova.handleMenu('close-workspace'));
  await page.click('#preview a[data-wiki-p="no%20such"]');
  assert.equal(await toast(page), '请先打开工作区（文件夹）才能使用跨文件链接');

  // A folder that cannot be listed shows "(empty)"; an index answer for a closed workspace is dropped.
  await page.evaluate(() => { window.__answers.pick_folder = '/nowhere'; window.tova.handleMenu('open-folder'); });
  await page.waitForFunction(() => document.getElementById('sb-tree').textContent === '（空）');
  assert.equal(await page.$eval('#sb-title', (el) => el.textContent), '📁 nowhere');
  await page.evaluate(() => window.tova.handleMenu('close-workspace'));
  await page.evaluate((index) => window.__answerScans(index), VAULT.index);
  // Whatever index is kept by now shows in a render made at once.
  await page.evaluate(() => window.tova.render(true));
  assert.equal(await page.$$eval('#preview .wiki-page', (els) => els.length), 0);
  assert.deepEqual(errors, []);
  await context.close();

  // A stored vault whose folder is gone is forgotten.
  const gone = await hosted({ storage: { 'md-ws': '{"root":"/old","show":true}' }, answers: { path_exists: false } });
  assert.equal(await gone.page.evaluate(() => localStorage.getItem('md-ws')), null);
  assert.equal(await gone.page.$eval('#sidebar', (el) => el.hidden), true);
  assert.deepEqual(gone.errors, []);
  await gone.context.close();
});
