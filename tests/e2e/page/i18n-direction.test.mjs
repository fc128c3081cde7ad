// The interface in all seventeen languages and its text direction, as a user meets them:
// every label relabelled from its own language (English where a language has no text),
// the toolbar still one row, the frame mirrored for Arabic and Urdu while the document
// text keeps its own direction block by block and line by line, in the full, virtualised
// and windowed preview alike, and scroll synchronisation and click-to-source unchanged in
// a right-to-left frame.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, stringTables, waitRendersQuiet } from '../../helpers/page.mjs';
import { putAtTop, richDocument } from '../../helpers/scroll-sync.mjs';
import { MIXED_DOC, MIXED_EXPECTED, directionsIn } from '../../helpers/direction.mjs';

const LANGS = ['zh', 'en', 'fr', 'de', 'ru', 'it', 'ja', 'ko', 'es', 'pt', 'ar', 'hi', 'pa', 'vi', 'id', 'ur', 'mn'];
/** The narrowest document window the host allows, in logical pixels. */
const MIN_WINDOW_WIDTH = 720;

let browser;
let page;
before(async () => {
  browser = await launchBrowser();
  ({ page } = await openPage(browser));
});
after(async () => { await browser?.close(); });

async function load(text) {
  await page.evaluate(putAtTop, [text, 'md']);
  await waitRendersQuiet(page, 300);
}

test('every language relabels the frame from its own table, English where it has no text, in one toolbar row', async () => {
  const tables = stringTables();
  assert.deepEqual(Object.keys(tables).sort(), [...LANGS].sort());
  await page.setViewportSize({ width: MIN_WINDOW_WIDTH, height: 600 });
  for (const lang of LANGS) {
    await page.evaluate((id) => window.tova.handleMenu(id), `lang-${lang}`);
    // A language the page does not carry relabels once its table has loaded.
    await page.waitForFunction((l) => document.documentElement.lang === l, lang);
    const seen = await page.evaluate(() => {
      const out = [];
      for (const el of document.querySelectorAll('[data-i18n]')) out.push(['text', el.dataset.i18n, el.textContent]);
      for (const el of document.querySelectorAll('[data-i18n-title]')) out.push(['title', el.dataset.i18nTitle, el.title]);
      for (const el of document.querySelectorAll('[data-i18n-ph]')) out.push(['ph', el.dataset.i18nPh, el.placeholder]);
      return out;
    });
    assert.ok(seen.length > 30, `${lang}: labels found`);
    for (const [kind, key, shown] of seen) {
      const want = tables[lang][key] ?? tables.en[key];
      assert.equal(shown, want, `${lang}: ${kind} of ${key}`);
      // Only Chinese and Japanese write with Han characters: anywhere else one is a
      // text that fell back to Chinese.
      if (lang !== 'zh' && lang !== 'ja') assert.doesNotMatch(shown, /\p{Script=Han}/u, `${lang}: ${kind} of ${key}`);
    }
    // Texts a language leaves out come from English.
    const fallback = await page.evaluate(() => ['reload', 'overwrite', 'sessionLost'].map((k) => window.tova.t(k)));
    if (lang === 'zh') assert.deepEqual(fallback, [tables.zh.reload, tables.zh.overwrite, tables.zh.sessionLost]);
    else assert.deepEqual(fallback, [tables.en.reload, tables.en.overwrite, tables.en.sessionLost], lang);

    // Longer words must not push the toolbar into a second row or out of the window.
    await page.waitForFunction(() => {
      const bar = document.getElementById('toolbar');
      return bar.getBoundingClientRect().height < 40;
    }, null, { timeout: 3000 }).catch(() => assert.fail(`${lang}: the toolbar wraps`));
    const row = await page.evaluate(() => {
      const pop = document.getElementById('tb-more-pop');
      return [...document.querySelectorAll('#toolbar .tb-btn')].filter((el) => !pop.contains(el) && el.offsetParent)
        .map((el) => { const r = el.getBoundingClientRect(); return [Math.round(r.top), r.left, r.right]; });
    });
    assert.equal(new Set(row.map(([top]) => top)).size, 1, `${lang}: one row`);
    assert.ok(row.every(([, l, r]) => l >= 0 && r <= MIN_WINDOW_WIDTH), `${lang}: nothing sticks out of the window`);
  }
  await page.setViewportSize({ width: 1280, height: 800 });
});

test('an Arabic or Urdu frame is right-to-left, but the document reads by its own text, block by block and line by line', async () => {
  await page.evaluate(() => {
    const tab = window.tova.tabs.createTab({ name: 'مختلط.md', path: '/home/u/docs/مختلط.md', content: '' });
    window.tova.tabs.switchTab(tab.id);
  });
  await load(MIXED_DOC);
  const want = MIXED_EXPECTED.map(([, d]) => d);
  for (const lang of ['ar', 'en', 'ur', 'zh']) {
    await page.evaluate((l) => window.tova.setLang(l), lang);
    await waitRendersQuiet(page, 300);
    assert.equal(await page.evaluate(() => document.documentElement.dir), lang === 'ar' || lang === 'ur' ? 'rtl' : 'ltr');
    // Nothing of the frame hangs out at either side: the page cannot be scrolled sideways.
    const { scroll, client } = await page.evaluate(() => ({ scroll: document.documentElement.scrollWidth, client: document.documentElement.clientWidth }));
    assert.ok(scroll <= client, `${lang}: the page is ${scroll} px wide in a ${client} px window`);
    const got = await page.evaluate(directionsIn);
    assert.deepEqual(MIXED_EXPECTED.map(([what], i) => `${what}: ${got[i]}`), MIXED_EXPECTED.map(([what], i) => `${what}: ${want[i]}`), lang);
  }
  // The frame itself mirrors: the editor pane is at the right in Arabic.
  await page.evaluate(() => window.tova.setLang('ar'));
  const [editorLeft, previewLeft] = await page.evaluate(() => ['#pane-editor', '#pane-preview']
    .map((s) => document.querySelector(s).getBoundingClientRect().left));
  assert.ok(editorLeft > previewLeft, 'editor pane on the right');
  await page.evaluate(() => window.tova.setLang('en'));
});

