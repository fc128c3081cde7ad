// Boot in every window role, the security policy, the start-up guard and the host bridge.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchBrowser, openPage, violations, calls, PAGE_FILE } from '../../helpers/page.mjs';
import { PAGE_SCRIPTS } from '../../../src/app/shell/page-scripts.js';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const text = (page, sel) => page.$eval(sel, (el) => el.textContent);

/** Where two long strings first differ, with some context, for a readable failure. */
function firstDifference(a, b) {
  let i = 0;
  while (i < a.length && a[i] === b[i]) i++;
  const around = (s) => JSON.stringify(s.slice(Math.max(0, i - 80), i + 80));
  return `at ${i}: ${around(a)} became ${around(b)}`;
}

test('the page and every library, loaded at first use, run under the security policy without a violation', async () => {
  // A file window: the first start's welcome document would load libraries of its own.
  const { context, page, errors } = await openPage(browser, {
    bridge: { label: 'file-1', answers: { take_window_file: '/d/t.md', read_file_at: '# T\n', claim_file: false, file_mtime: 1 } },
  });
  await page.evaluate(() => { window.tova.editor.value = '# T\n\n| a | b |\n|---|---|\n| 1 | 2 |\n'; });
  await page.waitForSelector('#preview table');
  // The editor library and the page's own script come by address too: they are no libraries loaded at first use.
  assert.deepEqual(await page.evaluate((own) => [typeof window.TovaLazy, [...document.querySelectorAll('script[src], link[href]')]
    .filter((el) => !own.includes(el.getAttribute('src') || el.getAttribute('href'))).length], PAGE_SCRIPTS),
  ['undefined', 0], 'a document without formulas, code or diagrams loads no further library');
  await page.evaluate(() => { window.tova.editor.value += '\n```js\nlet x = 1;\n```\n'; });
  await page.waitForSelector('#preview pre code[data-hl]');
  const used = await page.evaluate(async () => {
    const { libs } = window.tova;
    const names = ['katex', 'highlight', 'mermaid', 'html2canvas', 'turndown', 'bibtex'];
    const V = Object.assign({}, ...(await Promise.all(names.map((n) => libs.load(n)))));
    const box = document.createElement('div');
    document.body.append(box);
    V.katex.render('\\int_0^1 x^2\\,dx', box, { displayMode: true });
    const math = document.createElement('p');
    math.textContent = 'inline $a^2+b^2$ here';
    document.body.append(math);
    V.renderMathInElement(math, { delimiters: [{ left: '$', right: '$', display: false }] });
    const fonts = await document.fonts.load('20px KaTeX_Main', 'x');
    const code = document.querySelector('#preview pre code');
    V.hljs.highlightElement(code);
    V.mermaid.initialize({ startOnLoad: false, securityLevel: 'strict' });
    const { svg } = await V.mermaid.render('mmd-test', 'graph TD; A-->B; B-->C');
    return {
      katex: box.querySelectorAll('.katex').length,
      autoRender: math.querySelectorAll('.katex').length,
      fonts: fonts.length,
      highlighted: code.querySelectorAll('span[class^="hljs-"]').length,
      svg: svg.startsWith('<svg'),
      bib: V.bibtex.parse('@article{k, title={T}}').entries.length,
      md: new V.TurndownService().use(V.turndownGfm.gfm).turndown('<p><strong>b</strong></p>'),
      canvas: (await V.html2canvas(box, { logging: false })).width > 0,
      once: document.querySelectorAll('script[src="lazy/katex.js"]').length,
    };
  });
  assert.deepEqual(used, { katex: 1, autoRender: 1, fonts: 1, highlighted: used.highlighted, svg: true, bib: 1, md: '**b**', canvas: true, once: 1 });
  assert.ok(used.highlighted > 0, 'highlight.js produced spans');
  // Violation events arrive in the order of the violations: one of the test's own marks
  // the point by which any of the work above has been reported.
  const marker = 'https://marker.invalid/end.png';
  await page.evaluate((src) => { new Image().src = src; }, marker);
  await page.waitForFunction(() => window.__violations.length > 0);
  assert.deepEqual(await violations(page), [`img-src ${marker}`]);
  assert.deepEqual(errors.filter((e) => !e.includes(marker)), []);
  await context.close();
});

