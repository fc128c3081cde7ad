// The diagram and image viewer: the standalone page's overlay (fit, zoom, pan, close, full
// screen), a document window that opens viewer windows and keeps diagram windows up to
// date, and the page of a viewer window (sanitised content, live updates, closing).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { calls, launchBrowser, openPage, waitRendersQuiet } from '../../helpers/page.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const DIAGRAM = '```mermaid\ngraph LR; A[Start] --> B[Middle] --> C[End]\n```';
// A "diagram" of 200 × 100 pixels as the preview shows one: an SVG in a mermaid-wrap.
const SMALL_SVG = '<div class="mermaid-wrap"><svg xmlns="http://www.w3.org/2000/svg" width="200" height="100" viewBox="0 0 200 100"><rect width="200" height="100" fill="teal"/></svg></div>';

/** A 200 × 100 PNG as a data URL, drawn by the page itself. */
const pngDataUrl = (page) => page.evaluate(() => {
  const c = document.createElement('canvas');
  c.width = 200;
  c.height = 100;
  c.getContext('2d').fillRect(0, 0, 200, 100);
  return c.toDataURL('image/png');
});

async function setDoc(page, text) {
  const gen = await page.evaluate(() => Number(document.getElementById('preview').dataset.renderGen || 0));
  await page.evaluate((t) => { window.tova.editor.value = t; }, text);
  await page.waitForFunction((g) => Number(document.getElementById('preview').dataset.renderGen || 0) > g, gen);
  await waitRendersQuiet(page, 300);
}

/** What the viewer shows: overlay, title, zoom label, the content's size and place, the stage's size. */
const viewerState = (page) => page.evaluate(() => {
  const $ = (id) => document.getElementById(id);
  const content = $('mv-content').firstElementChild;
  const stage = $('mv-stage').getBoundingClientRect();
  const box = $('mv-content').getBoundingClientRect();
  return {
    shown: !$('mermaid-viewer').hidden,
    title: $('mv-title').textContent,
    zoom: $('mv-zoom').textContent,
    tag: content ? content.localName : null,
    width: content ? Number(content.getAttribute('width')) : 0,
    height: content ? Number(content.getAttribute('height')) : 0,
    style: content ? content.getAttribute('style') : null,
    left: box.left - stage.left,
    top: box.top - stage.top,
    stageWidth: stage.width,
    stageHeight: stage.height,
  };
});

// A click as the page sees one (SVG elements have no click()).
const click = (page, selector) => page.evaluate((s) => document.querySelector(s)
  .dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 })), selector);
const near = (a, b, tolerance = 1) => Math.abs(a - b) <= tolerance;

