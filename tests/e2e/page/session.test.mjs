// The session in the standalone page: written on page hide and by the draft timer, restored
// from the newer of the database and web-storage copies, the empty state after closing every
// tab, stale welcome tabs, the old single draft, and windows that must never write it.
// "Restarting" is a second page of the same browser context, which shares its storage.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, PAGE_URL, calls } from '../../helpers/page.mjs';
import { typeAtEnd } from '../../helpers/editor.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

/** A new page of the same context: the next start of the window. */
async function restart(context, initScript) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (err) => errors.push(err.message));
  if (initScript) await page.addInitScript(...initScript);
  await page.goto(PAGE_URL);
  await page.waitForFunction(() => window.tova && window.tova.state.booted);
  return { page, errors };
}

const tabList = (page) => page.evaluate(() => window.tova.state.tabs.map((tab) => ({
  id: tab.id, name: tab.name, content: tab.content, dirty: tab.dirty, sample: tab.sample,
})));
const editorText = (page) => page.evaluate(() => window.tova.editor.value);
const toast = (page) => page.evaluate(() => document.getElementById('toast').textContent);
const stored = (page) => page.evaluate(() => localStorage.getItem('md-session'));

/** The database copy of the session, read the way any page of this origin would. */
const storedInDb = (page) => page.evaluate(() => new Promise((resolve, reject) => {
  const open = indexedDB.open('tova', 1);
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const db = open.result;
    if (!db.objectStoreNames.contains('kv')) {
      db.close();
      resolve(null);
      return;
    }
    const get = db.transaction('kv', 'readonly').objectStore('kv').get('session');
    get.onsuccess = () => {
      db.close();
      resolve(get.result ?? null);
    };
    get.onerror = () => reject(get.error);
  };
}));

/** Waits until web storage holds a session whose parsed tabs pass `check`. */
async function waitStored(page, check, timeout = 30000) {
  const end = Date.now() + timeout;
  for (;;) {
    const text = await stored(page);
    try {
      if (check(JSON.parse(text).tabs)) return;
    } catch {
      // Nothing stored yet.
    }
    if (Date.now() > end) throw new Error(`web storage never held the expected session; it holds ${String(text).slice(0, 200)}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

test('first start opens the welcome document; keystrokes typed just before the window closes come back', async () => {
  // On a stopped clock the 500 ms draft timer never runs: only the page-hide write can keep them.
  const { context, page, errors } = await openPage(browser, { clock: true });
  const [welcome] = await tabList(page);
  assert.equal((await tabList(page)).length, 1);
  assert.deepEqual(welcome.sample, { kind: 'tova', ver: 2 });
  assert.equal(welcome.name, '未命名.md');
  assert.match(await editorText(page), /^# 欢迎使用 Tova/);
  assert.match(welcome.content, /!\[Tova\]\(tova_icon\.png\)/);
  assert.equal(await stored(page), null, 'starting writes nothing');

  await page.keyboard.press('Control+KeyN');
  await typeAtEnd(page, 'last words');
  assert.equal(await stored(page), null, 'the timer has not run');
  await page.close();

  const next = await restart(context);
  assert.deepEqual((await tabList(next.page)).map((tab) => [tab.name, tab.content, tab.dirty]), [
    ['未命名.md', welcome.content, false],
    ['未命名.md', 'last words', true],
  ]);
  assert.equal(await editorText(next.page), 'last words', 'the active tab is the one typed in');
  assert.deepEqual([...errors, ...next.errors], []);
  await context.close();
});

test('a session too large for web storage restores completely from the database, with one warning', async () => {
  const { context, page, errors } = await openPage(browser);
  // A saved 6 MB document (over web storage's quota) and a small unsaved one.
  const big = await page.evaluate(() => {
    const { tabs } = window.tova;
    const text = `# big\n\n${'0123456789abcdef'.repeat(6 * 1024 * 1024 / 16)}`;
    tabs.createTab({ name: 'big.md', path: '/docs/big.md', dir: '/docs', content: text });
    tabs.switchTab(tabs.createTab({ name: 'notes.md' }).id);
    // Counts how often the warning is shown.
    window.__warnings = 0;
    new MutationObserver(() => {
      if (document.getElementById('toast').textContent === window.tova.t('quotaWarn')) window.__warnings += 1;
    }).observe(document.getElementById('toast'), { childList: true, characterData: true, subtree: true });
    return text.length;
  });
  await typeAtEnd(page, 'draft one');
  await page.waitForFunction(() => window.__warnings === 1);
  assert.equal(await toast(page), '会话过大，自动保存已降级（仅保留未保存标签）');
  // Web storage keeps the texts that exist nowhere else: all but the saved document's.
  await waitStored(page, (tabs) => tabs.map((t) => `${t.name}:${t.content === null}`).join() === '未命名.md:false,big.md:true,notes.md:false');
  const firstTs = JSON.parse(await stored(page)).ts;

  await typeAtEnd(page, ', two');
  await page.waitForFunction((ts) => JSON.parse(localStorage.getItem('md-session')).ts > ts, firstTs);
  assert.equal(await page.evaluate(() => window.__warnings), 1, 'a second failing write does not warn again');
  assert.equal(JSON.parse(await storedInDb(page)).ts, JSON.parse(await stored(page)).ts, 'both copies carry one stamp');
  await page.close();

  const next = await restart(context);
  const tabs = await next.page.evaluate(() => window.tova.state.tabs.map((t) => [t.name, t.content.length, t.path]));
  assert.deepEqual(tabs, [['未命名.md', tabs[0][1], ''], ['big.md', big, '/docs/big.md'], ['notes.md', 'draft one, two'.length, '']]);
  assert.equal(await editorText(next.page), 'draft one, two');
  assert.deepEqual([...errors, ...next.errors], []);
  await context.close();
});