// Each time the preview's content is put in: its markup, where its heading is, and whether
// the editor library and the page's own script had run by then.
function recordPreviewMounts() {
  window.__mounts = [];
  new MutationObserver((records) => {
    const preview = document.getElementById('preview');
    if (!records.some((r) => r.target === preview && r.addedNodes.length > 0)) return;
    const h1 = preview.querySelector('h1');
    window.__mounts.push({
      html: preview.innerHTML,
      h1Top: h1 ? h1.getBoundingClientRect().top : null,
      editorLib: typeof window.TovaVendor !== 'undefined',
      pageRan: typeof window.tova !== 'undefined',
    });
  }).observe(document, { childList: true, subtree: true });
}

test('the window file\'s first screen is in the preview before the editor and the page\'s script run, as the page then mounts it', async () => {
  const doc = '# Field notes\n\nSome *emphasis*, a [link](https://example.com) and `code`.\n\n- one\n- two\n\n> a quote\n\n| a | b |\n|---|--:|\n| 1 | 2 |\n';
  const answers = { take_window_file: '/d/notes.md', read_file_text: { value: { text: doc } }, claim_file: false, file_mtime: 1 };
  const { context, page, errors } = await openPage(browser, { bridge: { label: 'file-1', answers, early: true }, initScripts: [[recordPreviewMounts]] });
  await page.waitForFunction(() => document.getElementById('preview').dataset.renderGen === '1');
  const [early, mounted] = await page.evaluate(() => window.__mounts);
  assert.deepEqual([early.editorLib, early.pageRan, mounted.pageRan], [false, false, true]);
  assert.ok(early.html.includes('<h1') && early.html.includes('<table'), early.html.slice(0, 200));
  assert.equal(mounted.html, early.html, firstDifference(early.html, mounted.html));
  assert.equal(mounted.h1Top, early.h1Top, 'the heading does not move');
  const marks = await page.evaluate(() => performance.getEntriesByName('tova:first-preview').length);
  assert.equal(marks, 1, 'one start-up mark');
  // The boot took the answers the early preview read: the file's text was asked for once.
  assert.equal((await calls(page)).filter(([cmd]) => cmd === 'read_file_text').length, 1);
  assert.equal(await page.evaluate(() => window.tova.editor.value), doc);
  assert.deepEqual(errors, []);
  await context.close();

  // A first screen with a formula is the page's to draw: the formula library typesets it first.
  const withMath = { ...answers, read_file_text: { value: { text: `${doc}\nCosts $x^2$.\n` } } };
  const second = await openPage(browser, { bridge: { label: 'file-1', answers: withMath, early: true }, initScripts: [[recordPreviewMounts]] });
  await second.page.waitForSelector('#preview .katex');
  assert.equal(await second.page.evaluate(() => window.__mounts[0].pageRan), true);
  await second.context.close();
});

/**
 * A copy of the page beside its scripts (all but those named in `without`, addresses
 * relative to the page), with the page's markup passed through edit. Returns its folder
 * and address.
 */
function pageCopy(t, { edit = (html) => html, without = [] } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'tova-page-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  const file = join(dir, 'index.html');
  writeFileSync(file, edit(readFileSync(PAGE_FILE, 'utf8')));
  mkdirSync(join(dir, 'lazy'));
  const lazy = join(dirname(PAGE_FILE), 'lazy');
  for (const name of readdirSync(lazy).filter((n) => !without.includes(`lazy/${n}`))) symlinkSync(join(lazy, name), join(dir, 'lazy', name));
  return { dir, url: pathToFileURL(file).href };
}

