// The editor's own undo and redo through the toolbar buttons and the keys: typing is
// grouped by pauses, formatting is a step of its own, a reset (tab switch) ends history.
// The page runs on a stopped clock, so a pause is exactly as long as the test makes it,
// whatever the load on the machine.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage } from '../../helpers/page.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

/** The page on its stopped clock, with what the boot left pending run. */
async function openStill() {
  const opened = await openPage(browser, { clock: true });
  await opened.page.clock.runFor(1000);
  return opened;
}

/** Loads text as a tab load does and puts the caret at its end, focused. */
async function load(page, text) {
  await page.evaluate((t) => {
    const ed = window.tova.editor;
    ed.value = t;
    ed.resetHistory();
    ed.setSelectionRange(t.length);
    ed.focus();
  }, text);
}

const value = (page) => page.evaluate(() => window.tova.editor.value);

test('pauses over 200 ms split typing into steps; buttons and keys walk them both ways', async () => {
  const { context, page, errors } = await openStill();
  await load(page, 'start ');
  // A gap of 199 ms restarts the wait: "ab" stays one step; 200 ms of quiet end it.
  await page.keyboard.type('a');
  await page.clock.runFor(199);
  await page.keyboard.type('b');
  await page.clock.runFor(200);
  await page.keyboard.type('c');
  await page.clock.runFor(200);
  await page.keyboard.type('xyz');
  await page.clock.runFor(200);

  const seen = [];
  await page.keyboard.press('Control+KeyZ');
  seen.push(await value(page));
  await page.click('#undo-btn');
  seen.push(await value(page));
  await page.click('#undo-btn');
  seen.push(await value(page));
  await page.click('#undo-btn');
  seen.push(await value(page));
  await page.keyboard.press('Control+KeyZ');
  seen.push(await value(page));
  assert.deepEqual(seen, ['start abc', 'start ab', 'start ', 'start ', 'start '],
    'a burst is one step, a pause of 200 ms makes a new one, and undo stops at the loaded text');
  const caret = await page.evaluate(() => [window.tova.editor.selectionStart, window.tova.editor.selectionEnd]);
  assert.deepEqual(caret, [6, 6], 'the caret of the restored state comes back');

  const redone = [];
  await page.click('#redo-btn');
  redone.push(await value(page));
  await page.keyboard.press('Control+KeyY');
  redone.push(await value(page));
  await page.keyboard.press('Control+Shift+KeyZ');
  redone.push(await value(page));
  await page.keyboard.press('Control+KeyY');
  redone.push(await value(page));
  assert.deepEqual(redone, ['start ab', 'start abc', 'start abcxyz', 'start abcxyz']);
  assert.equal(await page.evaluate(() => document.activeElement?.classList.contains('cm-content')), true,
    'the buttons leave the focus in the editor');

  await page.keyboard.press('Control+KeyZ');
  await page.keyboard.type('!');
  await page.clock.runFor(200);
  await page.keyboard.press('Control+KeyY');
  assert.equal(await value(page), 'start abc!', 'new typing forgets what could be redone');
  await page.clock.runFor(1000);
  assert.equal(await page.$eval('#preview', (p) => p.textContent.trim()), 'start abc!', 'the preview follows');
  assert.deepEqual(errors, []);
  await context.close();
});

test('typing just before a formatting command stays a step of its own; undo right away records it', async () => {
  const { context, page } = await openStill();
  await load(page, 'x ');
  await page.keyboard.type('word');
  await page.keyboard.press('Shift+Home');
  await page.keyboard.press('Control+KeyB');
  assert.equal(await value(page), '**x word**');
  await page.keyboard.press('Control+KeyZ');
  assert.equal(await value(page), 'x word', 'the bold step goes first');
  await page.keyboard.press('Control+KeyZ');
  assert.equal(await value(page), 'x ', 'then the typing before it');

  await page.keyboard.type('fast');
  await page.clock.runFor(199);
  await page.keyboard.press('Control+KeyZ');
  assert.equal(await value(page), 'x ', 'typing still waiting for its pause is undone at once');
  await context.close();
});

test('after a reset (what a tab switch does) undo does nothing', async () => {
  const { context, page } = await openStill();
  await load(page, 'first tab text');
  await page.keyboard.type(' more');
  await page.clock.runFor(200);
  await page.evaluate(() => {
    window.tova.editor.value = 'second tab text';
    window.tova.editor.resetHistory();
  });
  await page.click('#undo-btn');
  await page.keyboard.press('Control+KeyZ');
  await page.click('#redo-btn');
  assert.equal(await value(page), 'second tab text', "never the previous tab's text");
  await context.close();
});
