// Scroll synchronisation in the real application (its own engine lays the panes out):
// a long document rich in headings, tables, code and formulas dragged to its end by the
// editor's scroll bar and by the preview's, a click on a table row, and an HTML document.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useSharedApp, waitFor } from './harness.mjs';
import { drag, putAtTop, richDocument } from '../../helpers/scroll-sync.mjs';

const shared = useSharedApp();

const poll = (page, fn, what, arg, timeout = 15000) => waitFor(() => page.evaluate(fn, arg), { what, timeout });

async function load(page, text, type = 'md') {
  await page.evaluate(putAtTop, [text, type]);
  await poll(page, () => window.tova.scrollSync.status().blocks > 0 || window.tova.tabs.activeTab().type === 'html', 'the preview measured');
}

/** Where the text at the editor's centre is drawn in the preview. */
const alignment = (page) => page.evaluate(() => {
  const ss = window.tova.scrollSync;
  const preview = document.getElementById('preview');
  const y = ss.previewOffsetToY(ss.editorCentreOffset());
  const max = preview.scrollHeight - preview.clientHeight;
  return {
    delta: y - (preview.scrollTop + preview.clientHeight / 2),
    visible: y >= preview.scrollTop && y <= preview.scrollTop + preview.clientHeight,
    atEnd: preview.scrollTop >= max - 2,
    editorEnd: window.tova.editor.scrollTop >= window.tova.editor.scrollHeight - window.tova.editor.clientHeight - 2,
    previewTop: preview.scrollTop,
    editorTop: window.tova.editor.scrollTop,
  };
});

/** The preview shows the editor's centre: centred, or as near as the end of its range lets it. */
async function waitShowsEditorCentre(page, what) {
  let last = null;
  try {
    await waitFor(async () => {
      last = await alignment(page);
      return last.visible && (Math.abs(last.delta) < 40 || last.atEnd) && last.editorEnd;
    }, { what, timeout: 8000 });
  } catch {
    assert.fail(`${what}: ${JSON.stringify(last)}`);
  }
}

/** Samples the preview's scroll position every frame over ms; the distinct values. */
const previewTopsOver = (page, ms) => page.evaluate(async (span) => {
  const preview = document.getElementById('preview');
  const seen = new Set([preview.scrollTop]);
  const end = performance.now() + span;
  while (performance.now() < end) {
    await new Promise((r) => requestAnimationFrame(r));
    seen.add(preview.scrollTop);
  }
  return [...seen];
}, ms);

test('dragged to the end by either scroll bar, the preview shows the text at the editor\'s centre', async () => {
  const page = shared.main;
  await load(page, richDocument(250));

  // The editor's own scroll bar: its thumb to the bottom of the track.
  const sb = await poll(page, () => {
    const track = document.querySelector('.tova-sb');
    const thumb = document.querySelector('.tova-sb-thumb');
    if (!track || track.hidden) return null;
    const t = track.getBoundingClientRect();
    const h = thumb.getBoundingClientRect();
    return { x: h.left + h.width / 2, y: h.top + h.height / 2, bottom: t.bottom + 40 };
  }, 'the editor\'s scroll bar');
  await drag(page, sb, { x: sb.x, y: sb.bottom });
  await waitShowsEditorCentre(page, 'after the editor\'s scroll bar');

  // Back to the top, then the preview's native scroll bar to the bottom.
  await page.evaluate(() => {
    window.tova.editor.scrollTop = 0;
    document.getElementById('preview').scrollTop = 0;
  });
  await poll(page, () => window.tova.scrollSync.status().paused === false && window.tova.editor.scrollTop === 0, 'both at the top');
  const bar = await page.evaluate(() => {
    const p = document.getElementById('preview');
    const r = p.getBoundingClientRect();
    const width = p.offsetWidth - p.clientWidth;
    return { x: r.right - Math.max(1, width / 2), top: r.top, bottom: r.bottom, width };
  });
  assert.ok(bar.width > 0, 'the preview has a scroll bar');
  // The thumb is at the top of the track, just below the arrow button.
  await drag(page, { x: bar.x, y: bar.top + bar.width + 4 }, { x: bar.x, y: bar.bottom + 40 });
  await poll(page, () => {
    const p = document.getElementById('preview');
    return p.scrollTop >= p.scrollHeight - p.clientHeight - 2;
  }, 'the preview at its end');
  await waitShowsEditorCentre(page, 'after the preview\'s scroll bar');
});

test('a click on a table row puts the caret on the row\'s line and the preview stays put for 1.3 s', async () => {
  const page = shared.main;
  // 59 sections: 296 blocks, all mounted (more would be virtualised, the row not in the page).
  await load(page, richDocument(59));
  const rowText = '| row 37.4 |';
  await page.evaluate(() => {
    const row = [...document.querySelectorAll('#preview tr')].find((tr) => tr.textContent.includes('row 37.4'));
    row.scrollIntoView({ block: 'center' });
  });
  await poll(page, () => window.tova.scrollSync.status().paused === false, 'following settled');
  const target = await page.evaluate(() => {
    const row = [...document.querySelectorAll('#preview tr')].find((tr) => tr.textContent.includes('row 37.4'));
    const r = row.getBoundingClientRect();
    return { x: r.left + 10, y: r.top + 2, previewTop: document.getElementById('preview').scrollTop };
  });
  await page.mouse.click(target.x, target.y);
  assert.deepEqual(await previewTopsOver(page, 1300), [target.previewTop], 'the preview did not move');
  const line = await page.evaluate((t) => {
    const from = window.tova.editor.value.indexOf(t);
    return { from, to: window.tova.editor.value.indexOf('\n', from) };
  }, rowText);
  await poll(page, ({ from, to }) => {
    const at = window.tova.editor.selectionStart;
    return at >= from && at < from + (to - from) / 4;
  }, 'the caret on the row\'s line', line);
  const caret = await page.evaluate(() => {
    const { editor } = window.tova;
    return { y: window.tova.scrollSync.offToEditorY(editor.selectionStart) - editor.scrollTop, h: editor.clientHeight };
  });
  assert.ok(caret.y > caret.h * 0.3 && caret.y < caret.h * 0.7, `the caret's line is centred: ${JSON.stringify(caret)}`);
});

test('an HTML document follows the editor proportionally', async () => {
  const page = shared.main;
  // 140 parts: 280 elements, all mounted (more would be virtualised with estimated heights).
  const html = Array.from({ length: 140 }, (_, i) => `<h3>Part ${i}</h3><p>${'text '.repeat(60)}</p>`).join('\n');
  await load(page, html, 'html');
  assert.equal(await page.evaluate(() => document.querySelectorAll('#preview [data-src-offset]').length), 0);
  const box = await page.evaluate(() => {
    const r = document.getElementById('editor').getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  await page.mouse.move(box.x, box.y);
  for (let i = 0; i < 5; i++) await page.mouse.wheel(0, 300);
  await poll(page, () => {
    const e = window.tova.editor;
    const p = document.getElementById('preview');
    const ef = e.scrollTop / (e.scrollHeight - e.clientHeight);
    const pf = p.scrollTop / (p.scrollHeight - p.clientHeight);
    return ef > 0.05 && Math.abs(ef - pf) < 0.01;
  }, 'the preview at the editor\'s fraction');
  await page.evaluate(() => { window.tova.tabs.activeTab().type = 'md'; });
});
