// Document, viewer and AI panel windows of the real application, file ownership among them,
// and the native menus. The native side (window titles, menu texts, colours) is read through
// the shell's test hooks, which answer only with TOVA_TEST_HOOKS=1.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { typeAtEnd } from '../../helpers/editor.mjs';
import { useXvfb, withApp as launchIn, invoke, runToExit, appEnv, sleep, waitBooted, waitFor } from './harness.mjs';

const xvfb = useXvfb();

const withApp = (opts, fn) =>
  launchIn(xvfb.display, (sandbox) => ({ ...opts(sandbox), env: { TOVA_TEST_HOOKS: '1' } }), fn);

function writeDocs(dir, names) {
  mkdirSync(join(dir, 'docs'), { recursive: true });
  return names.map((name) => {
    const path = join(dir, 'docs', name);
    writeFileSync(path, `# ${name}\n`);
    return path;
  });
}

/** The window's native state: title, menu bar, colours, geometry. */
async function nativeWindow(page) {
  const r = await invoke(page, 'shell:test-window', {});
  assert.ok(r.ok, r.error);
  return r.value;
}

const menuTitles = (w) => (w.menu ? w.menu.map((m) => m.title) : null);
const menuTexts = (w, i) => w.menu[i].items.map((it) => (it === '-' ? '-' : it.text));

/** Starts recording the named events that reach the page. */
function record(page, names) {
  return page.evaluate((ns) => {
    window.__seen = window.__seen || [];
    for (const n of ns) window.__TOVA__.listen(n, (p) => window.__seen.push([n, p]));
  }, names);
}
const seen = (page, name) =>
  page.evaluate((n) => (window.__seen || []).filter(([e]) => e === n).map(([, p]) => p), name);

async function bootedPage(app, label) {
  const page = await app.pageFor(label);
  await waitBooted(page);
  return page;
}

test('a second launch opens a file window for a new file; the same file again only focuses it', async () => {
  await withApp(() => ({}), async (app, sb) => {
    const main = await bootedPage(app, 'main');
    const [file] = writeDocs(sb.dir, ['notes.md']);
    const env = appEnv(sb, app.env.DISPLAY);
    await record(main, ['focus-file']);

    const first = await runToExit([file], { env, cwd: sb.dir });
    assert.equal(first.code, 0, first.out);
    const win = await bootedPage(app, 'file-1');
    await record(win, ['focus-file']);
    // The window is created with the file's name and then carries the page's title: the
    // file name, never its folder.
    await waitFor(async () => (await nativeWindow(win)).title === 'notes.md — Tova', { what: "the page's title" });
    const native = await nativeWindow(win);
    assert.deepEqual([native.innerWidth, native.innerHeight], [1200, 750]);
    assert.deepEqual([native.minWidth, native.minHeight], [720, 450]);
    assert.equal(menuTitles(native)[1], '文件', 'its own menu, in the current language');
    assert.equal(await win.evaluate(() => window.tova.state.fileWindow), true, 'its page took the file');
    assert.equal(await waitFor(() => win.evaluate(() => window.tova.tabs.activeTab()?.path), { what: 'the tab' }), file);
    assert.deepEqual(await invoke(win, 'take_window_file', {}), { ok: true, value: null }, 'taken once');

    const again = await runToExit([file], { env, cwd: sb.dir });
    assert.equal(again.code, 0, again.out);
    await waitFor(async () => (await seen(win, 'focus-file')).length === 1, { what: 'focus-file' });
    assert.deepEqual(await seen(win, 'focus-file'), [file]);
    assert.deepEqual(await app.labels(), ['file-1', 'main'], 'no new window');

    // Another window asking for the file is told it is open elsewhere; that window is told
    // with the path exactly as asked.
    const otherSpelling = join(sb.dir, 'docs', '.', 'notes.md');
    assert.deepEqual(await invoke(main, 'claim_file', { path: file }), { ok: true, value: true });
    assert.deepEqual(await invoke(main, 'claim_file', { path: otherSpelling }), { ok: true, value: true });
    await waitFor(async () => (await seen(win, 'focus-file')).length === 3, { what: 'two more focus-file' });
    assert.deepEqual(await seen(win, 'focus-file'), [file, file, otherSpelling]);
    assert.deepEqual(await invoke(win, 'claim_file', { path: file }), { ok: true, value: false }, 'its own file');
    assert.deepEqual(await seen(main, 'focus-file'), []);
  });
});