test('a document sent with the page is drawn at once, without waiting for the host, and the page then mounts the same', async (t) => {
  const doc = '# Sent along\n\nWith *emphasis* and a table:\n\n| a | b |\n|---|---|\n| 1 | 2 |\n';
  const slot = '<script type="application/json" id="tova-first-document"></script>';
  const withDocument = (json) => (html) => {
    assert.ok(html.includes(slot), 'the page has the empty data element');
    return html.replace(slot, slot.replace('></', `>${json}</`));
  };
  // The host holds the text back: the early screen can only come from the page itself.
  const answers = { take_window_file: '/d/sent.md', read_file_text: { hold: { text: doc } }, claim_file: false, file_mtime: 1 };
  const sent = JSON.stringify({ path: '/d/sent.md', text: doc }).replace(/</g, '\\u003c');
  const { context, page, errors } = await openPage(browser, {
    url: pageCopy(t, { edit: withDocument(sent) }).url, waitBoot: false, bridge: { label: 'main', answers, early: true }, initScripts: [[recordPreviewMounts]],
  });
  await page.waitForFunction(() => window.__mounts.length > 0 && window.tova);
  const early = await page.evaluate(() => window.__mounts[0]);
  assert.deepEqual([early.editorLib, early.pageRan], [false, false]);
  assert.ok(early.html.includes('Sent along') && early.html.includes('<table'), early.html.slice(0, 200));
  assert.equal(await page.$eval('#tova-first-document', (el) => el.textContent), '', 'the page keeps no second copy');
  await page.evaluate(() => window.__release('read_file_text'));
  await page.waitForFunction(() => document.getElementById('preview').dataset.renderGen === '1');
  const mounted = await page.evaluate(() => window.__mounts.at(-1));
  assert.equal(mounted.html, early.html, firstDifference(early.html, mounted.html));
  assert.equal(mounted.h1Top, early.h1Top, 'the heading does not move');
  assert.equal(await page.evaluate(() => window.tova.editor.value), doc);
  assert.deepEqual(errors, []);
  await context.close();

  // What is not a document of ours there leaves the early preview to the host's answers.
  const broken = await openPage(browser, {
    url: pageCopy(t, { edit: withDocument('{"path": "/d/sent.md", "text"') }).url, bridge: { label: 'main', answers: { ...answers, read_file_text: { text: doc } }, early: true },
    initScripts: [[recordPreviewMounts]],
  });
  await broken.page.waitForFunction(() => document.getElementById('preview').dataset.renderGen === '1');
  assert.equal(await broken.page.evaluate(() => window.__mounts[0].pageRan), false, 'drawn early from the answers');
  assert.deepEqual(broken.errors, []);
  await broken.context.close();
});

