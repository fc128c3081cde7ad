// When the preview renders: once per burst of typing after the debounce (longer for
// large texts), and not at all in editor-only view until the preview is shown.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage } from '../../helpers/page.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// Records every mount into the preview (its children replaced) and every key press,
// on the page's clock.
function recordMountsAndKeys() {
  window.__mounts = [];
  window.__keys = [];
  const preview = document.getElementById('preview');
  new MutationObserver((records) => {
    if (records.some((r) => r.target === preview && r.addedNodes.length > 0)) window.__mounts.push(performance.now());
  }).observe(preview, { childList: true });
  window.addEventListener('keydown', () => window.__keys.push(performance.now()), true);
}

const timeline = (page) => page.evaluate(() => ({ mounts: [...window.__mounts], keys: [...window.__keys] }));

/**
 * Every render came at least `delay` ms after the key before it, and a burst rendered
 * once: more renders only where the keys themselves paused that long (a loaded
 * machine may deliver a key late).
 */
function assertDebounced({ mounts, keys }, delay) {
  const pauses = keys.slice(1).filter((k, i) => k - keys[i] >= delay - 10).length;
  assert.ok(mounts.length >= 1 && mounts.length <= 1 + pauses, `${mounts.length} renders for ${keys.length} keys, ${pauses} pauses`);
  for (const m of mounts) {
    const lastKey = keys.filter((k) => k < m).at(-1);
    assert.ok(m - lastKey >= delay - 5, `rendered ${(m - lastKey).toFixed(0)} ms after a key`);
  }
}

/** Puts a text in, waits until the preview has rendered it and stayed quiet, and clears the records. */
async function settled(page, text) {
  await page.evaluate((t) => { window.tova.editor.value = t; }, text);
  await page.waitForFunction((n) => window.tova.state.srcText.length === n, text.length);
  // The boot renders once more shortly after it has finished.
  for (let seen = -1; ;) {
    const now = await page.evaluate(() => window.__mounts.length);
    if (now === seen) break;
    seen = now;
    await page.waitForTimeout(600);
  }
  await page.evaluate(() => { window.__mounts.length = 0; window.__keys.length = 0; });
}

test('typing renders once, 120 ms after the last keystroke', async () => {
  const { context, page, errors } = await openPage(browser);
  await page.evaluate(recordMountsAndKeys);
  await settled(page, 'start');
  await page.click('#editor .cm-content');
  await page.keyboard.press('End');
  await page.keyboard.type(' typed quickly', { delay: 25 });
  await page.waitForTimeout(500);
  assertDebounced(await timeline(page), 120);
  assert.equal(await page.$eval('#preview p', (p) => p.textContent), 'start typed quickly');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a 100,000-character document renders once, 450 ms after a burst', async () => {
  const { context, page, errors } = await openPage(browser);
  await page.evaluate(recordMountsAndKeys);
  const para = 'Lorem ipsum dolor sit amet, with $x_1$ and `code` in it.\n\n';
  const big = para.repeat(Math.ceil(100000 / para.length)).slice(0, 100000);
  await settled(page, big);
  await page.click('#editor .cm-content');
  await page.keyboard.press('Control+End');
  for (const ch of 'burst') {
    await page.keyboard.type(ch);
    await page.waitForTimeout(150); // longer than the short debounce, shorter than the long one
  }
  await page.waitForFunction(() => window.__mounts.length > 0, null, { timeout: 10000 });
  await page.waitForTimeout(700);
  assertDebounced(await timeline(page), 450);
  assert.ok((await page.$eval('#preview', (p) => p.lastElementChild.textContent)).endsWith('burst'));
  assert.deepEqual(errors, []);
  await context.close();
});

test('editor-only view renders nothing while typing; split view renders once, at once', async () => {
  const { context, page, errors } = await openPage(browser);
  await page.evaluate(recordMountsAndKeys);
  await settled(page, '# Before');
  await page.evaluate(() => window.tova.handleMenu('view-editor'));
  await page.click('#editor .cm-content');
  await page.keyboard.press('End');
  await page.keyboard.type(' and after', { delay: 20 });
  await page.waitForTimeout(400);
  assert.equal((await timeline(page)).mounts.length, 0, 'no render in editor-only view');
  assert.equal(await page.$eval('#preview h1', (h) => h.textContent), 'Before');
  assert.equal(await page.evaluate(() => window.tova.state.previewDirty), true);

  const shown = await page.evaluate(() => {
    window.tova.handleMenu('view-split');
    return document.querySelector('#preview h1').textContent; // synchronously, no diagrams to wait for
  });
  assert.equal(shown, 'Before and after');
  await page.waitForTimeout(300);
  assert.equal((await timeline(page)).mounts.length, 1);
  assert.equal(await page.evaluate(() => window.tova.state.previewDirty), false);
  assert.deepEqual(errors, []);
  await context.close();
});
