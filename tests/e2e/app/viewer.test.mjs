// Viewer windows of the real application: a click on a diagram or an image in the preview
// opens one; a diagram's window follows edits of its block at the same zoom, keeps its
// last picture when the block goes, and closes by Escape; hostile markup handed to a
// viewer window is sanitised in the application's own engine. One launch serves every case.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { invoke, useSharedApp, waitBooted, waitFor } from './harness.mjs';

const shared = useSharedApp();
const main = () => shared.main;

const DIAGRAM = '```mermaid\ngraph LR; A[Start] --> B[Middle] --> C[End]\n```';

/** Replaces the editor text and waits until the preview has mounted it. */
async function setDoc(page, text) {
  const gen = await page.evaluate(() => Number(document.getElementById('preview').dataset.renderGen || 0));
  await page.evaluate((t) => { window.tova.editor.value = t; }, text);
  await waitFor(() => page.evaluate((g) => Number(document.getElementById('preview').dataset.renderGen || 0) > g, gen),
    { what: 'the preview to render' });
}

/** Clicks the centre of the first element matching selector with the mouse, as a user does. */
async function clickAt(page, selector) {
  const box = await waitFor(() => page.evaluate((s) => {
    const el = document.querySelector(s);
    if (!el) return null;
    el.scrollIntoView({ block: 'center' });
    const r = el.getBoundingClientRect();
    return r.width > 0 ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;
  }, selector), { what: selector });
  await page.mouse.click(box.x, box.y);
}

/** Waits for a viewer window that was not there before, and its booted page. */
async function newViewer(before) {
  const label = await waitFor(async () => (await shared.app.labels()).find((l) => l.startsWith('mermaid-') && !before.includes(l)),
    { what: 'a new viewer window' });
  const page = await shared.app.pageFor(label);
  await waitBooted(page);
  await waitFor(() => page.evaluate(() => document.getElementById('mv-content').style.transform !== ''), { what: 'the viewer fitted' });
  return { label, page };
}

const viewerState = (page) => page.evaluate(() => {
  const $ = (id) => document.getElementById(id);
  const content = $('mv-content').firstElementChild;
  const stage = $('mv-stage').getBoundingClientRect();
  const box = $('mv-content').getBoundingClientRect();
  return {
    winClass: document.documentElement.classList.contains('mv-win'),
    toolbar: getComputedStyle(document.querySelector('.toolbar')).display,
    title: $('mv-title').textContent,
    zoom: $('mv-zoom').textContent,
    tag: content ? content.localName : null,
    text: content ? content.textContent : '',
    width: content ? Number(content.getAttribute('width')) : 0,
    height: content ? Number(content.getAttribute('height')) : 0,
    viewBox: content ? content.getAttribute('viewBox') : null,
    left: box.left - stage.left,
    top: box.top - stage.top,
    stageWidth: stage.width,
    stageHeight: stage.height,
  };
});
const near = (a, b, tolerance = 1) => Math.abs(a - b) <= tolerance;

/** Escape in a viewer window closes it (the page goes with its key press). */
async function escapeCloses(page, label) {
  await page.keyboard.down('Escape').catch((err) => {
    if (!/closed/.test(err.message)) throw err;
  });
  await waitFor(async () => !(await shared.app.labels()).includes(label), { what: `window ${label} to close` });
}

test('a diagram opens in a viewer window that follows its edits, keeps its picture, and closes by Escape', async () => {
  await setDoc(main(), `# Live\n\n${DIAGRAM}\n\nafter\n`);
  await waitFor(() => main().evaluate(() => document.querySelector('#preview .mermaid-wrap svg') !== null), { what: 'the diagram' });
  const before = await shared.app.labels();
  await clickAt(main(), '#preview .mermaid-wrap svg');
  const { label, page: viewer } = await newViewer(before);

  let s = await viewerState(viewer);
  assert.equal(s.winClass, true);
  assert.equal(s.toolbar, 'none');
  assert.equal(s.title, 'Mermaid 图');
  assert.equal(s.tag, 'svg');
  assert.match(s.text, /Middle/);
  const [vbWidth, vbHeight] = s.viewBox.split(/[\s,]+/).slice(2).map(Number);
  assert.ok(near(s.width / s.height, vbWidth / vbHeight, 0.01), 'the view box\'s aspect');
  assert.ok(near(s.width, s.stageWidth) || near(s.height, s.stageHeight), `fitted: ${JSON.stringify(s)}`);

  // The user zooms in the viewer, then edits a label in the document.
  await viewer.evaluate(() => document.getElementById('mv-in').click());
  const zoom = (await viewerState(viewer)).zoom;
  await main().evaluate(() => {
    const ed = window.tova.editor;
    const at = ed.value.indexOf('Middle');
    ed.setSelectionRange(at, at + 'Middle'.length);
    ed.focus();
  });
  await main().keyboard.type('Edited');
  await waitFor(() => viewer.evaluate(() => document.getElementById('mv-content').textContent.includes('Edited')),
    { what: 'the edited label in the viewer window' });
  s = await viewerState(viewer);
  assert.equal(s.zoom, zoom, 'the same zoom');
  assert.ok(near(s.left, Math.max(0, (s.stageWidth - s.width) / 2)) && near(s.top, Math.max(0, (s.stageHeight - s.height) / 2)), 'centred');

  // The block deleted: the window stays open with its last picture.
  await setDoc(main(), '# Live\n\nno diagram now\n');
  await setDoc(main(), '# Live\n\nstill none\n');
  assert.ok((await shared.app.labels()).includes(label));
  assert.match((await viewerState(viewer)).text, /Edited/);

  // Escape closes the window itself; the document window renders on without it.
  await escapeCloses(viewer, label);
  assert.deepEqual(await invoke(main(), 'emit_viewer_update', { target: label, content: '<svg/>' }), { ok: true, value: false });
  await setDoc(main(), `# Live\n\n${DIAGRAM}\n`);
  await waitFor(() => main().evaluate(() => document.querySelector('#preview .mermaid-wrap svg') !== null), { what: 'the diagram again' });
});

