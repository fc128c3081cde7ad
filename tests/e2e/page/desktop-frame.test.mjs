// The window's frame as a desktop user meets it: the empty state's own New and Open, a
// status bar with nothing stale in it, a toolbar that stays one row at the smallest window,
// and a tab strip that keeps the active tab in view.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage } from '../../helpers/page.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

/** The narrowest document window the host allows, in logical pixels. */
const MIN_WINDOW_WIDTH = 720;

const HOST = { app_icon_path: '/data/tova_icon.png', claim_file: false, file_mtime: 100 };

const closeAll = (page) => page.evaluate(async () => {
  for (const tab of [...window.tova.state.tabs]) await window.tova.tabs.closeTab(tab.id);
});
const statusBar = (page) => page.evaluate(() => ['wc', 's-path', 's-cursor'].map((id) => document.getElementById(id).textContent));

test('the empty state offers New and Open, and the status bar keeps nothing of the closed document', async () => {
  const { context, page, errors } = await openPage(browser, {
    bridge: { label: 'main', answers: { ...HOST, pick_and_read: { path: '/d/a.md', name: 'a.md', content: '# A\n\nsome words here' } } },
  });
  await page.evaluate(() => window.tova.setLang('en'));
  await page.evaluate(() => {
    const tab = window.tova.tabs.createTab({ name: 'first.md', path: '/d/first.md', content: 'one two three\nfour' });
    window.tova.tabs.switchTab(tab.id);
  });
  await page.waitForFunction(() => document.getElementById('s-path').textContent === '/d/first.md');
  await closeAll(page);

  assert.deepEqual(await statusBar(page), ['', '', '']);
  const buttons = await page.$$eval('#empty-state button', (els) => els.map((el) => [el.dataset.act, el.textContent.trim()]));
  assert.deepEqual(buttons, [['new', 'New'], ['open', 'Open']]);
  // A render finishing after the close must not bring the old counts back.
  await page.evaluate(() => window.tova.render(true));
  assert.deepEqual(await statusBar(page), ['', '', '']);

  await page.click('#empty-state [data-act="new"]');
  await page.waitForFunction(() => window.tova.state.tabs.length === 1);
  assert.equal(await page.evaluate(() => document.getElementById('main').classList.contains('no-tabs')), false);
  assert.deepEqual(await statusBar(page), ['0 words', 'Untitled.md', 'Ln 1, Col 1']);

  await closeAll(page);
  await page.click('#empty-state [data-act="open"]');
  await page.waitForFunction(() => window.tova.tabs.activeTab()?.path === '/d/a.md');
  await page.waitForFunction(() => document.getElementById('wc').textContent === '4 words');
  assert.equal(await page.$eval('#s-path', (el) => el.textContent), '/d/a.md');
  assert.deepEqual(errors, []);
  await context.close();
});

/** Where each toolbar control is: in the row (with its top) or in the "more" pop-up. */
const toolbarPlaces = (page) => page.evaluate(() => {
  const pop = document.getElementById('tb-more-pop');
  return [...document.querySelectorAll('#toolbar .tb-btn:not(#tb-more)')].map((el) => ({
    name: el.dataset.md || el.dataset.act || el.id,
    inPop: pop.contains(el),
    top: Math.round(el.getBoundingClientRect().top),
    right: el.getBoundingClientRect().right,
  }));
});

