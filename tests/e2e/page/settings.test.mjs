// Page-wide settings as the user meets them: language and direction, theme, zoom,
// view modes with the divider, the message line, drag feedback and the menu.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, stringTables, waitRendersQuiet } from '../../helpers/page.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const text = (page, sel) => page.$eval(sel, (el) => el.textContent);
const width = (page, sel) => page.$eval(sel, (el) => el.getBoundingClientRect().width);
const stored = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);

test('language: right-to-left for ar and ur, back to ltr, labels and storage follow', async () => {
  const { context, page } = await openPage(browser);
  const { zh, en, ar, ur } = stringTables();
  const steps = [
    // [menu id, lang, dir, empty-state text]
    ['lang-ar', 'ar', 'rtl', ar.emptyHint],
    ['lang-en', 'en', 'ltr', en.emptyHint],
    ['lang-ur', 'ur', 'rtl', ur.emptyHint],
    ['lang-xx', 'zh', 'ltr', zh.emptyHint],
    ['lang-en', 'en', 'ltr', en.emptyHint],
  ];
  for (const [id, lang, dir, hint] of steps) {
    await page.evaluate((m) => window.tova.handleMenu(m), id);
    await page.waitForFunction((l) => document.documentElement.lang === l, lang);
    const got = await page.evaluate(() => [document.documentElement.lang, document.documentElement.dir]);
    assert.deepEqual(got, [lang, dir], id);
    assert.equal(await text(page, '#empty-state p'), hint, id);
    assert.equal(await stored(page, 'md-lang'), lang, id);
  }
  assert.equal(await text(page, '#view-mode'), en.split);
  assert.equal(await page.$eval('#search-input', (i) => i.placeholder), en.searchPh);
  assert.equal(await page.$eval('[data-md="bold"]', (b) => b.title), en.bold);
  assert.equal(await text(page, '#s-cursor'), 'Ln 1, Col 1');

  await page.evaluate(() => window.tova.handleMenu('lang-ar'));
  const sides = await page.evaluate(() => ['#pane-editor', '#pane-preview'].map((s) => document.querySelector(s).getBoundingClientRect().left));
  assert.ok(sides[0] > sides[1], 'in a right-to-left page the editor is on the right');
  await page.reload();
  await page.waitForFunction(() => window.tova && window.tova.state.booted);
  assert.equal(await page.evaluate(() => document.documentElement.dir), 'rtl', 'the stored language applies at boot');
  await context.close();
});

test('theme toggle relabels, persists, and wins over the system preference next time', async () => {
  const { context, page } = await openPage(browser, { colorScheme: 'dark' });
  const en = await page.evaluate(() => window.__TOVA_I18N__.zh);
  // The button draws its own sun or moon in place of the label's emoji.
  const themeButton = () => page.$eval('#theme-btn', (el) => [el.querySelector('use').getAttribute('href'), el.textContent]);
  const words = (label) => label.replace(/^\S+\s+/, '');
  assert.deepEqual(await themeButton(), ['#i-sun', words(en.themeLight)]);
  await page.click('#theme-btn');
  const after = await page.evaluate(() => [document.documentElement.className, document.documentElement.style.backgroundColor]);
  assert.deepEqual(after, ['', 'rgb(255, 255, 255)']);
  assert.deepEqual(await themeButton(), ['#i-moon', words(en.themeDark)]);
  assert.equal(await stored(page, 'md-theme'), 'light');
  await page.reload();
  await page.waitForFunction(() => window.tova && window.tova.state.booted);
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), false);
  await page.evaluate(() => window.tova.handleMenu('toggle-theme'));
  assert.equal(await stored(page, 'md-theme'), 'dark');
  await context.close();
});

