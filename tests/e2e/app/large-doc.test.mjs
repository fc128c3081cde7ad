// Large documents in the real application: generated 1 MB and 5 MB documents rich in
// formulas, code and tables, opened from the command line (the first in the main
// window, the second in a file window), scrolled to the end by the editor's scroll bar
// and by the preview's, and a click on a table row in the preview.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { useSharedApp, waitFor } from './harness.mjs';
import { generateLargeDoc } from '../../helpers/large-doc-gen.mjs';
import { drag } from '../../helpers/scroll-sync.mjs';

// The command line's first file opens in the main window, the second in a file window in
// front of it. The file window's document is checked first, then that window closes and
// the main window's (a window behind another draws no frames).
const DOCS = [
  { label: 'main', name: 'one-mb.md', bytes: 1_000_000 },
  { label: 'file-1', name: 'five-mb.md', bytes: 5_000_000 },
];
const ORDER = [DOCS[1], DOCS[0]];

const shared = useSharedApp((sandbox) => {
  const args = [];
  for (const d of DOCS) {
    d.text = generateLargeDoc(d.bytes);
    d.path = join(sandbox.dir, d.name);
    writeFileSync(d.path, d.text);
    args.push(d.path);
  }
  return { args };
});

const poll = (page, fn, what, arg, timeout = 30000) => waitFor(() => page.evaluate(fn, arg), { what, timeout });

/** Waits until the preview's render counter stood still for ms. */
const rendersQuiet = (page, ms = 600) => poll(page, (quiet) => {
  const gen = document.getElementById('preview').dataset.renderGen;
  const now = performance.now();
  if (window.__gen !== gen) Object.assign(window, { __gen: gen, __genAt: now });
  return now - window.__genAt > quiet && window.tova.largeDoc.status().rendersInProgress === 0;
}, 'the renders to stand still', ms);

const pages = {};
async function pageOf(doc) {
  pages[doc.label] ??= await shared.app.pageFor(doc.label, { timeout: 60000 });
  return pages[doc.label];
}

/** Where the text at the editor's centre is drawn in the preview. */
const alignment = (page) => page.evaluate(() => {
  const ss = window.tova.scrollSync;
  const preview = document.getElementById('preview');
  const off = ss.editorCentreOffset();
  const b = window.tova.largeDoc.status().window;
  const y = ss.previewOffsetToY(off);
  return {
    off,
    inWindow: off >= b.start && off <= b.end,
    delta: y - (preview.scrollTop + preview.clientHeight / 2),
    visible: y >= preview.scrollTop && y <= preview.scrollTop + preview.clientHeight,
    previewTop: preview.scrollTop,
    editorTop: window.tova.editor.scrollTop,
  };
});

/** After the settle, the preview shows the text at the editor's centre (within the measured window). */
async function waitShowsEditorCentre(page, what) {
  let last = null;
  try {
    await waitFor(async () => {
      last = await alignment(page);
      return last.inWindow && last.visible && Math.abs(last.delta) < 60;
    }, { what, timeout: 20000 });
  } catch {
    assert.fail(`${what}: ${JSON.stringify(last)}`);
  }
}

/**
 * Samples, every frame over ms, where the table row holding `text` is drawn relative to
 * the preview (the window's blocks may be replaced meanwhile); the distinct values.
 */
const rowTopsOver = (page, text, ms) => page.evaluate(async ([t, span]) => {
  const preview = document.getElementById('preview');
  const read = () => {
    const row = [...preview.querySelectorAll('tr')].find((tr) => tr.textContent.includes(t));
    return row ? Math.round(row.getBoundingClientRect().top - preview.getBoundingClientRect().top) : null;
  };
  const seen = new Set([read()]);
  const end = performance.now() + span;
  while (performance.now() < end) {
    await new Promise((r) => requestAnimationFrame(r));
    seen.add(read());
  }
  return [...seen];
}, [text, ms]);

async function opens(doc) {
  const page = await pageOf(doc);
  await poll(page, (path) => window.tova.tabs.activeTab()?.path === path, `${doc.name} open`, doc.path, 60000);
  await poll(page, () => document.getElementById('preview').dataset.renderMode === 'window', `${doc.name} in window mode`);
  await rendersQuiet(page);
  const st = await page.evaluate(() => ({
    length: window.tova.editor.length,
    winpos: document.getElementById('s-winpos').textContent,
    mounted: document.querySelectorAll('#preview .vcontent > [data-src-offset]').length,
    height: document.getElementById('preview').scrollHeight,
  }));
  assert.equal(st.length, doc.text.length, `${doc.name}: the whole text is in the editor`);
  assert.match(st.winpos, new RegExp(`^\\d+ / ${doc.text.split('\n').length} · \\d+%$`));
  assert.ok(st.mounted > 0 && st.mounted < 400, `${doc.name}: ${st.mounted} blocks mounted`);
  assert.ok(st.height > doc.bytes / 10, `${doc.name}: the preview is as tall as the document (${st.height})`);
}