test('at the smallest window the toolbar is one row; what does not fit is in the "more" pop-up and works there', async () => {
  const { context, page, errors } = await openPage(browser);
  const full = (await toolbarPlaces(page)).map((p) => p.name);
  for (const lang of ['zh', 'en']) {
    await page.setViewportSize({ width: 1200, height: 600 });
    await page.evaluate((l) => window.tova.setLang(l), lang);
    await page.setViewportSize({ width: MIN_WINDOW_WIDTH, height: 600 });
    await page.waitForFunction(() => !document.getElementById('tb-more').hidden);

    const places = await toolbarPlaces(page);
    assert.deepEqual(places.map((p) => p.name).sort(), [...full].sort(), `${lang}: every control is somewhere`);
    const row = places.filter((p) => !p.inPop);
    assert.ok(places.some((p) => p.inPop), `${lang}: something moved into the pop-up`);
    assert.deepEqual([...new Set(row.map((p) => p.top))].length, 1, `${lang}: the row does not wrap`);
    assert.ok(row.every((p) => p.right <= MIN_WINDOW_WIDTH), `${lang}: nothing sticks out of the window`);
    const toolbarHeight = await page.$eval('#toolbar', (el) => el.getBoundingClientRect().height);
    assert.ok(toolbarHeight < 40, `${lang}: one row high (${toolbarHeight})`);
  }

  // The pop-up's buttons keep their commands, and choosing one closes it.
  await page.click('#tb-more');
  assert.equal(await page.$eval('#tb-more', (el) => el.getAttribute('aria-expanded')), 'true');
  const popBox = await page.$eval('#tb-more-pop', (el) => { const r = el.getBoundingClientRect(); return [r.left, r.right]; });
  assert.ok(popBox[0] >= 0 && popBox[1] <= MIN_WINDOW_WIDTH, `the pop-up stays inside the window (${popBox})`);
  const before = await page.evaluate(() => window.tova.editor.value);
  await page.click('#tb-more-pop [data-md="hr"]');
  assert.equal(await page.$eval('#tb-more-pop', (el) => el.hidden), true);
  const after = await page.evaluate(() => window.tova.editor.value);
  assert.notEqual(after, before);
  assert.match(after, /---/);

  // With room again, everything is back in its place and order.
  await page.setViewportSize({ width: 1200, height: 600 });
  await page.waitForFunction(() => document.getElementById('tb-more').hidden);
  const wide = await toolbarPlaces(page);
  assert.deepEqual(wide.map((p) => p.name), full);
  assert.ok(wide.every((p) => !p.inPop));
  assert.deepEqual(errors, []);
  await context.close();
});

/** The active tab's box against the strip's visible box, and whether a scroll bar takes room. */
const activeInStrip = (page) => page.evaluate(() => {
  const strip = document.getElementById('tabs');
  const view = strip.getBoundingClientRect();
  const tab = strip.querySelector('.tab.active').getBoundingClientRect();
  return {
    // scrollLeft is whole pixels: a fraction of one may stay hidden.
    inside: tab.left >= view.left - 1 && tab.right <= view.right + 1 && view.width > 0,
    bar: strip.offsetHeight - strip.clientHeight,
  };
});

test('the tab strip scrolls without a bar and always shows the active tab, in every view', async () => {
  const { context, page, errors } = await openPage(browser);
  await page.evaluate(() => {
    for (let i = 0; i < 9; i++) window.tova.tabs.createTab({ name: `a-rather-long-document-name-${i}.md`, content: `# ${i}` });
  });
  for (const pick of ['last', 'first', 'middle']) {
    await page.evaluate((p) => {
      const { tabs, state } = window.tova;
      const list = state.tabs;
      const tab = p === 'last' ? list.at(-1) : p === 'first' ? list[0] : list[5];
      tabs.switchTab(tab.id);
    }, pick);
    assert.deepEqual(await activeInStrip(page), { inside: true, bar: 0 }, pick);
  }
  assert.equal(await page.$eval('.tabs-scroll-end', (el) => el.hidden), false, 'the arrows show when the tabs overflow');

  // The wheel turns into a sideways scroll.
  const from = await page.$eval('#tabs', (el) => el.scrollLeft);
  const box = await page.$eval('#tabs', (el) => { const r = el.getBoundingClientRect(); return [r.left + 40, r.top + r.height / 2]; });
  await page.mouse.move(box[0], box[1]);
  await page.mouse.wheel(0, 200);
  await page.waitForFunction((f) => document.getElementById('tabs').scrollLeft !== f, from);

  // Preview-only view keeps the strip; a new tab there is brought into view too.
  await page.evaluate(() => window.tova.setViewMode('preview'));
  await page.evaluate(() => window.tova.handleMenu('new'));
  assert.deepEqual(await activeInStrip(page), { inside: true, bar: 0 });
  await page.evaluate(() => window.tova.setViewMode('split'));
  assert.deepEqual(await activeInStrip(page), { inside: true, bar: 0 });
  assert.equal(await page.$eval('#tabs', (el) => el.closest('.pane').id), 'pane-editor');
  assert.deepEqual(errors, []);
  await context.close();
});
