// What a user sees in the real application on a plain Linux desktop (no emoji font): the
// toolbar's icons draw in both themes, the active tab stays in view in a crowded strip, and
// the native window title follows the document.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { useSharedApp, invoke, waitFor } from './harness.mjs';
import { typeAtEnd } from '../../helpers/editor.mjs';

const SAVED_NAME = 'saved-note.md';

const app = useSharedApp((sandbox) => {
  const answers = join(sandbox.dir, 'dialog-answers.txt');
  writeFileSync(answers, `${JSON.stringify(join(sandbox.dir, SAVED_NAME))}\n`);
  return { env: { TOVA_TEST_HOOKS: '1', TOVA_TEST_DIALOG_ANSWERS: answers } };
});

/** The pixels of a rectangle of the window as the engine drew it: { w, h, data (RGBA) }. */
async function pixels(page, rect) {
  const clip = {
    x: Math.floor(rect.x), y: Math.floor(rect.y), width: Math.ceil(rect.width), height: Math.ceil(rect.height),
  };
  const png = await page.screenshot({ clip });
  return page.evaluate(async (b64) => {
    const img = new Image();
    img.src = `data:image/png;base64,${b64}`;
    await img.decode();
    const canvas = document.createElement('canvas');
    canvas.width = img.width;
    canvas.height = img.height;
    const ctx = canvas.getContext('2d');
    ctx.drawImage(img, 0, 0);
    return { w: img.width, h: img.height, data: Array.from(ctx.getImageData(0, 0, img.width, img.height).data) };
  }, png.toString('base64'));
}

/**
 * What a drawn glyph looks like: "blank" (nothing but background), "box" (a hollow rectangle,
 * the engine's missing-glyph mark) or "ink". The background is the corner pixel.
 */
function shapeOf({ w, h, data }) {
  const at = (x, y) => data.slice((y * w + x) * 4, (y * w + x) * 4 + 3);
  const bg = at(0, 0);
  const ink = (x, y) => at(x, y).reduce((sum, v, i) => sum + Math.abs(v - bg[i]), 0) > 90;
  let [left, top, right, bottom, count] = [w, h, -1, -1, 0];
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      if (!ink(x, y)) continue;
      count++;
      left = Math.min(left, x); right = Math.max(right, x);
      top = Math.min(top, y); bottom = Math.max(bottom, y);
    }
  }
  if (count < 6) return 'blank';
  const bw = right - left + 1;
  const bh = bottom - top + 1;
  if (bw < 5 || bh < 7) return 'ink';
  // A box: its edges are mostly drawn and its inside (two pixels in from them) is empty.
  let edge = 0;
  let edgeInk = 0;
  let inside = 0;
  for (let y = top; y <= bottom; y++) {
    for (let x = left; x <= right; x++) {
      const onEdge = x <= left + 1 || x >= right - 1 || y <= top + 1 || y >= bottom - 1;
      const deep = x > left + 2 && x < right - 2 && y > top + 2 && y < bottom - 2;
      if (onEdge) { edge++; if (ink(x, y)) edgeInk++; } else if (deep && ink(x, y)) inside++;
    }
  }
  return inside === 0 && edgeInk / edge > 0.35 ? 'box' : 'ink';
}

/** Rectangles of every visible icon of the toolbar (padded by two pixels), by button. */
const toolbarIcons = (page) => page.evaluate(() => [...document.querySelectorAll('#toolbar svg.icon')]
  .map((svg) => {
    const button = svg.closest('button');
    const r = svg.getBoundingClientRect();
    return {
      name: button.dataset.md || button.dataset.act || button.id,
      label: button.getAttribute('aria-label') || button.textContent.trim(),
      title: button.title,
      rect: { x: r.x - 2, y: r.y - 2, width: r.width + 4, height: r.height + 4 },
    };
  })
  .filter((icon) => icon.rect.width > 4));

/** A glyph that no installed font has, drawn where the icons are: the reference box. */
async function missingGlyph(page) {
  const rect = await page.evaluate(() => {
    const probe = document.createElement('span');
    probe.id = 'glyph-probe';
    probe.className = 'tb-btn';
    probe.textContent = '\u{1F4C2}';
    probe.style.fontSize = '18px';
    document.querySelector('#toolbar .tb-group').append(probe);
    const r = probe.getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  });
  const shape = shapeOf(await pixels(app.main, rect));
  await page.evaluate(() => document.getElementById('glyph-probe').remove());
  return shape;
}