test('a small photo opens in a viewer window at 100 %, not enlarged', async () => {
  const png = await main().evaluate(() => {
    const c = document.createElement('canvas');
    c.width = 200;
    c.height = 100;
    c.getContext('2d').fillRect(0, 0, 200, 100);
    return c.toDataURL('image/png');
  });
  await setDoc(main(), `# Photo\n\n![photo](${png})\n`);
  const before = await shared.app.labels();
  await clickAt(main(), '#preview img');
  const { label, page: viewer } = await newViewer(before);
  await waitFor(() => viewer.evaluate(() => document.querySelector('#mv-content img')?.getAttribute('width') === '200'), { what: 'the photo\'s size' });
  const s = await viewerState(viewer);
  assert.deepEqual([s.title, s.zoom, s.tag, s.width, s.height], ['图片', '100%', 'img', 200, 100]);
  assert.ok(near(s.left, (s.stageWidth - 200) / 2) && near(s.top, (s.stageHeight - 100) / 2));
  await escapeCloses(viewer, label);
});

test('markup handed to a viewer window loses scripts and handlers in the host engine, keeping labels and styles', async () => {
  const hostile = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 400 300" onload="window.__pwned=1">
<style>.lbl{fill:red}</style><script>window.__pwned=2</script>
<title>&lt;img src=x onerror=window.__pwned=3&gt;</title>
<a href="javascript:window.__pwned=4"><rect class="lbl" width="400" height="300"/></a>
<foreignObject width="200" height="40"><div xmlns="http://www.w3.org/1999/xhtml"><span class="nodeLabel" title="<img src=x onerror=window.__pwned=5>">Label</span><img src="x" onerror="window.__pwned=6"></div></foreignObject></svg>`;
  const before = await shared.app.labels();
  const opened = await invoke(main(), 'open_viewer_window', { content: hostile });
  assert.ok(opened.ok, opened.error);
  const { label, page: viewer } = await newViewer(before);
  const r = await viewer.evaluate(() => {
    const svg = document.querySelector('#mv-content > svg');
    const all = [svg, ...svg.querySelectorAll('*')];
    return {
      scripts: document.querySelectorAll('#mv-content script').length,
      handlers: all.some((el) => [...el.attributes].some((a) => /^on/i.test(a.name))),
      jsLinks: all.some((el) => [...el.attributes].some((a) => /javascript:/i.test(a.value))),
      imgsOutsideLabel: svg.querySelectorAll('img:not([src="x"])').length,
      style: svg.querySelectorAll('style').length,
      label: svg.querySelector('foreignObject span')?.textContent,
      labelTitle: svg.querySelector('foreignObject span')?.getAttribute('title'),
      pwned: window.__pwned ?? null,
    };
  });
  assert.deepEqual(r, {
    scripts: 0, handlers: false, jsLinks: false, imgsOutsideLabel: 0, style: 1, label: 'Label',
    labelTitle: '<img src=x onerror=window.__pwned=5>', pwned: null,
  });
  await escapeCloses(viewer, label);
});

test('the help dialog loads its document from the application and shows the host\'s version', async () => {
  const version = await invoke(main(), 'app_version', {});
  assert.ok(version.ok && typeof version.value === 'string' && version.value !== '', JSON.stringify(version));
  await main().evaluate(() => window.tova.handleMenu('help'));
  await waitFor(() => main().evaluate(() => document.querySelectorAll('#help-body table').length >= 2), { what: 'the help document' });
  const r = await main().evaluate(() => ({
    text: document.getElementById('help-body').textContent,
    rows: document.querySelector('#help-body table').tBodies[0].rows.length,
  }));
  assert.ok(r.text.includes(`Tova ${version.value} `), 'the version in the introduction');
  assert.equal(r.rows, 17);
  await main().keyboard.press('Escape');
  assert.equal(await main().evaluate(() => document.getElementById('help-mask').hidden), true);
});