test('without the editor library the start-up guard shows and nothing is wired', async (t) => {
  // The page beside its scripts, all but the editor library's.
  const { dir, url } = pageCopy(t, { without: [PAGE_SCRIPTS[0]] });
  assert.ok(existsSync(join(dir, PAGE_SCRIPTS[1])) && !existsSync(join(dir, PAGE_SCRIPTS[0])), 'the editor library is missing');

  const { context, page, errors } = await openPage(browser, { url, waitBoot: false });
  const box = await page.waitForSelector('#startup-fatal');
  const shown = await box.evaluate((el) => {
    const s = getComputedStyle(el);
    const r = el.getBoundingClientRect();
    return {
      lines: [...el.children].map((c) => [c.tagName, c.textContent]),
      style: [s.position, s.background.includes('rgb(255, 245, 245)'), s.color, s.fontSize, s.lineHeight, s.padding, s.textAlign],
      covers: r.left === 0 && r.top === 0 && r.width === innerWidth && r.height === innerHeight,
      onTop: document.elementFromPoint(innerWidth / 2, 5) === el || el.contains(document.elementFromPoint(innerWidth / 2, 5)),
    };
  });
  assert.deepEqual(shown.lines, [
    ['STRONG', 'Tova 编辑器核心加载失败'],
    ['DIV', 'CodeMirror (vendor/codemirror) 未加载 —— 安装包不完整（app 与 vendor/codemirror 版本不匹配）。'],
    ['DIV', '请重新下载安装包，或将此截图反馈给开发者。'],
  ]);
  assert.deepEqual(shown.style, ['fixed', true, 'rgb(155, 28, 28)', '15px', '25.5px', '32px', 'center']);
  assert.ok(shown.covers && shown.onTop);

  assert.equal(await page.evaluate(() => typeof window.tova), 'undefined');
  assert.equal(await page.$('#editor .cm-editor'), null);
  await page.$eval('#theme-btn', (b) => b.click());
  assert.equal(await page.evaluate(() => localStorage.getItem('md-theme')), null, 'the theme button is not wired');
  assert.deepEqual(await violations(page), []);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a file window opens the path the host hands over', async () => {
  // On a stopped clock the page changes only when the test makes it: nothing late from
  // the boot (its renders) moves under the checks.
  const { context, page, errors } = await openPage(browser, {
    clock: true,
    storage: { 'md-lang': 'en' },
    bridge: {
      label: 'file-1',
      answers: {
        app_icon_path: '/data/tova_icon.png',
        app_version: '2.4.0',
        take_window_file: '/docs/notes.md',
        read_file_text: { text: '# Notes\n\nhello world' },
      },
    },
  });
  assert.equal(await page.evaluate(() => window.tova.ready), 'file');
  const seen = await calls(page);
  const names = seen.map(([cmd]) => cmd);
  assert.deepEqual(names.slice(0, 6), ['app_icon_path', 'take_viewer_content', 'take_window_file', 'app_version', 'claim_file', 'read_file_text']);
  assert.deepEqual(seen[5][1], { path: '/docs/notes.md' });
  assert.deepEqual(seen.find(([cmd]) => cmd === 'change_language'), ['change_language', { lang: 'en' }]);

  const state = await page.evaluate(() => {
    const s = window.tova.state;
    return { fileWindow: s.fileWindow, appIconPath: s.appIconPath, appVersion: s.appVersion, text: window.tova.editor.value };
  });
  assert.deepEqual(state, { fileWindow: true, appIconPath: '/data/tova_icon.png', appVersion: '2.4.0', text: '# Notes\n\nhello world' });
  assert.equal(await page.title(), 'notes.md — Tova');
  assert.deepEqual(await page.$$eval('#tabs .tab', (els) => els.map((e) => [e.className, e.textContent, e.title])),
    [['tab active', 'notes.md×', '/docs/notes.md']]);
  await page.clock.runFor(1000);
  assert.equal(await text(page, '#preview h1'), 'Notes');
  assert.equal(await text(page, '#s-path'), '/docs/notes.md');

  // Host events: a path no tab holds and a menu id the page does not handle change nothing,
  // at once or later. (The clock first runs past the message of the opening.)
  const snapshot = () => page.evaluate(() => ({
    html: document.documentElement.outerHTML,
    state: JSON.stringify(window.tova.state),
    calls: window.__calls.length,
  }));
  await page.clock.runFor(5000);
  const before = await snapshot();
  await page.evaluate(() => {
    window.__emit('focus-file', '/docs/other.md');
    window.__emit('menu-action', 'no-such-item');
    window.__emit('file-drop', []);
  });
  await page.clock.runFor(5000);
  const after = await snapshot();
  assert.deepEqual([after.state, after.calls], [before.state, before.calls]);
  assert.ok(after.html === before.html, `the page changed: ${firstDifference(before.html, after.html)}`);
  await page.evaluate(() => window.__emit('menu-action', 'view-preview'));
  assert.equal(await page.$eval('#main', (m) => m.className), 'main view-preview');
  assert.equal(await page.evaluate(() => window.__requestClose()), false, 'a clean window may close');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a failing read shows the host error and leaves the window empty', async () => {
  // On a stopped clock the message stays up until the test moves the clock on.
  const { context, page } = await openPage(browser, {
    clock: true,
    bridge: { label: 'file-4', answers: { take_window_file: '/gone.md', read_file_at: { error: '读取失败: No such file' } } },
  });
  const want = await page.evaluate(() => window.tova.t('openFail') + '读取失败: No such file');
  assert.equal(await text(page, '#toast'), want);
  assert.ok(await page.$eval('#toast', (el) => el.classList.contains('show')));
  assert.ok(await page.$eval('#main', (m) => m.classList.contains('no-tabs')));
  assert.ok(await page.isVisible('#empty-state'));
  assert.equal(await page.title(), 'Tova');
  await context.close();
});