test('change_language relabels the menus of document and viewer windows, never of AI panels', async () => {
  await withApp(
    (sb) => ({ args: writeDocs(sb.dir, ['a.md', 'b.md']) }),
    async (app) => {
      const main = await bootedPage(app, 'main');
      const file = await bootedPage(app, 'file-1');

      // A viewer window takes its markup once.
      const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"><rect id="shape" width="40" height="20"/></svg>';
      assert.deepEqual(await invoke(main, 'open_viewer_window', { content: svg }), { ok: true, value: 'mermaid-2' });
      const viewer = await bootedPage(app, 'mermaid-2');
      assert.equal(await viewer.evaluate(() => !!document.querySelector('#mv-content svg #shape')), true);
      assert.deepEqual(await invoke(viewer, 'take_viewer_content', {}), { ok: true, value: null });
      const viewerNative = await nativeWindow(viewer);
      assert.equal(viewerNative.title, 'Tova Viewer');
      assert.deepEqual([viewerNative.innerWidth, viewerNative.innerHeight], [960, 720]);

      assert.deepEqual(await invoke(main, 'open_ai_panel', { payload: '{}', dark: false }), { ok: true, value: 'ai-panel-3' });
      const panel = await bootedPage(app, 'ai-panel-3');

      const documents = [main, file, viewer];
      for (const page of documents) assert.equal(menuTitles(await nativeWindow(page))[1], '文件');
      assert.equal((await nativeWindow(panel)).menu, null, 'AI panels have no menu');

      const all = [...documents, panel];
      for (const page of all) await record(page, ['lang-changed']);
      assert.deepEqual(await invoke(file, 'change_language', { lang: 'fr' }), { ok: true, value: null });
      for (const page of all) {
        await waitFor(async () => (await seen(page, 'lang-changed')).includes('fr'), { what: 'lang-changed fr' });
      }
      for (const page of documents) {
        const w = await nativeWindow(page);
        assert.deepEqual(menuTitles(w), ['Tova', 'Fichier', 'Édition', 'Format', 'Affichage', 'Langue', 'Fenêtre', 'Aide'], w.label);
        assert.deepEqual(menuTexts(w, 0), ['About Tova', '-', 'Quit Tova'], 'the shell items keep their texts');
        assert.equal(menuTexts(w, 1)[8], 'Enregistrer sous…');
        assert.equal(menuTexts(w, 5)[0], '中文', 'language names stay');
      }
      assert.equal((await nativeWindow(panel)).menu, null);

      // A code outside the 17 falls back to the Chinese texts and is passed on unchanged.
      assert.deepEqual(await invoke(main, 'change_language', { lang: 'xx' }), { ok: true, value: null });
      await waitFor(async () => (await seen(viewer, 'lang-changed')).includes('xx'), { what: 'lang-changed xx' });
      assert.equal(menuTitles(await nativeWindow(viewer))[1], '文件');
    },
  );
});

test('a chosen menu item reaches the page as menu-action; Ctrl+Shift+B is the sidebar accelerator', async () => {
  await withApp(() => ({}), async (app) => {
    const main = await bootedPage(app, 'main');
    await record(main, ['menu-action']);
    const w = await nativeWindow(main);
    const items = w.menu.flatMap((m) => m.items).filter((it) => it !== '-');
    assert.deepEqual(items.filter((it) => it.shortcut).map((it) => [it.item, it.shortcut]), [['toggle-sidebar', 'Ctrl+Shift+B']]);
    assert.equal(items.some((it) => /hide|show-all/.test(it.item)), false, 'no Hide items outside macOS');

    for (const item of ['view-editor', 'lang-de']) {
      assert.deepEqual(await invoke(main, 'shell:test-menu-trigger', { item }), { ok: true, value: true });
    }
    await waitFor(async () => (await seen(main, 'menu-action')).length === 2, { what: 'two menu actions' });
    assert.deepEqual(await seen(main, 'menu-action'), ['view-editor', 'lang-de']);
  });
});