test('virtualised and windowed previews give every mounted block its own direction too', async () => {
  await page.evaluate(() => window.tova.setLang('ar'));
  const para = (i) => (i % 2 ? `فقرة عربية رقم ${i} ${'كلمات '.repeat(40)}` : `English paragraph ${i} ${'words '.repeat(40)}`);
  const cases = [
    // [mode, paragraphs, paragraph length]
    ['virtual', 400, 1],
    ['window', 900, 2],
  ];
  for (const [mode, n, reps] of cases) {
    const text = Array.from({ length: n }, (_, i) => para(i).repeat(reps)).join('\n\n');
    await load(text);
    for (const where of ['top', 'middle']) {
      if (where === 'middle') {
        await page.evaluate(() => { const p = document.getElementById('preview'); p.scrollTop = p.scrollHeight / 2; });
        await page.waitForFunction(() => {
          const p = document.getElementById('preview');
          return [...p.querySelectorAll('p[data-src-offset]')].some((el) => {
            const r = el.getBoundingClientRect();
            const box = p.getBoundingClientRect();
            return r.bottom > box.top && r.top < box.bottom;
          });
        });
        await waitRendersQuiet(page, 300);
      }
      const got = await page.evaluate(() => {
        const p = document.getElementById('preview');
        return {
          mode: p.dataset.renderMode,
          blocks: [...p.querySelectorAll('p[data-src-offset]')].map((el) => [el.textContent.slice(0, 4), getComputedStyle(el).direction]),
        };
      });
      assert.equal(got.mode, mode);
      assert.ok(got.blocks.length > 2, `${mode}/${where}: blocks mounted`);
      for (const [start, d] of got.blocks) {
        assert.equal(d, start.startsWith('Engl') ? 'ltr' : 'rtl', `${mode}/${where}: block "${start}"`);
      }
    }
  }
  await page.evaluate(() => window.tova.setLang('en'));
});

test('in a right-to-left frame the preview follows the editor and a click on a row puts the caret there', async () => {
  await page.evaluate(() => window.tova.setLang('ar'));
  // A document of its own, as a user would open one: the scripted jumps of the test before
  // were made in another tab, and a position set by a script is never taken as the user's.
  await page.evaluate(() => {
    const tab = window.tova.tabs.createTab({ name: 'rows.md', content: '' });
    window.tova.tabs.switchTab(tab.id);
  });
  await page.evaluate(putAtTop, [richDocument(40), 'md']);
  await page.waitForFunction(() => window.tova.scrollSync.status().blocks > 0);
  // The preview's settling after the scripted jump to its top (300 ms on) may take the jump
  // for the user's and let the preview drive for a while: the wheel comes after that.
  const put = await page.evaluate(() => performance.now());
  await page.waitForFunction((t) => {
    const { previewInput } = window.tova.scrollSync.status();
    return performance.now() > t + 400 && (previewInput === null || performance.now() - previewInput > 700);
  }, put);

  const editorBox = await page.evaluate(() => {
    const r = document.getElementById('editor').getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  await page.mouse.move(editorBox.x, editorBox.y);
  for (let i = 0; i < 6; i++) await page.mouse.wheel(0, 300);
  await page.waitForFunction(() => {
    const ss = window.tova.scrollSync;
    const preview = document.getElementById('preview');
    const y = ss.previewOffsetToY(ss.editorCentreOffset());
    return window.tova.editor.scrollTop > 1000 && Math.abs(y - (preview.scrollTop + preview.clientHeight / 2)) < 40;
  }, null, { timeout: 5000 });

  // A jump of the preview soon after the editor's sync wrote it reads as that write's echo,
  // and while the editor is marked as driving the preview's settling leaves it alone: the
  // jump comes once both have passed, as a user's would.
  await page.waitForFunction(() => {
    const { mark, lastPreviewWrite } = window.tova.scrollSync.status();
    return mark === null && (lastPreviewWrite === null || performance.now() - lastPreviewWrite > 1600);
  });
  await page.evaluate(() => {
    const row = [...document.querySelectorAll('#preview tr')].find((tr) => tr.textContent.includes('row 12.3'));
    row.scrollIntoView({ block: 'center' });
  });
  await page.waitForFunction(() => window.tova.scrollSync.status().paused === false);
  const target = await page.evaluate(() => {
    const row = [...document.querySelectorAll('#preview tr')].find((tr) => tr.textContent.includes('row 12.3'));
    const r = row.getBoundingClientRect();
    return { x: r.left + 10, y: r.top + 2 };
  });
  await page.mouse.click(target.x, target.y);
  const line = await page.evaluate(() => {
    const from = window.tova.editor.value.indexOf('| row 12.3 |');
    return { from, to: window.tova.editor.value.indexOf('\n', from) };
  });
  await page.waitForFunction(({ from, to }) => {
    const at = window.tova.editor.selectionStart;
    return at >= from && at <= to;
  }, line, { timeout: 5000 });
  await page.evaluate(() => window.tova.setLang('en'));
});
