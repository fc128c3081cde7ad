// Mouse handling of the editor: column selection per visual row, the guarded drag, the
// editor's own scroll bar and the hooks it calls for scroll synchronisation.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage } from '../../helpers/page.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const frames = (page) => page.evaluate(() => new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(res))));

/** Long text of numbered lines, loaded as a tab load does, scrolled to the top. */
function putLines(page, count) {
  return page.evaluate((n) => {
    const ed = window.tova.editor;
    ed.value = Array.from({ length: n }, (_, i) => `line ${i} of the long document`).join('\n');
    ed.resetHistory();
    ed.scrollTop = 0;
  }, count);
}

/** putLines, then the frames in which the editor measures the new text. */
async function loadLines(page, count) {
  await putLines(page, count);
  await frames(page);
}

/** Records the calls the editor makes into scroll synchronisation. */
function recordHooks(page) {
  return page.evaluate(() => {
    window.__hookCalls = [];
    window.tova.editor.setHooks({
      dragPaused: (on) => window.__hookCalls.push(`paused ${on}`),
      dragTick: () => window.__hookCalls.push('tick'),
      clickAlign: () => window.__hookCalls.push('align'),
    });
  });
}

test('Alt-drag over a paragraph soft-wrapped into three rows selects one range per row', async () => {
  const { context, page, errors } = await openPage(browser);
  const geo = await page.evaluate(async () => {
    const ed = window.tova.editor;
    const { view } = ed;
    const perRow = Math.floor((view.contentDOM.clientWidth - 48) / view.defaultCharacterWidth);
    const words = [];
    while (words.join(' ').length < perRow * 2.5) words.push(`w${words.length}`);
    const para = words.join(' ');
    ed.value = `intro\n\n${para}\n\nend`;
    ed.resetHistory();
    await new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(res)));
    const start = 7;
    const lineEl = view.domAtPos(start + 1).node.parentElement.closest('.cm-line');
    const rect = lineEl.getBoundingClientRect();
    const content = view.contentDOM.getBoundingClientRect();
    return {
      para, start,
      rows: Math.round(rect.height / view.defaultLineHeight),
      lineHeight: view.defaultLineHeight,
      top: rect.top, left: content.left + 4, right: content.right - 4,
    };
  });
  assert.equal(geo.rows, 3, 'the fixture wraps into three rows');
  const y1 = geo.top + geo.lineHeight / 2;
  const y3 = geo.top + geo.lineHeight * 2.5;
  await page.mouse.move(geo.left, y1);
  await page.keyboard.down('Alt');
  await page.mouse.down();
  await page.mouse.move(geo.right, y3, { steps: 6 });
  await page.mouse.up();
  await page.keyboard.up('Alt');

  const ranges = await page.evaluate(() => {
    const { state } = window.tova.editor.view;
    return state.selection.ranges.map((r) => state.sliceDoc(r.from, r.to));
  });
  assert.equal(ranges.length, 3, `one range per visual row, got ${JSON.stringify(ranges)}`);
  assert.equal(ranges.join(''), geo.para, 'the rows cover the paragraph, in order');
  assert.ok(ranges.every((r) => r.length > 0 && !r.includes('\n')));
  assert.equal(await page.evaluate(() => window.tova.editor.gestureActive), false);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a drag scrolled away from its press ends as a caret at the press point; an ordinary drag selects', async () => {
  const { context, page } = await openPage(browser);
  await loadLines(page, 4000);
  const at = (line) => page.evaluate((n) => {
    const { view } = window.tova.editor;
    const pos = view.state.doc.line(n + 1).from + 2;
    const c = view.coordsAtPos(pos);
    return { pos, x: c.left + 1, y: (c.top + c.bottom) / 2 };
  }, line);

  const a = await at(2);
  const b = await at(5);
  await recordHooks(page);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  assert.equal(await page.evaluate(() => window.tova.editor.gestureActive), true, 'the press sets the gesture flag');
  await page.mouse.move(b.x, b.y, { steps: 4 });
  await page.mouse.up();
  const mainRange = () => page.evaluate(() => {
    const { from, to, head, empty } = window.tova.editor.view.state.selection.main;
    return { from, to, head, empty };
  });
  let sel = await mainRange();
  assert.deepEqual([sel.from, sel.to], [a.pos, b.pos], 'an ordinary drag selects from the press to the pointer');
  // The alignment call comes last after a release: the gesture is settled then.
  await page.waitForFunction(() => window.__hookCalls.includes('align'));

  // A press inside the selection would start a drag of the selected text instead.
  await page.evaluate(() => {
    window.tova.editor.setSelectionRange(0);
    window.__hookCalls.length = 0;
  });
  const press = await at(3);
  await page.mouse.move(press.x, press.y);
  await page.mouse.down();
  await page.evaluate(() => { window.tova.editor.scrollTop = 60000; });
  await frames(page);
  const box = await page.evaluate(() => window.tova.editor.getBoundingClientRect().toJSON());
  await page.mouse.move(box.right - 20, box.bottom - 5, { steps: 4 });
  const held = await mainRange();
  assert.deepEqual([held.from, held.to], [press.pos, press.pos], 'while held, the guard keeps a caret at the anchor');
  await page.mouse.up();
  await page.waitForFunction(() => window.__hookCalls.includes('align'));
  sel = await mainRange();
  assert.equal(sel.empty, true, 'no huge selection');
  // Where the press was aimed, read from the screen: its line, placed by the pointer's height in it.
  const lines = await page.evaluate(([a, b]) => {
    const { doc } = window.tova.editor.view.state;
    return [doc.lineAt(a).number, doc.lineAt(b).number];
  }, [sel.head, press.pos]);
  assert.equal(lines[0], lines[1], `caret on the pressed line (${sel.head} vs ${press.pos})`);
  assert.equal(await page.evaluate(() => window.tova.editor.gestureActive), false);
  await context.close();
});

