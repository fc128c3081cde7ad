// Scroll synchronisation and click-to-source in the standalone page: wheel and keyboard
// jumps in the editor, wheel in the preview, a click on a table row, the switch, and an
// HTML document without source offsets.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage } from '../../helpers/page.mjs';
import { putAtTop, richDocument } from '../../helpers/scroll-sync.mjs';

let browser;
let page;
before(async () => {
  browser = await launchBrowser();
  ({ page } = await openPage(browser));
});
after(async () => { await browser?.close(); });

async function load(text, type = 'md') {
  await page.evaluate(putAtTop, [text, type]);
  await page.waitForFunction(() => window.tova.scrollSync.status().blocks > 0 || window.tova.tabs.activeTab().type === 'html');
}

/** Where the text at the editor's centre is drawn, relative to the preview's centre (px). */
const alignment = () => page.evaluate(() => {
  const ss = window.tova.scrollSync;
  const preview = document.getElementById('preview');
  const y = ss.previewOffsetToY(ss.editorCentreOffset());
  return {
    delta: y - (preview.scrollTop + preview.clientHeight / 2),
    visible: y >= preview.scrollTop && y <= preview.scrollTop + preview.clientHeight,
    editorTop: window.tova.editor.scrollTop,
    previewTop: preview.scrollTop,
  };
});

async function waitAligned(what, tolerance = 40) {
  await page.waitForFunction((tol) => {
    const ss = window.tova.scrollSync;
    const preview = document.getElementById('preview');
    const y = ss.previewOffsetToY(ss.editorCentreOffset());
    return Math.abs(y - (preview.scrollTop + preview.clientHeight / 2)) < tol;
  }, tolerance, { timeout: 5000 }).catch(async () => assert.fail(`${what}: ${JSON.stringify(await alignment())}`));
}

/** Samples a pane's scroll position ('editor' or 'preview') every frame over ms; the distinct values. */
async function valuesOver(pane, ms) {
  return page.evaluate(async ([which, span]) => {
    const read = () => (which === 'editor' ? window.tova.editor.scrollTop : document.getElementById('preview').scrollTop);
    const seen = new Set([read()]);
    const end = performance.now() + span;
    while (performance.now() < end) {
      await new Promise((r) => requestAnimationFrame(r));
      seen.add(read());
    }
    return [...seen];
  }, [pane, ms]);
}

async function centreOf(selector) {
  return page.evaluate((sel) => {
    const r = document.querySelector(sel).getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  }, selector);
}

test('wheel and keyboard in the editor move the preview to the editor\'s centre; echoes do not move the editor', async () => {
  await load(richDocument(40));
  const editorBox = await centreOf('#editor');
  await page.mouse.move(editorBox.x, editorBox.y);
  for (let i = 0; i < 6; i++) await page.mouse.wheel(0, 300);
  // The last wheel step may still be on its way: the editor has come to rest first.
  await page.waitForFunction(() => {
    const top = window.tova.editor.scrollTop;
    const now = performance.now();
    if (window.__top !== top) Object.assign(window, { __top: top, __topAt: now });
    return now - window.__topAt > 300;
  }, null, { polling: 50 });
  await waitAligned('after wheeling the editor');
  const before = await alignment();
  assert.ok(before.editorTop > 1000, 'the editor moved');
  const editorTops = await valuesOver('editor', 900);
  assert.deepEqual(editorTops, [before.editorTop], 'the preview\'s own scroll events leave the editor alone');

  // A jump to the end by keyboard pauses following; once it settles the preview follows.
  await page.mouse.click(editorBox.x, editorBox.y);
  await page.keyboard.press('Control+End');
  await page.waitForFunction(() => window.tova.scrollSync.status().paused === false && window.tova.editor.scrollTop > 5000);
  await page.waitForFunction(() => {
    const preview = document.getElementById('preview');
    return preview.scrollTop > 0.95 * (preview.scrollHeight - preview.clientHeight);
  }, null, { timeout: 5000 }).catch(async () => assert.fail(`after Ctrl+End: ${JSON.stringify(await alignment())}`));
  assert.ok((await alignment()).visible, 'the end of the text shows in the preview');
});

test('the editor\'s own scroll bar dragged to the end brings the preview along', async () => {
  await load(richDocument(60));
  const sb = await page.evaluate(() => {
    const t = document.querySelector('.tova-sb').getBoundingClientRect();
    const h = document.querySelector('.tova-sb-thumb').getBoundingClientRect();
    return { x: h.left + h.width / 2, y: h.top + h.height / 2, bottom: t.bottom + 40 };
  });
  await page.mouse.move(sb.x, sb.y);
  await page.mouse.down();
  for (let i = 1; i <= 10; i++) await page.mouse.move(sb.x, sb.y + ((sb.bottom - sb.y) * i) / 10);
  assert.equal(await page.evaluate(() => window.tova.scrollSync.status().paused), true, 'following is paused while dragging');
  await page.mouse.up();
  await page.waitForFunction(() => {
    const ss = window.tova.scrollSync;
    const preview = document.getElementById('preview');
    const y = ss.previewOffsetToY(ss.editorCentreOffset());
    const e = window.tova.editor;
    return e.scrollTop >= e.scrollHeight - e.clientHeight - 2 && !ss.status().paused
      && y >= preview.scrollTop && y <= preview.scrollTop + preview.clientHeight
      && preview.scrollTop > 0.9 * (preview.scrollHeight - preview.clientHeight);
  }, null, { timeout: 5000 }).catch(async () => assert.fail(JSON.stringify(await alignment())));
});

