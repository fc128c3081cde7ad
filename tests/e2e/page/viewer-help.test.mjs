// The help dialog: the current language's help document, loaded only when the dialog
// opens, with the version and the two links filled in; closing by button, mask and Escape.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage } from '../../helpers/page.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const SHORTCUTS = [
  '⌘/Ctrl + N', '⌘/Ctrl + O', '⌘/Ctrl + S', '⌘/Ctrl + Shift + S', '⌘/Ctrl + W', '⌘/Ctrl + Shift + W',
  '⌘/Ctrl + F', '⌘/Ctrl + H', '⌘/Ctrl + B', '⌘/Ctrl + I', '⌘/Ctrl + E', '⌘/Ctrl + K', 'Tab',
  'Alt/Option + Drag', 'Alt/Option + Shift + ←↑↓→', 'Esc', '⌘/Ctrl + J',
];

const help = (page) => page.evaluate(() => {
  const body = document.getElementById('help-body');
  const table = body.querySelector('table');
  return {
    shown: !document.getElementById('help-mask').hidden,
    title: document.querySelector('#help-mask .dialog-title').textContent,
    first: body.firstElementChild ? body.firstElementChild.textContent : '',
    text: body.textContent,
    keys: table ? [...table.tBodies[0].rows].map((r) => r.cells[0].textContent) : [],
    links: [...body.querySelectorAll('a')].map((a) => [a.textContent, a.getAttribute('href')]),
    scrollTop: body.scrollTop,
  };
});

/** Opens the dialog and waits for its document. */
async function openHelp(page, expect) {
  await page.evaluate(() => window.tova.handleMenu('help'));
  await page.waitForFunction((t) => document.getElementById('help-body').textContent.includes(t), expect);
  return help(page);
}

test('standalone: the document is loaded when the dialog opens, in the current language, and closes three ways', async () => {
  const { context, page, errors } = await openPage(browser);
  try {
    const start = await page.evaluate(() => ({
      index: window.__TOVA_HELP__.languages,
      loaded: window.TovaHelp ?? null,
      inline: document.documentElement.outerHTML.includes('Alt/Option + Shift'),
    }));
    assert.ok(start.index.includes('en') && start.index.includes('zh'));
    assert.deepEqual([start.loaded, start.inline], [null, false], 'no help text before the dialog opens');

    let h = await openHelp(page, '快捷键');
    assert.equal(h.shown, true);
    assert.equal(h.title, 'Tova简介');
    assert.match(h.first, /^Tova/);
    assert.match(h.text, /Tova 2\.2\.1 是/, 'the default version without the host');
    assert.deepEqual(h.keys, SHORTCUTS);
    assert.deepEqual(h.links.map(([label]) => label), ['源代码', '下载']);
    assert.ok(h.links.every(([, href]) => /^https:\/\//.test(href)));
    assert.deepEqual(await page.evaluate(() => Object.keys(window.TovaHelp)), ['zh'], 'only the language shown is loaded');

    // An open dialog follows the language; it opens at the top again.
    await page.evaluate(() => window.tova.setLang('en'));
    await page.waitForFunction(() => document.getElementById('help-body').textContent.includes('Keyboard shortcuts'));
    h = await help(page);
    assert.equal(h.title, 'Tova Introduction');
    assert.deepEqual(h.links.map(([label]) => label), ['Source code', 'Download']);
    await page.evaluate(() => { document.getElementById('help-body').scrollTop = 400; });
    assert.ok((await help(page)).scrollTop > 0);
    await page.keyboard.press('Escape');
    assert.equal((await help(page)).shown, false);

    h = await openHelp(page, 'Keyboard shortcuts');
    assert.equal(h.scrollTop, 0);
    await page.click('#help-close');
    assert.equal((await help(page)).shown, false);

    await openHelp(page, 'Keyboard shortcuts');
    await page.mouse.click(3, 3);
    assert.equal((await help(page)).shown, false);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('desktop: the host\'s version is shown and the links open outside the page', async () => {
  const { context, page, errors } = await openPage(browser, {
    bridge: { answers: { app_version: '9.8.7' } },
    storage: { 'md-lang': 'en' },
  });
  try {
    const h = await openHelp(page, 'Keyboard shortcuts');
    assert.match(h.text, /Tova 9\.8\.7 is/);
    await page.click('#help-body a >> text=Source code');
    await page.waitForFunction(() => window.__opened.length === 1);
    assert.equal(await page.evaluate(() => window.__opened[0]), h.links[0][1]);
    assert.ok(page.url().endsWith('index.html'), 'the page stays');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