test('a viewer window shows the sanitised content and never opens a document', async () => {
  const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30" onload="window.__pwned=1">' +
    '<script>window.__pwned=2</script><rect width="40" height="30" fill="red"/>' +
    '<foreignObject width="40" height="20"><div xmlns="http://www.w3.org/1999/xhtml"><span class="nodeLabel">Label A</span>' +
    '<img src="x" onerror="window.__pwned=3"></div></foreignObject></svg>';
  const { context, page } = await openPage(browser, {
    bridge: { label: 'mermaid-2', answers: { take_viewer_content: svg } },
  });
  assert.equal(await page.evaluate(() => window.tova.ready), 'viewer');
  assert.ok(await page.evaluate(() => document.documentElement.classList.contains('mv-win')));
  assert.ok(await page.isVisible('#mv-content svg rect'));
  assert.equal(await page.$('#mv-content script'), null);
  assert.equal(await page.$eval('#mv-content svg', (s) => s.getAttribute('onload')), null);
  assert.equal(await page.textContent('#mv-content foreignObject .nodeLabel'), 'Label A', 'HTML labels are kept');
  assert.equal(await page.$eval('#mv-content img', (img) => img.getAttribute('onerror')), null);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.ok(!(await page.isVisible('.toolbar')));
  assert.ok(!(await calls(page)).some(([cmd]) => cmd === 'take_window_file'));
  await context.close();

  const blank = await openPage(browser, { bridge: { label: 'mermaid-5' } });
  assert.equal(await blank.page.evaluate(() => window.tova.ready), 'viewer');
  assert.ok(!(await blank.page.isVisible('#mermaid-viewer')), 'no content: the window stays blank');
  assert.ok(!(await blank.page.isVisible('.toolbar')));
  assert.ok(!(await calls(blank.page)).some(([cmd]) => cmd === 'take_window_file'));
  await blank.context.close();
});

test('web links open through the host and never navigate; standalone leaves them alone', async () => {
  const doc = '[site](https://example.com/x) and [upper](HTTP://Example.org/) and [mail](mailto:a@b.c)';
  const hosted = await openPage(browser, { bridge: {} });
  const url = hosted.page.url();
  await hosted.page.evaluate((d) => { window.tova.editor.value = d; }, doc);
  await hosted.page.waitForSelector('#preview a');
  await hosted.page.click('#preview a >> nth=0');
  await hosted.page.click('#preview a >> nth=1');
  assert.deepEqual(await hosted.page.evaluate(() => window.__opened), ['https://example.com/x', 'HTTP://Example.org/']);
  assert.equal(hosted.page.url(), url);
  const mail = await hosted.page.evaluate(() => {
    const ev = new MouseEvent('click', { bubbles: true, cancelable: true });
    let prevented = null;
    addEventListener('click', (e) => { prevented = e.defaultPrevented; e.preventDefault(); }, { once: true });
    document.querySelectorAll('#preview a')[2].dispatchEvent(ev);
    return prevented;
  });
  assert.equal(mail, false, 'mailto links are left to the web view');
  await hosted.context.close();

  const alone = await openPage(browser);
  await alone.page.evaluate((d) => { window.tova.editor.value = d; }, doc);
  await alone.page.waitForSelector('#preview a');
  const prevented = await alone.page.evaluate(() => {
    let seen = null;
    addEventListener('click', (e) => { seen = e.defaultPrevented; e.preventDefault(); }, { once: true });
    document.querySelector('#preview a').dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
    return seen;
  });
  assert.equal(prevented, false);
  await alone.context.close();
});

test('window shortcuts with the host: Ctrl+Shift+W closes the window, Alt+Left never leaves the page', async () => {
  const { context, page } = await openPage(browser, { bridge: {} });
  const url = page.url();
  await page.click('#editor .cm-content');
  await page.keyboard.press('Alt+ArrowLeft');
  await page.keyboard.press('Control+Shift+KeyW');
  await page.waitForFunction(() => window.__windowOps.includes('close'));
  assert.equal(page.url(), url);
  await context.close();
});