test('AI panels: dark from the first frame, results and the close notice go to the owner only', async () => {
  await withApp(
    (sb) => ({ args: writeDocs(sb.dir, ['a.md', 'b.md']) }),
    async (app) => {
      const main = await bootedPage(app, 'main');
      const file = await bootedPage(app, 'file-1');
      const events = ['ai-panel-closed', 'apply-ai-edit'];
      await record(main, events);
      await record(file, events);

      const opened = await invoke(file, 'open_ai_panel', { payload: '{"start":0,"end":2,"selText":"ab"}', dark: true });
      assert.deepEqual(opened, { ok: true, value: 'ai-panel-2' });
      const panel = await bootedPage(app, 'ai-panel-2');
      const native = await nativeWindow(panel);
      assert.equal(native.firstFrameBackground, '#0d1117', 'dark before the page painted');
      assert.equal(native.pageBackground, '#0d1117');
      assert.equal(native.windowBackground, '#0d1117');
      assert.equal(native.title, 'Tova AI');
      assert.equal(native.menu, null);
      const mainNative = await nativeWindow(main);
      assert.deepEqual([native.x, native.y], [mainNative.x + 96, mainNative.y + 96], 'placed from the main window');

      // The panel's page took its record as it started: it is handed out once.
      await waitFor(() => panel.evaluate(() => document.getElementById('ai-edit-body').textContent === 'ab'), {
        what: 'the hand-over record in the panel',
      });
      assert.deepEqual(await invoke(panel, 'take_ai_panel_content', {}), { ok: true, value: null });
      assert.deepEqual(await invoke(panel, 'apply_ai_edit', { payload: '{"r":1}' }), { ok: true, value: true });
      await waitFor(async () => (await seen(file, 'apply-ai-edit')).length === 1, { what: 'apply-ai-edit' });

      await panel.evaluate(() => void setTimeout(() => window.__TOVA__.window.close(), 0));
      await waitFor(async () => (await seen(file, 'ai-panel-closed')).length === 1, { what: 'ai-panel-closed' });
      assert.deepEqual(await seen(file, 'ai-panel-closed'), ['ai-panel-2']);
      assert.deepEqual(await seen(file, 'apply-ai-edit'), ['{"r":1}']);

      // The main AI window is reused by another document window, which becomes its owner.
      assert.deepEqual(await invoke(file, 'open_ai_panel', { payload: '{"n":2}', dark: false }), { ok: true, value: 'ai-panel-3' });
      const second = await bootedPage(app, 'ai-panel-3');
      assert.equal((await nativeWindow(second)).firstFrameBackground, '#ffffff');
      await record(second, ['ai-panel-payload']);
      await invoke(second, 'set_ai_panel_main', { label: 'ai-panel-3', isMain: true });
      assert.deepEqual(await invoke(main, 'open_ai_panel', { payload: '{"n":3}', dark: false }), { ok: true, value: 'ai-panel-3' });
      await waitFor(async () => (await seen(second, 'ai-panel-payload')).length === 1, { what: 'ai-panel-payload' });
      assert.deepEqual(await seen(second, 'ai-panel-payload'), ['{"n":3}']);
      assert.deepEqual(await app.labels(), ['ai-panel-3', 'file-1', 'main'], 'no new panel');
      assert.deepEqual(await invoke(second, 'apply_ai_edit', { payload: '{"r":2}' }), { ok: true, value: true });

      await second.evaluate(() => void setTimeout(() => window.__TOVA__.window.close(), 0));
      await waitFor(async () => (await seen(main, 'ai-panel-closed')).length === 1, { what: 'ai-panel-closed to main' });
      await sleep(300);
      assert.deepEqual(await seen(main, 'ai-panel-closed'), ['ai-panel-3']);
      assert.deepEqual(await seen(main, 'apply-ai-edit'), ['{"r":2}']);
      assert.deepEqual(await seen(file, 'ai-panel-closed'), ['ai-panel-2'], 'the earlier owner hears nothing more');
      assert.deepEqual(await seen(file, 'apply-ai-edit'), ['{"r":1}']);
    },
  );
});

test('Quit closes every window through the normal close path, so unsaved work is still asked about', async () => {
  await withApp(
    (sb) => ({ args: writeDocs(sb.dir, ['a.md', 'b.md']) }),
    async (app) => {
      await bootedPage(app, 'main');
      const file = await bootedPage(app, 'file-1');
      await typeAtEnd(file, 'unsaved');
      await waitFor(() => file.evaluate(() => window.tova.tabs.activeTab().dirty), { what: 'a dirty tab' });

      assert.deepEqual(await invoke(file, 'shell:test-menu-trigger', { item: 'standard:quit' }), { ok: true, value: true });
      await waitFor(() => file.evaluate(() => !document.getElementById('confirm-mask').hidden), {
        what: 'the question in the window with unsaved work',
      });
      await waitFor(async () => (await app.labels()).join() === 'file-1', { what: 'main to close' });
      assert.equal(app.proc.exitCode, null, 'the process waits for the answer');

      await file.evaluate(() => void setTimeout(() => document.getElementById('confirm-discard').click(), 0));
      const code = await Promise.race([app.exited, sleep(15000).then(() => 'still running')]);
      assert.notEqual(code, 'still running', 'the process ends once every window has closed');
    },
  );
});
