// The first frame: theme and window role are in place before any page script runs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, calls } from '../../helpers/page.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// Snapshots of the root at every animation frame until the page has booted, and at the
// moment the library script defines its global, which is before the page's own script runs.
function recordFirstPaint() {
  window.__paint = { frames: [] };
  const snap = () => {
    const root = document.documentElement;
    const toolbar = document.querySelector('.toolbar');
    return {
      cls: root.className,
      bg: root.style.backgroundColor,
      bodyBg: document.body ? getComputedStyle(document.body).backgroundColor : null,
      toolbar: toolbar ? getComputedStyle(toolbar).display : null,
      pageRan: typeof window.tova !== 'undefined',
    };
  };
  const onFrame = () => {
    window.__paint.frames.push(snap());
    if (!(window.tova && window.tova.state.booted)) requestAnimationFrame(onFrame);
  };
  requestAnimationFrame(onFrame);
  Object.defineProperty(window, 'TovaVendor', {
    configurable: true,
    get() { return undefined; },
    set(v) {
      window.__paint.vendor = snap();
      Object.defineProperty(window, 'TovaVendor', { value: v, writable: true, configurable: true });
    },
  });
}

const DARK = 'rgb(13, 17, 23)';
const LIGHT = 'rgb(255, 255, 255)';

async function firstPaint(opts) {
  const { context, page, errors } = await openPage(browser, { ...opts, initScripts: [[recordFirstPaint]] });
  const paint = await page.evaluate(() => window.__paint);
  const after = await page.evaluate(() => ({
    cls: document.documentElement.className,
    bg: document.documentElement.style.backgroundColor,
  }));
  return { context, page, errors, paint, after };
}

test('the first frame has the theme of the system preference or the stored choice', async () => {
  const cases = [
    // [system scheme, stored md-theme, dark expected]
    ['dark', undefined, true],
    ['light', undefined, false],
    ['dark', 'light', false],
    ['light', 'dark', true],
  ];
  for (const [colorScheme, stored, dark] of cases) {
    const what = `${colorScheme} system, stored ${stored}`;
    const { context, paint, after, errors } = await firstPaint({
      colorScheme, storage: stored ? { 'md-theme': stored } : undefined,
    });
    assert.equal(paint.vendor.pageRan, false, `${what}: the snapshot precedes the page script`);
    assert.ok(paint.frames.length > 0);
    for (const [when, s] of [['before the page script', paint.vendor], ...paint.frames.map((f, i) => [`frame ${i}`, f])]) {
      assert.equal(s.cls.split(' ').includes('dark'), dark, `${what}, ${when}: class "dark"`);
      assert.equal(s.bg, dark ? DARK : LIGHT, `${what}, ${when}: inline root background`);
    }
    assert.equal(paint.vendor.bodyBg, dark ? DARK : LIGHT, `${what}: the style sheet's palette`);
    assert.equal(after.cls.split(' ').includes('dark'), dark, `${what}: the boot agrees with the first frame`);
    assert.equal(after.bg, dark ? DARK : LIGHT, `${what}: no second flash after boot`);
    assert.deepEqual(errors, []);
    await context.close();
  }
});

test('an AI panel window never shows the editor frame, not even for one frame', async () => {
  const { context, page, paint } = await firstPaint({ bridge: { label: 'ai-panel-3' } });
  assert.equal(paint.vendor.toolbar, 'none', 'the frame markup is parsed and hidden before any page script');
  for (const s of [paint.vendor, ...paint.frames]) {
    assert.ok(s.cls.split(' ').includes('ai-panel-win'), s.cls);
    // A frame drawn while the parser is still in the head has no toolbar yet.
    if (s.toolbar !== null) assert.equal(s.toolbar, 'none');
  }
  const hidden = await page.evaluate(() => ['.toolbar', '#main', '#sidebar', '.statusbar', '#empty-state']
    .map((sel) => getComputedStyle(document.querySelector(sel)).display));
  assert.deepEqual(hidden, ['none', 'none', 'none', 'none', 'none']);
  assert.equal(await page.evaluate(() => window.tova.ready), 'ai-panel');
  const names = (await calls(page)).map(([cmd]) => cmd);
  assert.ok(names.includes('take_viewer_content'));
  assert.ok(!names.includes('take_window_file'), 'an AI panel never takes a document');
  await context.close();
});

test('a document window keeps its frame', async () => {
  const { context, paint } = await firstPaint({ bridge: { label: 'file-2' } });
  assert.ok(!paint.vendor.cls.includes('ai-panel-win'));
  assert.equal(paint.vendor.toolbar, 'flex');
  await context.close();
});
