// When the preview renders: once per burst of typing after the debounce (longer for
// large texts), and not at all in editor-only view until the preview is shown. The page
// runs on a stopped clock that the test moves on, so every wait is exactly as long as
// the test says, whatever the load on the machine.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage } from '../../helpers/page.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// Counts the renders mounted into the preview: its children replaced, or (a virtualised
// preview keeps its frame and the copies of unchanged blocks) a mount with new markup.
// A virtualised preview following its scroll mounts neither.
function countMounts() {
  window.__mounts = 0;
  const preview = document.getElementById('preview');
  let html = window.tova.state.lastFullHtml;
  new MutationObserver((records) => {
    const replaced = records.some((r) => r.type === 'childList' && r.target === preview && r.addedNodes.length > 0);
    const mounted = records.some((r) => r.type === 'attributes') && window.tova.state.lastFullHtml !== html;
    if (replaced || mounted) window.__mounts++;
    html = window.tova.state.lastFullHtml;
  }).observe(preview, { childList: true, attributes: true, attributeFilter: ['data-render-gen'] });
}

const mounts = (page) => page.evaluate(() => window.__mounts);

/**
 * Opens the page on its stopped clock with `text` in the editor and rendered, nothing
 * left pending, the caret at the end of the text and then the mount count at zero.
 */
async function openWith(text) {
  const opened = await openPage(browser, { clock: true });
  const { page } = opened;
  await page.evaluate(countMounts);
  await page.evaluate((t) => { window.tova.editor.value = t; }, text);
  await page.clock.runFor(1000);
  // A first formula waits for its library, which loads in real time, not on the page's clock.
  const rendered = () => page.evaluate(() => window.tova.state.srcText.length);
  for (let i = 0; i < 200 && (await rendered()) !== text.length; i++) await new Promise((r) => setTimeout(r, 50));
  assert.equal(await rendered(), text.length, 'the text is rendered');
  await page.click('#editor .cm-content');
  await page.clock.runFor(1000);
  await page.keyboard.press('Control+End');
  // The preview follows the caret's jump first (a virtualised one mounts what comes in view).
  await page.clock.runFor(1000);
  await page.evaluate(() => { window.__mounts = 0; });
  return opened;
}

/** Types `keys` one by one, moving the clock on by `gapMs` after each key but the last. */
async function typeSpaced(page, keys, gapMs) {
  for (const [i, ch] of [...keys].entries()) {
    await page.keyboard.type(ch);
    if (i < keys.length - 1) await page.clock.runFor(gapMs);
  }
}

/** With the keys typed: no render until `delayMs` after the last one, then exactly one. */
async function assertOneRenderAfter(page, delayMs) {
  await page.clock.runFor(delayMs - 1);
  assert.equal(await mounts(page), 0, `none ${delayMs - 1} ms after the last key`);
  await page.clock.runFor(1);
  assert.equal(await mounts(page), 1, `one render ${delayMs} ms after it`);
  await page.clock.runFor(2000);
  assert.equal(await mounts(page), 1, 'and no other');
}

test('typing renders once, 120 ms after the last keystroke', async () => {
  const { context, page, errors } = await openWith('start');
  // Keys 100 ms apart: each restarts the wait, so 1.3 s of typing renders nothing.
  await typeSpaced(page, ' typed quickly', 100);
  assert.equal(await mounts(page), 0, 'no render while the keys come faster than 120 ms');
  await assertOneRenderAfter(page, 120);
  assert.equal(await page.$eval('#preview p', (p) => p.textContent), 'start typed quickly');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a 100,000-character document renders once, 450 ms after a burst', async () => {
  const para = 'Lorem ipsum dolor sit amet, with $x_1$ and `code` in it.\n\n';
  const big = para.repeat(Math.ceil(100000 / para.length)).slice(0, 100000);
  const { context, page, errors } = await openWith(big);
  // Keys 150 ms apart: longer than the short debounce, shorter than the long one.
  await typeSpaced(page, 'burst', 150);
  assert.equal(await mounts(page), 0, 'no render between keys 150 ms apart');
  await assertOneRenderAfter(page, 450);
  // The mount holds the burst (virtualised: in its kept HTML, the end not being in view).
  assert.ok(await page.evaluate(() => window.tova.state.lastFullHtml.includes('burst</p>')));
  assert.deepEqual(errors, []);
  await context.close();
});

test('editor-only view renders nothing while typing; split view renders once, at once', async () => {
  const { context, page, errors } = await openWith('# Before');
  await page.evaluate(() => window.tova.handleMenu('view-editor'));
  await page.keyboard.type(' and after');
  await page.clock.runFor(2000);
  assert.equal(await mounts(page), 0, 'no render in editor-only view');
  assert.equal(await page.$eval('#preview h1', (h) => h.textContent), 'Before');
  assert.equal(await page.evaluate(() => window.tova.state.previewDirty), true);

  const shown = await page.evaluate(() => {
    window.tova.handleMenu('view-split');
    return document.querySelector('#preview h1').textContent; // synchronously, no diagrams to wait for
  });
  assert.equal(shown, 'Before and after');
  await page.clock.runFor(2000);
  assert.equal(await mounts(page), 1, 'rendered once, with nothing left pending');
  assert.equal(await page.evaluate(() => window.tova.state.previewDirty), false);
  assert.deepEqual(errors, []);
  await context.close();
});

test('what else renders: theme and language once after the delay; a tab switch drops the pending render, a background close keeps it', async () => {
  const { context, page, errors } = await openWith('# One');
  const h1 = () => page.$eval('#preview h1', (h) => h.textContent);

  await page.evaluate(() => window.tova.toggleTheme());
  await assertOneRenderAfter(page, 120);
  await page.evaluate(() => { window.__mounts = 0; window.tova.setLang('en'); });
  await assertOneRenderAfter(page, 120);

  // Typed in tab one, then another tab is shown before the render is due: only that tab renders.
  await page.evaluate(() => { window.__mounts = 0; });
  await page.keyboard.type(' typed');
  const second = await page.evaluate(() => {
    const tab = window.tova.tabs.createTab({ name: 'two.md', content: '# Two' });
    window.tova.tabs.switchTab(tab.id);
    return tab.id;
  });
  await page.clock.runFor(50);
  assert.equal(await mounts(page), 1, 'the new tab renders on the next frame');
  assert.equal(await h1(), 'Two');
  await page.clock.runFor(2000);
  assert.equal(await mounts(page), 1, 'the first tab\'s pending render was dropped');

  // Typed in tab two, then the first tab (its edit set aside) closes in the background: the render still comes.
  await page.evaluate(() => { window.__mounts = 0; });
  await page.click('#editor .cm-content');
  await page.keyboard.press('Control+End');
  await page.keyboard.type('!');
  const first = await page.evaluate((id) => window.tova.state.tabs.find((tab) => tab.id !== id).id, second);
  await page.evaluate((id) => { window.tova.state.tabs.find((tab) => tab.id === id).dirty = false; }, first);
  assert.equal(await page.evaluate((id) => window.tova.tabs.closeTab(id), first), true);
  await assertOneRenderAfter(page, 120);
  assert.equal(await h1(), 'Two!');
  assert.deepEqual(errors, []);
  await context.close();
});