test('toolbar icons draw in light and dark without any font, each button named', async () => {
  const page = app.main;
  await page.evaluate(() => window.tova.setLang('en'));
  // The detector itself: the old emoji, with no emoji font here, is the missing-glyph box.
  assert.equal(await missingGlyph(page), 'box', 'the missing-glyph mark is recognised');

  for (const dark of [false, true]) {
    await page.evaluate((d) => { if (window.tova.state && document.documentElement.classList.contains('dark') !== d) window.tova.toggleTheme(); }, dark);
    const icons = await toolbarIcons(page);
    const names = icons.map((i) => i.name);
    for (const want of ['new', 'open', 'close-file', 'save', 'save-as', 'undo-btn', 'redo-btn', 'link', 'image', 'ai-rewrite', 'theme-btn']) {
      assert.ok(names.includes(want), `${want} has an icon`);
    }
    for (const icon of icons) {
      assert.equal(shapeOf(await pixels(page, icon.rect)), 'ink', `${icon.name} (${dark ? 'dark' : 'light'}) draws`);
      assert.ok(icon.label && icon.title, `${icon.name} has a name and a tooltip`);
    }
  }
  assert.deepEqual(await page.evaluate(() => document.getElementById('theme-btn').textContent), 'Light');
});

test('the active tab of five stays wholly in view and the strip shows no scroll bar', async () => {
  const page = app.main;
  await page.evaluate(() => {
    const { tabs } = window.tova;
    for (let i = 1; i <= 5; i++) tabs.createTab({ name: `quarterly-report-draft-${i}.md`, content: `# Report ${i}\n` });
  });
  const activeBox = () => page.evaluate(() => {
    const strip = document.getElementById('tabs');
    const view = strip.getBoundingClientRect();
    const tab = strip.querySelector('.tab.active').getBoundingClientRect();
    return {
      overflows: strip.scrollWidth > strip.clientWidth,
      bar: strip.offsetHeight - strip.clientHeight,
      inView: tab.left >= view.left - 1 && tab.right <= view.right + 1,
    };
  });
  for (const which of [-1, 0, -3]) {
    await page.evaluate((n) => window.tova.tabs.switchTab(window.tova.state.tabs.at(n).id), which);
    assert.deepEqual(await activeBox(page), { overflows: true, bar: 0, inView: true }, `tab ${which}`);
  }
});

test('the native window title follows the page: after an edit and after a save', async () => {
  const page = app.main;
  const nativeTitle = async () => {
    const r = await invoke(page, 'shell:test-window', {});
    assert.ok(r.ok, r.error);
    return r.value.title;
  };
  const sameTitle = () => waitFor(async () => (await nativeTitle()) === await page.evaluate(() => document.title), { what: 'the native title' });

  await page.evaluate(() => window.tova.handleMenu('new'));
  await typeAtEnd(page, 'a line');
  await waitFor(() => page.evaluate(() => window.tova.tabs.activeTab().dirty), { what: 'the dirty mark' });
  await sameTitle();
  assert.equal(await nativeTitle(), 'Untitled.md — Tova');

  await page.keyboard.press('Control+KeyS');
  await waitFor(() => page.evaluate((n) => window.tova.tabs.activeTab().name === n, SAVED_NAME), { what: 'the save' });
  await sameTitle();
  assert.equal(await nativeTitle(), `${SAVED_NAME} — Tova`);
});

test('at the smallest window the toolbar keeps one row and the rest waits in the "more" pop-up', async () => {
  const page = app.main;
  const all = await page.evaluate(() => document.querySelectorAll('#toolbar .tb-btn:not(#tb-more)').length);
  await page.evaluate(() => window.__TOVA__.window.setSize(720, 450));
  await waitFor(() => page.evaluate(() => window.innerWidth === 720 && !document.getElementById('tb-more').hidden), { what: 'the narrow toolbar' });
  const places = await page.evaluate(() => {
    const pop = document.getElementById('tb-more-pop');
    return [...document.querySelectorAll('#toolbar .tb-btn:not(#tb-more)')].map((el) => {
      const r = el.getBoundingClientRect();
      return { inPop: pop.contains(el), top: Math.round(r.top), right: r.right };
    });
  });
  assert.equal(places.length, all);
  const row = places.filter((p) => !p.inPop);
  assert.ok(row.length < all, 'some controls moved into the pop-up');
  assert.equal(new Set(row.map((p) => p.top)).size, 1, 'one row');
  assert.ok(row.every((p) => p.right <= 720), 'nothing sticks out of the window');
});