test('the scroll bar drags the text proportionally, pages beside the thumb and never selects', async () => {
  const { context, page } = await openPage(browser);
  await loadLines(page, 2000);
  await recordHooks(page);
  await page.evaluate(() => window.tova.editor.setSelectionRange(5));
  const m = await page.evaluate(() => {
    const ed = window.tova.editor;
    const track = document.querySelector('#editor .tova-sb');
    const thumb = track.querySelector('.tova-sb-thumb').getBoundingClientRect();
    const t = track.getBoundingClientRect();
    return {
      hidden: track.hidden, x: t.left + t.width / 2, trackTop: t.top, trackBottom: t.bottom,
      thumbTop: thumb.top, thumbHeight: thumb.height,
      scrollHeight: ed.scrollHeight, clientHeight: ed.clientHeight,
    };
  });
  assert.equal(m.hidden, false);
  const wantHeight = Math.max(28, (m.clientHeight * m.clientHeight) / m.scrollHeight);
  assert.ok(Math.abs(m.thumbHeight - wantHeight) < 1, `thumb height ${m.thumbHeight} vs ${wantHeight}`);

  const grabY = m.thumbTop + m.thumbHeight / 2;
  await page.mouse.move(m.x, grabY);
  await page.mouse.down();
  await page.mouse.move(m.x, grabY + 100, { steps: 5 });
  const during = await page.evaluate(() => ({
    gesture: window.tova.editor.gestureActive,
    dragging: document.querySelector('#editor .tova-sb').classList.contains('dragging'),
    top: window.tova.editor.scrollTop,
  }));
  await page.mouse.up();
  const expected = (100 / (m.clientHeight - m.thumbHeight)) * (m.scrollHeight - m.clientHeight);
  assert.equal(during.gesture, true);
  assert.equal(during.dragging, true);
  assert.ok(Math.abs(during.top - expected) < 3, `scroll ${during.top} vs ${expected}`);

  const after1 = await page.evaluate(() => ({
    gesture: window.tova.editor.gestureActive,
    dragging: document.querySelector('#editor .tova-sb').classList.contains('dragging'),
    sel: [window.tova.editor.selectionStart, window.tova.editor.selectionEnd],
    calls: window.__hookCalls,
  }));
  assert.equal(after1.gesture, false);
  assert.equal(after1.dragging, false);
  assert.deepEqual(after1.sel, [5, 5], 'the press on the track never reached the text');
  assert.equal(after1.calls[0], 'paused true');
  assert.equal(after1.calls.at(-1), 'paused false');
  assert.ok(after1.calls.filter((c) => c === 'tick').length >= 3, 'each move is a drag tick');

  const before = await page.evaluate(() => window.tova.editor.scrollTop);
  await page.mouse.move(m.x, m.trackBottom - 3);
  await page.mouse.down();
  await page.mouse.up();
  const paged = await page.evaluate(() => window.tova.editor.scrollTop);
  assert.ok(Math.abs(paged - before - 0.9 * m.clientHeight) < 2, `a press below the thumb pages down (${paged - before})`);
  await context.close();
});

test('a click in the text asks for the click alignment 60 ms after it settles', async () => {
  // On a stopped clock: the test says when those 60 ms have passed.
  const { context, page } = await openPage(browser, { clock: true });
  await putLines(page, 50);
  await page.clock.runFor(1000);
  await recordHooks(page);
  const box = await page.evaluate(() => window.tova.editor.view.contentDOM.getBoundingClientRect().toJSON());
  await page.mouse.click(box.left + 60, box.top + 60);
  const hookCalls = () => page.evaluate(() => window.__hookCalls);
  await page.clock.runFor(59);
  assert.deepEqual(await hookCalls(), [], 'not before the click settles');
  await page.clock.runFor(1);
  assert.deepEqual(await hookCalls(), ['align']);
  await page.clock.runFor(1000);
  assert.deepEqual(await hookCalls(), ['align'], 'once');
  await context.close();
});