test('standalone: a diagram opens fitted and centred in the overlay; zoom, wheel, drag, reset and close', async () => {
  const { context, page, errors } = await openPage(browser);
  try {
    await setDoc(page, `# Viewer\n\n${DIAGRAM}\n`);
    const svg = await page.waitForSelector('#preview .mermaid-wrap svg');
    const [vbWidth, vbHeight] = await svg.evaluate((el) => el.getAttribute('viewBox').split(/[\s,]+/).slice(2).map(Number));
    assert.equal(await svg.getAttribute('width'), '100%', 'the diagram carries a percent width');
    await svg.click();
    await page.waitForFunction(() => document.getElementById('mv-content').style.transform !== '');

    let s = await viewerState(page);
    assert.ok(s.shown);
    assert.equal(s.title, 'Mermaid 图');
    assert.equal(s.tag, 'svg');
    assert.equal(s.style, null, 'the copy loses its inline style');
    // The view box's aspect, at the size that fits the stage, centred.
    assert.ok(near(s.width / s.height, vbWidth / vbHeight, 0.01), `aspect ${s.width / s.height} vs ${vbWidth / vbHeight}`);
    assert.ok(near(s.width, s.stageWidth) || near(s.height, s.stageHeight), `fits: ${JSON.stringify(s)}`);
    assert.ok(near(s.left, (s.stageWidth - s.width) / 2) && near(s.top, Math.max(0, (s.stageHeight - s.height) / 2)));
    const fitZoom = s.zoom;
    assert.equal(fitZoom, `${Math.round((s.width / vbWidth) * 100)}%`);

    // The buttons stop at 1600 % and at 10 %.
    for (let i = 0; i < 30; i += 1) await click(page, '#mv-in');
    assert.equal((await viewerState(page)).zoom, '1600%');
    for (let i = 0; i < 40; i += 1) await click(page, '#mv-out');
    s = await viewerState(page);
    assert.equal(s.zoom, '10%');
    assert.ok(near(s.width, vbWidth * 0.1, 0.01), 'the SVG is redrawn at the new size');
    await click(page, '#mv-reset');
    assert.equal((await viewerState(page)).zoom, fitZoom);

    // The wheel zooms at the pointer: the content point under it stays in place.
    s = await viewerState(page);
    const stage = await page.locator('#mv-stage').boundingBox();
    const px = stage.x + s.left + s.width * 0.25;
    const py = stage.y + s.top + s.height * 0.5;
    await page.mouse.move(px, py);
    await page.mouse.wheel(0, -100);
    const z = await viewerState(page);
    assert.notEqual(z.zoom, s.zoom);
    const u = (st) => (px - stage.x - st.left) / st.width;
    assert.ok(near(u(s), u(z), 0.005), `content point under the pointer: ${u(s)} then ${u(z)}`);

    // A drag moves the picture by the pointer's travel and changes nothing else.
    await page.mouse.move(stage.x + 100, stage.y + 100);
    await page.mouse.down();
    assert.ok(await page.evaluate(() => document.getElementById('mv-stage').classList.contains('mv-dragging')));
    await page.mouse.move(stage.x + 160, stage.y + 70, { steps: 4 });
    await page.mouse.up();
    const d = await viewerState(page);
    assert.ok(near(d.left - z.left, 60) && near(d.top - z.top, -30), `moved by ${d.left - z.left}, ${d.top - z.top}`);
    assert.equal(d.zoom, z.zoom);
    assert.ok(!(await page.evaluate(() => document.getElementById('mv-stage').classList.contains('mv-dragging'))));

    // Centre keeps the zoom; the zoom keys act on the viewer, not on the panes.
    await click(page, '#mv-center');
    const c = await viewerState(page);
    assert.equal(c.zoom, z.zoom);
    assert.ok(near(c.left, Math.max(0, (c.stageWidth - c.width) / 2)));
    await page.keyboard.press('Control+Equal');
    assert.notEqual((await viewerState(page)).zoom, c.zoom);
    assert.equal(await page.evaluate(() => window.tova.state.zoom.editor), 1);

    // Escape closes and resets the overlay.
    await page.keyboard.press('Escape');
    s = await viewerState(page);
    assert.equal(s.shown, false);
    assert.equal(s.tag, null);
    assert.equal(await page.evaluate(() => document.getElementById('mv-content').style.transform), '');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('standalone: a small photo opens at 100 %, a diagram of its size is enlarged; links and closing', async () => {
  const { context, page, errors } = await openPage(browser);
  try {
    await page.evaluate(() => window.tova.setLang('en'));
    const png = await pngDataUrl(page);
    await setDoc(page, `![photo](${png})\n\n${SMALL_SVG}\n\n[![linked](${png})](#top)\n`);

    await click(page, '#preview p > img');
    await page.waitForFunction(() => document.getElementById('mv-zoom').textContent === '100%'
      && document.querySelector('#mv-content img')?.getAttribute('width') === '200');
    // The image is placed once the overlay's stage has its size: wait for the centre.
    const centred = (v) => near(v.left, (v.stageWidth - 200) / 2) && near(v.top, (v.stageHeight - 100) / 2);
    let s = await viewerState(page);
    for (let i = 0; i < 40 && !centred(s); i++) {
      await page.waitForTimeout(50);
      s = await viewerState(page);
    }
    assert.equal(s.title, 'Image');
    assert.deepEqual([s.width, s.height], [200, 100]);
    assert.ok(centred(s), `centred in the stage: ${JSON.stringify(s)}`);
    await click(page, '#mv-close');
    assert.equal((await viewerState(page)).shown, false);

    await click(page, '#preview .mermaid-wrap svg');
    await page.waitForFunction(() => document.getElementById('mv-zoom').textContent !== '100%');
    s = await viewerState(page);
    assert.equal(s.title, 'Mermaid Diagram');
    assert.ok(s.width > 200 && near(s.width / s.height, 2, 0.01), `enlarged to fit: ${s.width} × ${s.height}`);
    // A click on the dimmed background outside the card closes.
    await page.mouse.click(5, 5);
    assert.equal((await viewerState(page)).shown, false);

    // An image inside a link is the link's, not the viewer's.
    await click(page, '#preview a img');
    assert.equal((await viewerState(page)).shown, false);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('standalone: full screen uses the page\'s own and relabels its button', async () => {
  const { context, page } = await openPage(browser);
  try {
    await setDoc(page, SMALL_SVG);
    await click(page, '#preview .mermaid-wrap svg');
    await page.waitForFunction(() => document.getElementById('mv-content').firstElementChild);
    assert.equal(await page.getAttribute('#mv-fullscreen', 'title'), '全屏');
    await page.click('#mv-fullscreen');
    await page.waitForFunction(() => document.fullscreenElement?.classList.contains('mv-card'));
    assert.ok(await page.evaluate(() => document.getElementById('mermaid-viewer').classList.contains('mv-fs')));
    assert.equal(await page.getAttribute('#mv-fullscreen', 'title'), '退出全屏');
    await page.click('#mv-fullscreen');
    await page.waitForFunction(() => !document.fullscreenElement);
    assert.ok(!(await page.evaluate(() => document.getElementById('mermaid-viewer').classList.contains('mv-fs'))));
    assert.equal(await page.getAttribute('#mv-fullscreen', 'title'), '全屏');
  } finally {
    await context.close();
  }
});

test('desktop: a click opens a viewer window; diagram windows follow renders until found closed', async () => {
  const { context, page, errors } = await openPage(browser, {
    bridge: { answers: { open_viewer_window: 'mermaid-7', emit_viewer_update: true } },
  });
  try {
    const png = await pngDataUrl(page);
    await setDoc(page, `# Live\n\n${DIAGRAM}\n\n![photo](${png})\n`);
    const svg = await page.waitForSelector('#preview .mermaid-wrap svg');
    await svg.click();
    await page.waitForFunction(() => window.__calls.some(([cmd]) => cmd === 'open_viewer_window'));
    const opened = (await calls(page)).filter(([cmd]) => cmd === 'open_viewer_window');
    assert.equal(opened.length, 1);
    assert.match(opened[0][1].content, /^<svg[\s\S]*<\/svg>$/);
    assert.equal(await page.evaluate(() => document.getElementById('mermaid-viewer').hidden), true, 'no overlay in the desktop host');

    // An image opens a window too, and is not followed.
    await page.evaluate(() => window.__answers.open_viewer_window = 'mermaid-8');
    await click(page, '#preview img');
    await page.waitForFunction(() => window.__calls.filter(([cmd]) => cmd === 'open_viewer_window').length === 2);
    assert.match((await calls(page)).filter(([cmd]) => cmd === 'open_viewer_window')[1][1].content, /^<img [^>]*src="data:image\/png/);

    // An edit of a label: the diagram's window gets the new picture.
    await setDoc(page, `# Live\n\n${DIAGRAM.replace('Middle', 'Edited')}\n\n![photo](${png})\n`);
    await page.waitForFunction(() => window.__calls.some(([cmd]) => cmd === 'emit_viewer_update'));
    let updates = (await calls(page)).filter(([cmd]) => cmd === 'emit_viewer_update');
    assert.deepEqual(updates.map(([, a]) => a.target), ['mermaid-7']);
    assert.match(updates[0][1].content, /^<svg[\s\S]*Edited[\s\S]*<\/svg>$/);

    // The block gone for a while: nothing is sent, the window stays followed.
    await setDoc(page, '# Live\n\nno diagram now\n');
    await setDoc(page, `# Live\n\n${DIAGRAM}\n`);
    updates = (await calls(page)).filter(([cmd]) => cmd === 'emit_viewer_update');
    assert.equal(updates.length, 2);

    // The host answers false: the window is gone, and later renders leave it alone.
    await page.evaluate(() => window.__answers.emit_viewer_update = false);
    await setDoc(page, `# Live\n\n${DIAGRAM.replace('End', 'Finish')}\n`);
    await setDoc(page, `# Live\n\n${DIAGRAM.replace('End', 'Again')}\n`);
    updates = (await calls(page)).filter(([cmd]) => cmd === 'emit_viewer_update');
    assert.equal(updates.length, 3);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('desktop: a viewer opened from one tab is no longer followed after a tab switch', async () => {
  const { context, page } = await openPage(browser, {
    bridge: { answers: { open_viewer_window: 'mermaid-3', emit_viewer_update: true } },
  });
  try {
    await setDoc(page, DIAGRAM);
    await (await page.waitForSelector('#preview .mermaid-wrap svg')).click();
    await page.waitForFunction(() => window.__calls.some(([cmd]) => cmd === 'open_viewer_window'));
    await page.evaluate(() => window.tova.handleMenu('new'));
    await setDoc(page, DIAGRAM);
    assert.equal((await calls(page)).filter(([cmd]) => cmd === 'emit_viewer_update').length, 0);
  } finally {
    await context.close();
  }
});

test('desktop: a diagram drawn only when scrolled near is followed like the others', async () => {
  const filler = Array.from({ length: 40 }, (_, i) => `Paragraph ${i} ${'of plain prose that fills the screen '.repeat(5)}`).join('\n\n');
  const { context, page } = await openPage(browser, {
    bridge: {
      label: 'file-1',
      answers: {
        take_window_file: '/d/long.md', read_file_at: `# Long\n\n${filler}\n\n${DIAGRAM}\n`, claim_file: false, file_mtime: 1,
        open_viewer_window: 'mermaid-9', emit_viewer_update: true,
      },
    },
  });
  try {
    await waitRendersQuiet(page, 300);
    assert.ok(await page.evaluate(() => document.querySelector('#preview pre > code.language-mermaid') !== null), 'not drawn yet');
    await page.evaluate(() => document.querySelector('#preview pre > code.language-mermaid').scrollIntoView());
    const svg = await page.waitForSelector('#preview .mermaid-wrap svg');
    await svg.click();
    await page.waitForFunction(() => window.__calls.some(([cmd]) => cmd === 'open_viewer_window'));
    await setDoc(page, (await page.evaluate(() => window.tova.editor.value)).replace('Middle', 'Edited'));
    await page.waitForFunction(() => window.__calls.some(([cmd]) => cmd === 'emit_viewer_update'));
    const update = (await calls(page)).find(([cmd]) => cmd === 'emit_viewer_update');
    assert.equal(update[1].target, 'mermaid-9');
    assert.match(update[1].content, /Edited/);
  } finally {
    await context.close();
  }
});

const HOSTILE = `<svg xmlns="http://www.w3.org/2000/svg" width="100%" viewBox="0 0 400 300" onload="window.__pwned=1">
<style>.lbl{fill:red}</style><script>window.__pwned=2</script>
<a href="javascript:window.__pwned=3"><rect class="lbl" width="400" height="300"/></a>
<foreignObject width="200" height="40"><div xmlns="http://www.w3.org/1999/xhtml"><span class="nodeLabel">Label</span><img src="x" onerror="window.__pwned=4"></div></foreignObject>
<image href="data:image/png;base64,iVBORw0KGgo=" width="1" height="1"/></svg>`;

test('a viewer window shows the handed-over content sanitised, follows updates and closes itself', async () => {
  const { context, page, errors } = await openPage(browser, {
    bridge: { label: 'mermaid-4', answers: { take_viewer_content: HOSTILE } },
  });
  try {
    await page.waitForFunction(() => document.getElementById('mv-content').style.transform !== '');
    const shown = await page.evaluate(() => {
      const root = document.documentElement;
      const svg = document.querySelector('#mv-content > svg');
      return {
        winClass: root.classList.contains('mv-win'),
        toolbar: getComputedStyle(document.querySelector('.toolbar')).display,
        mask: !document.getElementById('mermaid-viewer').hidden,
        closeButton: getComputedStyle(document.getElementById('mv-close')).display,
        scripts: svg.querySelectorAll('script').length,
        handlers: [...svg.querySelectorAll('*'), svg].some((el) => [...el.attributes].some((a) => /^on/i.test(a.name))),
        jsLinks: svg.innerHTML.includes('javascript:'),
        style: svg.querySelectorAll('style').length,
        label: svg.querySelector('foreignObject span')?.textContent,
        dataImage: svg.querySelector('image')?.getAttribute('href')?.startsWith('data:image/png'),
        pwned: window.__pwned ?? null,
        width: Number(svg.getAttribute('width')),
        height: Number(svg.getAttribute('height')),
        hint: document.getElementById('mv-hint').textContent,
        tooltip: document.getElementById('mv-in').title,
      };
    });
    assert.deepEqual(shown, {
      winClass: true,
      toolbar: 'none',
      mask: true,
      closeButton: 'none',
      scripts: 0,
      handlers: false,
      jsLinks: false,
      style: 1,
      label: 'Label',
      dataImage: true,
      pwned: null,
      width: shown.width,
      height: shown.height,
      hint: '滚轮缩放 · 拖拽平移',
      tooltip: '放大',
    });
    assert.ok(near(shown.width / shown.height, 4 / 3, 0.01));
    assert.equal(await page.evaluate(() => window.tova.tabs.activeTab()), null, 'no document in a viewer window');

    // An update keeps the zoom and centres the new picture.
    await click(page, '#mv-in');
    const zoom = (await viewerState(page)).zoom;
    await page.evaluate(() => window.__emit('viewer-update', '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 200 300"><circle r="5" onclick="window.__pwned=5"/></svg>'));
    await page.waitForFunction(() => document.querySelector('#mv-content circle'));
    const s = await viewerState(page);
    assert.equal(s.zoom, zoom);
    assert.ok(near(s.width / s.height, 2 / 3, 0.01));
    assert.ok(near(s.left, Math.max(0, (s.stageWidth - s.width) / 2)));
    assert.equal(await page.evaluate(() => document.querySelector('#mv-content circle').hasAttribute('onclick')), false);
    await page.evaluate(() => window.__emit('viewer-update', ''));
    assert.ok(await page.evaluate(() => document.querySelector('#mv-content circle') !== null), 'an empty update changes nothing');

    // The help opened from the window's menu shows above the viewer; Escape closes only it.
    await page.evaluate(() => window.tova.handleMenu('help'));
    await page.waitForFunction(() => document.querySelector('#help-body table'));
    const top = await page.evaluate(() => {
      const r = document.querySelector('#help-mask .dialog').getBoundingClientRect();
      return document.elementFromPoint(r.left + r.width / 2, r.top + 10).closest('#help-mask') !== null;
    });
    assert.ok(top, 'the help is above the viewer');
    await page.keyboard.press('Escape');
    assert.ok(await page.evaluate(() => document.getElementById('help-mask').hidden));
    assert.deepEqual(await page.evaluate(() => window.__windowOps.filter((op) => op === 'close')), []);

    // Full screen goes through the window; Escape leaves it and closes the window.
    await page.click('#mv-fullscreen');
    await page.waitForFunction(() => window.__windowOps.includes('setFullscreen true'));
    assert.equal(await page.getAttribute('#mv-fullscreen', 'title'), '退出全屏');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.__windowOps.includes('close'));
    assert.deepEqual(await page.evaluate(() => window.__windowOps.filter((op) => /Fullscreen|close/.test(op))), ['setFullscreen true', 'setFullscreen false', 'close']);
    // The sanitiser's own inert parse of the hostile markup reports its handlers as blocked
    // by the policy; nothing else may fail.
    assert.deepEqual(errors.filter((e) => !/Executing inline event handler/.test(e)), []);
  } finally {
    await context.close();
  }
});