test('zoom buttons stop at 50% and 250%, the label resets, and factors are stored', async () => {
  const { context, page } = await openPage(browser, { storage: { 'md-editor-zoom': '2.4', 'md-preview-zoom': '0.6' } });
  const fonts = () => page.evaluate(() => [
    getComputedStyle(document.querySelector('#editor .cm-scroller')).fontSize,
    getComputedStyle(document.querySelector('#preview')).fontSize,
  ]);
  assert.deepEqual([await text(page, '#ez-lvl'), await text(page, '#pz-lvl')], ['240%', '60%']);
  await page.click('#ez-in');
  assert.equal(await text(page, '#ez-lvl'), '250%');
  await page.click('#ez-in');
  assert.equal(await text(page, '#ez-lvl'), '250%');
  await page.click('#pz-out');
  assert.equal(await text(page, '#pz-lvl'), '50%');
  await page.click('#pz-out');
  assert.equal(await text(page, '#pz-lvl'), '50%');
  assert.deepEqual(await fonts(), ['35px', '8px']);
  assert.deepEqual([await stored(page, 'md-editor-zoom'), await stored(page, 'md-preview-zoom')], ['2.5', '0.5']);
  await page.click('#ez-lvl');
  await page.click('#pz-lvl');
  assert.deepEqual([await text(page, '#ez-lvl'), await text(page, '#pz-lvl')], ['100%', '100%']);
  assert.deepEqual(await fonts(), ['14px', '16px']);
  assert.equal(await stored(page, 'md-editor-zoom'), '1');
  const titles = await page.evaluate(() => ['ez-out', 'ez-lvl', 'ez-in'].map((id) => document.getElementById(id).title));
  const zoomLabels = await page.evaluate(() => window.__TOVA_LABELS__.zoom.zh);
  assert.deepEqual(titles, [zoomLabels.out, zoomLabels.reset, zoomLabels.in]);
  await context.close();
});

test('zoom keys act on the pane of the last mouse press; a programmatic focus does not retarget', async () => {
  const { context, page } = await openPage(browser);
  const levels = async () => [await text(page, '#ez-lvl'), await text(page, '#pz-lvl')];
  await page.keyboard.press('Control+Equal');
  assert.deepEqual(await levels(), ['110%', '100%'], 'the editor by default');
  await page.click('#preview');
  await page.keyboard.press('Control+Equal');
  assert.deepEqual(await levels(), ['110%', '110%']);
  await page.evaluate(() => window.tova.editor.focus());
  await page.keyboard.press('Control+Shift+Equal');
  await page.keyboard.press('Control+NumpadAdd');
  assert.deepEqual(await levels(), ['110%', '130%'], 'still the preview; Shift does not matter');
  await page.keyboard.press('Control+Minus');
  assert.deepEqual(await levels(), ['110%', '120%']);
  await page.click('#editor .cm-content');
  await page.keyboard.press('Control+NumpadSubtract');
  assert.deepEqual(await levels(), ['100%', '120%']);
  await page.click('#preview');
  await page.keyboard.press('Control+Digit0');
  assert.deepEqual(await levels(), ['100%', '100%']);
  await context.close();
});

test('divider drag sets the split ratio; single-pane views are full width; split returns to it', async () => {
  const { context, page } = await openPage(browser);
  const box = await page.$eval('#main', (m) => { const r = m.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; });
  const gutter = await page.$eval('#gutter', (g) => { const r = g.getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; });
  const near = (a, b, what) => assert.ok(Math.abs(a - b) <= 3, `${what}: ${a} vs ${b}`);

  await page.mouse.move(gutter.x, gutter.y);
  await page.mouse.down();
  await page.mouse.move(box.x + box.w * 0.3, gutter.y, { steps: 5 });
  assert.ok(await page.evaluate(() => document.body.classList.contains('resizing')));
  await page.mouse.up();
  assert.ok(!(await page.evaluate(() => document.body.classList.contains('resizing'))));
  near(await width(page, '#pane-editor'), box.w * 0.3 - 2.5, 'editor at 30%');
  near(await width(page, '#pane-preview'), box.w * 0.7 - 2.5, 'preview at 70%');

  const zh = await page.evaluate(() => window.__TOVA_I18N__.zh);
  await page.click('#view-mode');
  assert.equal(await text(page, '#view-mode'), zh.editorOnly);
  near(await width(page, '#pane-editor'), box.w, 'editor only');
  await page.click('#view-mode');
  assert.equal(await text(page, '#view-mode'), zh.previewOnly);
  near(await width(page, '#pane-preview'), box.w, 'preview only');
  await page.click('#view-mode');
  assert.equal(await text(page, '#view-mode'), zh.split);
  near(await width(page, '#pane-editor'), box.w * 0.3 - 2.5, 'split again at 30%');

  const g2 = await page.$eval('#gutter', (g) => { const r = g.getBoundingClientRect(); return r.x + r.width / 2; });
  await page.mouse.move(g2, gutter.y);
  await page.mouse.down();
  await page.mouse.move(box.x + 5, gutter.y, { steps: 3 });
  await page.mouse.up();
  near(await width(page, '#pane-editor'), box.w * 0.15 - 2.5, 'clamped at 15%');

  await page.evaluate(() => window.tova.setViewMode('editor'));
  await page.mouse.move(box.x + box.w - 3, gutter.y);
  await page.mouse.down();
  await page.mouse.move(box.x + box.w * 0.5, gutter.y, { steps: 3 });
  await page.mouse.up();
  near(await width(page, '#pane-editor'), box.w, 'no divider drag outside split view');
  await context.close();
});