test('wheel in the preview moves the editor to the text at the preview\'s centre', async () => {
  await load(richDocument(40));
  const box = await centreOf('#preview');
  await page.mouse.move(box.x, box.y);
  for (let i = 0; i < 5; i++) await page.mouse.wheel(0, 400);
  await page.waitForFunction(() => document.getElementById('preview').scrollTop > 1500);
  await page.waitForFunction(() => {
    const ss = window.tova.scrollSync;
    const editor = window.tova.editor;
    const want = ss.offToEditorY(ss.previewCentreOffset());
    return Math.abs(want - (editor.scrollTop + editor.clientHeight / 2)) < 60;
  }, null, { timeout: 5000 });
});

test('a click on a table row puts the caret on its line; the preview stays put for 1.3 s', async () => {
  await load(richDocument(40));
  const rowText = '| row 12.3 |';
  await page.evaluate(() => {
    const row = [...document.querySelectorAll('#preview tr')].find((tr) => tr.textContent.includes('row 12.3'));
    row.scrollIntoView({ block: 'center' });
  });
  await page.waitForFunction(() => window.tova.scrollSync.status().paused === false);
  const target = await page.evaluate(() => {
    const row = [...document.querySelectorAll('#preview tr')].find((tr) => tr.textContent.includes('row 12.3'));
    const r = row.getBoundingClientRect();
    return { x: r.left + 10, y: r.top + 2, previewTop: document.getElementById('preview').scrollTop };
  });
  await page.mouse.click(target.x, target.y);
  const tops = await valuesOver('preview', 1300);
  assert.deepEqual(tops, [target.previewTop], 'the preview did not move');
  // The row's source line; a press near the row's top lands at its start.
  const line = await page.evaluate((t) => {
    const from = window.tova.editor.value.indexOf(t);
    return { from, to: window.tova.editor.value.indexOf('\n', from) };
  }, rowText);
  await page.waitForFunction(({ from, to }) => {
    const at = window.tova.editor.selectionStart;
    return at >= from && at < from + (to - from) / 4;
  }, line, { timeout: 5000 });
  const caret = await page.evaluate(() => {
    const { editor } = window.tova;
    const y = window.tova.scrollSync.offToEditorY(editor.selectionStart);
    return { y: y - editor.scrollTop, h: editor.clientHeight };
  });
  assert.ok(caret.y > caret.h * 0.3 && caret.y < caret.h * 0.7, `the caret's line is centred: ${JSON.stringify(caret)}`);
});

test('with the switch off nothing follows, but a click in the editor still centres the caret\'s text', async () => {
  await load(richDocument(40));
  await page.evaluate(() => window.tova.toggleSync());
  try {
    const box = await centreOf('#editor');
    await page.mouse.move(box.x, box.y);
    for (let i = 0; i < 4; i++) await page.mouse.wheel(0, 300);
    await page.waitForFunction(() => window.tova.editor.scrollTop > 600);
    assert.deepEqual(await valuesOver('preview', 700), [0]);
    await page.mouse.click(box.x, box.y);
    await waitAligned('after a click in the editor', 60);
  } finally {
    await page.evaluate(() => window.tova.toggleSync());
  }
});

test('an HTML document follows proportionally', async () => {
  const html = Array.from({ length: 150 }, (_, i) => `<h3>Part ${i}</h3><p>${'text '.repeat(60)}</p>`).join('\n');
  await load(html, 'html');
  assert.equal(await page.evaluate(() => document.querySelectorAll('#preview [data-src-offset]').length), 0);
  const box = await centreOf('#editor');
  await page.mouse.move(box.x, box.y);
  for (let i = 0; i < 5; i++) await page.mouse.wheel(0, 300);
  await page.waitForFunction(() => {
    const e = window.tova.editor;
    const p = document.getElementById('preview');
    const ef = e.scrollTop / (e.scrollHeight - e.clientHeight);
    const pf = p.scrollTop / (p.scrollHeight - p.clientHeight);
    return ef > 0.05 && Math.abs(ef - pf) < 0.01;
  }, null, { timeout: 5000 });
  await page.evaluate(() => { window.tova.tabs.activeTab().type = 'md'; });
});

test('editor zoom re-measures the editor\'s line height', async () => {
  const before = await page.evaluate(() => window.tova.scrollSync.editorLineHeight());
  assert.ok(Math.abs(before - 14 * 1.7) < 0.5, `14 px at line height 1.7: ${before}`);
  await page.click('#ez-in');
  try {
    await page.waitForFunction(() => Math.abs(window.tova.scrollSync.editorLineHeight() - 15.4 * 1.7) < 0.5, null, { timeout: 3000 });
  } finally {
    await page.click('#ez-lvl');
  }
  await page.waitForFunction((h) => window.tova.scrollSync.editorLineHeight() === h, before);
});
