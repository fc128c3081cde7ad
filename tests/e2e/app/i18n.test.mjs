// The interface language and text direction in the real application (its own engine lays
// out the text): a language chosen from the native menu relabels that window, the other
// document window and both native menus, and a right-to-left frame keeps the document's
// own direction, its scroll synchronisation and its click-to-source.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { useSharedApp, invoke, waitBooted, waitFor } from './harness.mjs';
import { putAtTop, richDocument } from '../../helpers/scroll-sync.mjs';
import { stringTables } from '../../helpers/page.mjs';
import { MIXED_DOC, MIXED_EXPECTED, directionsIn } from '../../helpers/direction.mjs';

const MENU_LABELS = JSON.parse(readFileSync(new URL('../../../host/core/src/menu/menu_labels.json', import.meta.url), 'utf8'));

// The first file opens in the main window, the second in a file window.
const shared = useSharedApp((sb) => {
  const files = ['first.md', 'other.md'].map((name) => join(sb.dir, name));
  for (const f of files) writeFileSync(f, '# A document\n\nIn its own window.\n');
  return { args: files, env: { TOVA_TEST_HOOKS: '1' } };
});

const poll = (page, fn, what, arg, timeout = 15000) => waitFor(() => page.evaluate(fn, arg), { what, timeout });

async function nativeMenuTitles(page) {
  const r = await invoke(page, 'shell:test-window', {});
  assert.ok(r.ok, r.error);
  return r.value.menu.map((m) => m.title);
}

/** What the page shows for a few labels, and its language and direction. */
const frameOf = (page) => page.evaluate(() => ({
  lang: document.documentElement.lang,
  dir: document.documentElement.dir,
  search: document.getElementById('search-input').placeholder,
  bold: document.querySelector('[data-md="bold"]').title,
  stored: localStorage.getItem('md-lang'),
}));

test('a language from the native menu relabels this window, the other document window and both menus', async () => {
  const { app, main } = shared;
  const other = await app.pageFor('file-1');
  await waitBooted(other);
  const tables = stringTables();
  for (const lang of ['de', 'ar', 'zh']) {
    const r = await invoke(main, 'shell:test-menu-trigger', { item: `lang-${lang}` });
    assert.deepEqual(r, { ok: true, value: true });
    const want = {
      lang,
      dir: lang === 'ar' ? 'rtl' : 'ltr',
      search: tables[lang].searchPh,
      bold: tables[lang].bold,
      stored: lang,
    };
    for (const [name, page] of [['main', main], ['file-1', other]]) {
      await waitFor(async () => (await frameOf(page)).lang === lang, { what: `${name} in ${lang}` });
      assert.deepEqual(await frameOf(page), want, `${name} in ${lang}`);
      const titles = await waitFor(async () => {
        const t = await nativeMenuTitles(page);
        return t[1] === MENU_LABELS[lang]['menu-file'] && t;
      }, { what: `${name}'s menu in ${lang}` });
      assert.equal(titles[0], 'Tova', 'the application menu keeps its name');
      assert.equal(titles[5], MENU_LABELS[lang]['menu-language']);
    }
  }
});

test('a right-to-left frame keeps the document\'s own direction, its scroll synchronisation and click-to-source', async () => {
  const { main: page } = shared;
  await page.evaluate(() => window.tova.setLang('ar'));
  await page.evaluate(() => {
    const tab = window.tova.tabs.createTab({ name: 'mixed.md', path: '/home/u/docs/مختلط.md', content: '' });
    window.tova.tabs.switchTab(tab.id);
  });
  await page.evaluate(putAtTop, [MIXED_DOC, 'md']);
  await poll(page, () => !!document.querySelector('#preview .katex'), 'the formula typeset');
  const got = await page.evaluate(directionsIn);
  assert.deepEqual(MIXED_EXPECTED.map(([what], i) => `${what}: ${got[i]}`), MIXED_EXPECTED.map(([what, d]) => `${what}: ${d}`));

  // Click-to-source: a press on a table row puts the caret on its line.
  await page.evaluate(putAtTop, [richDocument(40), 'md']);
  await poll(page, () => window.tova.scrollSync.status().blocks > 0, 'the preview measured');
  // A jump of the preview soon after a sync write reads as that write's echo, and while the
  // editor is marked as driving the preview's settling leaves it alone.
  await poll(page, () => {
    const { mark, lastPreviewWrite } = window.tova.scrollSync.status();
    return mark === null && (lastPreviewWrite === null || performance.now() - lastPreviewWrite > 1600);
  }, 'no sync write echoing');
  await page.evaluate(() => {
    const row = [...document.querySelectorAll('#preview tr')].find((tr) => tr.textContent.includes('row 12.3'));
    row.scrollIntoView({ block: 'center' });
  });
  await poll(page, () => window.tova.scrollSync.status().paused === false, 'following settled');
  const target = await page.evaluate(() => {
    const row = [...document.querySelectorAll('#preview tr')].find((tr) => tr.textContent.includes('row 12.3'));
    const r = row.getBoundingClientRect();
    return { x: r.left + 10, y: r.top + 2 };
  });
  await page.mouse.click(target.x, target.y);
  await poll(page, () => {
    const v = window.tova.editor.value;
    const from = v.indexOf('| row 12.3 |');
    const at = window.tova.editor.selectionStart;
    return at >= from && at <= v.indexOf('\n', from);
  }, 'the caret on the row\'s line');

  // Scroll synchronisation: the preview follows the wheel in the editor.
  await page.evaluate(putAtTop, [richDocument(40), 'md']);
  // Following may still be paused by the scripted jumps before (the click's caret jump, this
  // jump to the top): the wheel below is user input, which the settle after it follows anyway.
  await poll(page, () => window.tova.editor.scrollTop === 0 && document.getElementById('preview').scrollTop === 0, 'both at the top');
  // The preview's settling after the scripted jump to its top (300 ms on) may take the jump
  // for the user's and let the preview drive for a while: the wheel comes after that.
  await page.evaluate(() => { window.__putAt = performance.now(); });
  await poll(page, () => {
    const { previewInput } = window.tova.scrollSync.status();
    return performance.now() > window.__putAt + 400 && (previewInput === null || performance.now() - previewInput > 700);
  }, 'the preview settled');
  const editorBox = await page.evaluate(() => {
    const r = document.getElementById('editor').getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  await page.mouse.move(editorBox.x, editorBox.y);
  for (let i = 0; i < 6; i++) await page.mouse.wheel(0, 300);
  await poll(page, () => {
    const ss = window.tova.scrollSync;
    const preview = document.getElementById('preview');
    const y = ss.previewOffsetToY(ss.editorCentreOffset());
    return window.tova.editor.scrollTop > 1000 && Math.abs(y - (preview.scrollTop + preview.clientHeight / 2)) < 40;
  }, 'the preview aligned with the editor');

  await page.evaluate(() => window.tova.setLang('zh'));
});