test('editor-only view renders nothing until the preview is shown again', async () => {
  const { context, page } = await openPage(browser);
  await page.evaluate(() => window.tova.handleMenu('view-editor'));
  await page.evaluate(() => { window.tova.editor.value = '# Deferred heading'; });
  await page.waitForTimeout(400);
  // The preview still shows what it showed before (the welcome document).
  assert.notEqual(await page.evaluate(() => document.querySelector('#preview h1')?.textContent ?? null), 'Deferred heading');
  await page.evaluate(() => window.tova.handleMenu('view-split'));
  assert.equal(await text(page, '#preview h1'), 'Deferred heading', 'rendered at once on leaving editor-only view');

  await page.evaluate(() => { window.tova.editor.value = '# Pending'; window.tova.setViewMode('preview'); });
  assert.equal(await text(page, '#preview h1'), 'Pending', 'a render cancelled by the switch is done at once');
  await context.close();
});

test('toast shows the latest message and hides 1.8 s after the latest call', async () => {
  const { context, page } = await openPage(browser);
  const shown = () => page.$eval('#toast', (t) => t.classList.contains('show'));
  await page.evaluate(() => window.tova.toast('first'));
  assert.ok(await shown());
  await page.waitForTimeout(1000);
  await page.evaluate(() => window.tova.toast('second'));
  assert.equal(await text(page, '#toast'), 'second');
  const started = Date.now();
  await page.waitForTimeout(1200);
  assert.ok(await shown(), 'still shown 2.2 s after the first call: the timer restarted');
  await page.waitForFunction(() => !document.getElementById('toast').classList.contains('show'), null, { timeout: 3000 });
  assert.ok(Date.now() - started >= 1700, 'hidden about 1.8 s after the second call');
  const pos = await page.$eval('#toast', (t) => {
    const r = t.getBoundingClientRect();
    const s = getComputedStyle(t);
    return { centre: Math.round(r.left + r.width / 2 - innerWidth / 2), bottom: s.bottom };
  });
  assert.ok(Math.abs(pos.centre) <= 1 && pos.bottom === '28px', JSON.stringify(pos));
  await context.close();
});

test('dragging files over the window shows the drop hint until the last leave or the drop', async () => {
  const { context, page } = await openPage(browser);
  const state = await page.evaluate(() => {
    const dt = new DataTransfer();
    dt.items.add(new File(['# x'], 'x.md', { type: 'text/markdown' }));
    const fire = (type, el) => el.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: dt }));
    const dragging = () => document.body.classList.contains('dragging');
    const out = [];
    const a = document.getElementById('preview');
    const b = document.querySelector('.toolbar');
    fire('dragenter', a); out.push(dragging());
    fire('dragenter', b); out.push(dragging());
    fire('dragleave', a); out.push(dragging());
    fire('dragleave', b); out.push(dragging());
    fire('dragenter', a); out.push(getComputedStyle(document.querySelector('.dropmask')).display);
    fire('drop', a); out.push(dragging());
    const text = new DataTransfer();
    text.setData('text/plain', 'hello');
    a.dispatchEvent(new DragEvent('dragenter', { bubbles: true, dataTransfer: text }));
    out.push(dragging());
    return out;
  });
  assert.deepEqual(state, [true, true, true, false, 'flex', false, false]);
  await context.close();
});

test('handleMenu ignores ids it does not know', async () => {
  const { context, page } = await openPage(browser);
  const snapshot = () => page.evaluate(() => ({
    html: document.body.innerHTML,
    root: document.documentElement.className,
    storage: JSON.stringify(localStorage),
    state: JSON.stringify(window.tova.state),
  }));
  // The start's own render of the welcome document is over before the snapshot.
  await page.waitForFunction(() => window.tova.state.lastFullHtml !== '');
  // ...and so are its later renders.
  await waitRendersQuiet(page);
  const before = await snapshot();
  const handled = await page.evaluate(() => ['no-such-item', 'ai-no-such', 'strike', 'lang-'].map((id) => window.tova.handleMenu(id)));
  assert.deepEqual(handled, [false, false, false, false]);
  assert.deepEqual(await snapshot(), before);
  assert.equal(await page.evaluate(() => window.tova.handleMenu('sync-scroll')), true);
  assert.equal(await page.evaluate(() => window.tova.state.syncScroll), false);
  await context.close();
});