async function scrollBarsToEnd(doc) {
  const page = await pageOf(doc);
  await rendersQuiet(page);
  const sb = await poll(page, () => {
    const track = document.querySelector('.tova-sb');
    const thumb = document.querySelector('.tova-sb-thumb');
    if (!track || track.hidden) return null;
    const t = track.getBoundingClientRect();
    const h = thumb.getBoundingClientRect();
    return { x: h.left + h.width / 2, y: h.top + h.height / 2, bottom: t.bottom + 40 };
  }, 'the editor\'s scroll bar');
  await drag(page, sb, { x: sb.x, y: sb.bottom });
  await poll(page, () => {
    const e = window.tova.editor;
    return e.scrollTop >= e.scrollHeight - e.clientHeight - 2;
  }, `${doc.name}: the editor at its end`);
  await waitShowsEditorCentre(page, `${doc.name}: after the editor's scroll bar`);

  // Back to the top, then the preview's own scroll bar to the bottom.
  await page.evaluate(() => {
    window.tova.editor.scrollTop = 0;
    document.getElementById('preview').scrollTop = 0;
  });
  // Our own jump of the preview re-windows it at the top (the editor may follow it).
  await poll(page, () => document.getElementById('preview').scrollTop < 200, 'the preview at the top').catch(async (err) => {
    const snap = await page.evaluate(() => ({ ed: window.tova.editor.scrollTop, pv: document.getElementById('preview').scrollTop, ss: window.tova.scrollSync.status(), ld: window.tova.largeDoc.status(), vis: document.visibilityState, focus: document.hasFocus() }));
    throw new Error(`${err.message}: ${JSON.stringify(snap)}`);
  });
  await rendersQuiet(page);
  const bar = await page.evaluate(() => {
    const p = document.getElementById('preview');
    const r = p.getBoundingClientRect();
    const width = p.offsetWidth - p.clientWidth;
    return { x: r.right - Math.max(1, width / 2), top: r.top, bottom: r.bottom, width };
  });
  assert.ok(bar.width > 0, 'the preview has a scroll bar');
  await drag(page, { x: bar.x, y: bar.top + bar.width + 4 }, { x: bar.x, y: bar.bottom + 40 });
  await poll(page, (len) => {
    const p = document.getElementById('preview');
    const ends = Array.from(p.querySelectorAll('.vcontent > [data-src-end]'), (el) => Number(el.dataset.srcEnd));
    return ends.length > 0 && Math.max(...ends) === len;
  }, `${doc.name}: the last blocks rendered`, doc.text.length);
  await rendersQuiet(page);
  await waitShowsEditorCentre(page, `${doc.name}: after the preview's scroll bar`);
}

async function clickTableRow(doc) {
  const page = await pageOf(doc);
  // Somewhere in the middle: the editor there, the window follows.
  const section = Math.floor((doc.text.match(/## Section \d+/g).length) / 2);
  const rowText = `| row ${section}.3 |`;
  await page.evaluate((t) => {
    const { editor } = window.tova;
    const at = editor.value.indexOf(t);
    editor.scrollTop = window.tova.scrollSync.offToEditorY(at) - editor.clientHeight / 2;
  }, rowText);
  // A jump set by a script is no user's: a wheel step in the editor makes the window follow.
  const box = await page.evaluate(() => {
    const r = window.tova.editor.element.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  await page.mouse.move(box.x, box.y);
  const mounted = (t) => page.evaluate((x) => Boolean([...document.querySelectorAll('#preview tr')].find((tr) => tr.textContent.includes(x))), t);
  for (let i = 0; i < 10 && !(await mounted(`row ${section}.3`)); i++) {
    await page.mouse.wheel(0, 30);
    await waitFor(() => mounted(`row ${section}.3`), { timeout: 500 }).catch(() => {});
  }
  await poll(page, (t) => Boolean([...document.querySelectorAll('#preview tr')].find((tr) => tr.textContent.includes(t))),
    `${doc.name}: row ${section}.3 mounted`, `row ${section}.3`);
  await page.evaluate((t) => {
    const row = [...document.querySelectorAll('#preview tr')].find((tr) => tr.textContent.includes(t));
    row.scrollIntoView({ block: 'center' });
  }, `row ${section}.3`);
  await poll(page, () => window.tova.scrollSync.status().paused === false, 'following settled');
  await rendersQuiet(page);
  const target = await page.evaluate((t) => {
    const row = [...document.querySelectorAll('#preview tr')].find((tr) => tr.textContent.includes(t));
    const r = row.getBoundingClientRect();
    return { x: r.left + 10, y: r.top + r.height / 2, previewTop: document.getElementById('preview').scrollTop };
  }, `row ${section}.3`);
  const before = (await rowTopsOver(page, `row ${section}.3`, 0))[0];
  await page.mouse.click(target.x, target.y);
  // Centring the clicked point may round by a pixel; what is shown stays where it is.
  const tops = await rowTopsOver(page, `row ${section}.3`, 1300);
  const still = tops.every((top) => top !== null && Math.abs(top - before) <= 3);
  const line = await page.evaluate((t) => {
    const from = window.tova.editor.value.indexOf(t);
    return { from, to: window.tova.editor.value.indexOf('\n', from) };
  }, rowText);
  const caretOnLine = await page.evaluate(({ from, to }) => {
    const at = window.tova.editor.selectionStart;
    return at >= from && at <= to;
  }, line);
  return { still, caretOnLine, message: `${doc.name}: the preview did not move: ${before} → ${tops}` };
}

for (const doc of ORDER) {
  test(`${doc.name}: opens, scrolls to its end by either scroll bar, and clicks go to the source`, async (t) => {
    await t.test('it opens in window mode with the position shown', () => opens(doc));
    await t.test('dragged to the end by either scroll bar, the preview shows the text at the editor\'s centre', () => scrollBarsToEnd(doc));
    let click = null;
    await t.test('a click on a table row puts the caret on the row\'s line', async () => {
      click = await clickTableRow(doc);
      assert.ok(click.caretOnLine, `${doc.name}: the caret on the row's line`);
    });
    await t.test('after the click the preview stays put for 1.3 s', () => assert.ok(click && click.still, click?.message));
    if (doc.label !== 'main') {
      const page = await pageOf(doc);
      await page.evaluate(() => void setTimeout(() => window.__TOVA__.window.close(), 0));
      await waitFor(async () => !(await shared.app.labels()).includes(doc.label), { what: `${doc.label} closed` });
    }
  });
}