test('closing every tab and restarting shows the empty state, not the welcome document', async () => {
  const { context, page, errors } = await openPage(browser);
  await page.evaluate(() => window.tova.tabs.closeFile());
  await waitStored(page, (tabs) => tabs.length === 0);
  await page.close();

  const next = await restart(context);
  assert.deepEqual(await tabList(next.page), []);
  assert.equal(await next.page.evaluate(() => document.getElementById('main').classList.contains('no-tabs')), true);
  assert.equal(await next.page.title(), 'Tova');
  assert.deepEqual([...errors, ...next.errors], []);
  await context.close();
});

test('restore: stale welcome tabs are refreshed in the current language, edited ones kept; files are registered with fresh baselines', async () => {
  const session = {
    ts: 5,
    activeId: 9,
    tabs: [
      { id: 3, name: 'Untitled.md', content: 'old welcome', dirty: false, sample: { kind: 'tova', ver: 1 }, selStart: 4, selEnd: 6 },
      { id: 4, name: 'Untitled.md', content: 'my own welcome', dirty: true, sample: { kind: 'tova', ver: 1 } },
      { id: 9, name: 'a.md', path: '/d/a.md', dir: '/d', content: 'unsaved edit of a', dirty: true, selStart: 2, selEnd: 5 },
      { id: 2, name: 'b.md', path: '/d/b.md', dir: '/d', content: 'b' },
    ],
  };
  const { context, page, errors } = await openPage(browser, {
    storage: { 'md-lang': 'en', 'md-session': JSON.stringify(session) },
    bridge: { label: 'main', answers: { app_icon_path: '/data/tova_icon.png', file_mtime: 321, claim_file: false } },
  });
  const tabs = await tabList(page);
  assert.deepEqual(tabs.map((t) => [t.id, t.dirty, t.sample]), [
    [3, false, { kind: 'tova', ver: 2 }], [4, true, { kind: 'tova', ver: 1 }], [9, true, null], [2, false, null],
  ]);
  assert.match(tabs[0].content, /^# Welcome to Tova/);
  assert.equal(tabs[1].content, 'my own welcome');
  assert.equal(await editorText(page), 'unsaved edit of a');
  assert.deepEqual(await page.evaluate(() => [window.tova.editor.selectionStart, window.tova.editor.selectionEnd]), [2, 5]);
  const hostCalls = (await calls(page)).filter(([cmd]) => ['register_file', 'file_mtime'].includes(cmd));
  assert.deepEqual(hostCalls.filter(([cmd]) => cmd === 'register_file'), [['register_file', { path: '/d/a.md' }], ['register_file', { path: '/d/b.md' }]]);
  assert.deepEqual(await page.evaluate(() => window.tova.state.tabs.map((t) => t.mtime ?? null)), [null, null, 321, 321]);
  // The next tab gets the id after the largest restored one.
  assert.equal(await page.evaluate(() => window.tova.tabs.newFile().id), 10);
  assert.deepEqual(errors, []);
  await context.close();
});

test('with no session the old single draft opens as an untitled tab of its own', async () => {
  const { context, page, errors } = await openPage(browser, { storage: { 'md-draft': '# kept from before\n' } });
  assert.deepEqual((await tabList(page)).map((t) => [t.name, t.content, t.sample]), [['未命名.md', '# kept from before\n', null]]);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a corrupt web-storage copy gives way to the database copy, and the user is told', async () => {
  const { context, page, errors } = await openPage(browser);
  await typeAtEnd(page, 'safe in both copies');
  await waitStored(page, (tabs) => tabs[0].content.endsWith('safe in both copies'));
  for (let n = 0; !String(await storedInDb(page)).includes('safe in both copies'); n++) {
    assert.ok(n < 600, 'the database copy is written');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  await page.close();
  // Before the next start: a copy cut off in the middle of writing, stamped far in the future.
  const next = await restart(context, [() => {
    localStorage.setItem('md-session', '{"ts":99999999999999,"tabs":[{"id":1,"content":"half');
  }]);
  assert.match(await editorText(next.page), /safe in both copies$/);
  assert.equal(await toast(next.page), '上次会话损坏，已恢复备份');
  assert.deepEqual([...errors, ...next.errors], []);
  await context.close();
});

// A window of another role in the same context (so with the same storage), through a
// minimal host of its own.
function otherWindow({ label, answers }) {
  const table = { app_icon_path: null, ...answers };
  window.__TOVA__ = Object.freeze({
    label,
    invoke: (cmd) => Promise.resolve(Object.prototype.hasOwnProperty.call(table, cmd) ? table[cmd] : null),
    listen: () => () => {},
    window: Object.freeze({
      onCloseRequested: () => () => {}, close() {}, setSize() {}, setMinSize() {}, startDragging() {},
      setFullscreen() {}, isFullscreen: () => Promise.resolve(false),
    }),
    openUrl() {},
  });
}

test('file, viewer and AI panel windows never change the stored session, nor another label in the main role', async () => {
  const { context, page, errors } = await openPage(browser, { clock: true });
  await typeAtEnd(page, 'main window text');
  await page.clock.runFor(600);
  await waitStored(page, (tabs) => tabs.length === 1 && tabs[0].content.endsWith('main window text'));
  const before = [await stored(page), await storedInDb(page)];
  assert.ok(before[1], 'the database holds the session');

  const roles = [
    ['file-2', { take_window_file: '/d/f.md', read_file_at: 'file text', claim_file: false, file_mtime: 1 }],
    ['mermaid-3', { take_viewer_content: '<svg xmlns="http://www.w3.org/2000/svg"></svg>' }],
    ['ai-panel-4', {}],
    // A file window reloaded after its file was taken boots into the main role: it shows
    // the session, but two windows must never both write it.
    ['file-5', {}],
  ];
  for (const [label, answers] of roles) {
    const other = await restart(context, [otherWindow, { label, answers }]);
    if (label.startsWith('file-')) {
      assert.match(await editorText(other.page), label === 'file-2' ? /^file text$/ : /main window text$/);
      await typeAtEnd(other.page, ' edited');
      await other.page.keyboard.press('Control+KeyN');
      await other.page.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
    }
    // Well past the draft timer, then the page-hide of its closing.
    await other.page.clock.runFor(2000);
    await other.page.close();
    assert.deepEqual([await stored(page), await storedInDb(page)], before, label);
    assert.deepEqual(other.errors, [], label);
  }
  assert.deepEqual(errors, []);
  await context.close();
});
