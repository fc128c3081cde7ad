// Save as and conversions in the page, through a fake desktop host: the format chooser,
// HTML and Markdown conversions and their round trip, the PDF's whole render with its
// images resolved before printing, and a format whose exporter is missing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, calls, waitRendersQuiet } from '../../helpers/page.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// A 1 × 1 PNG.
const PIXEL = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';
const HOST = { app_icon_path: '/data/tova_icon.png', claim_file: false, file_mtime: 100, read_image_data_url: PIXEL };

const hosted = (answers = {}) => openPage(browser, { bridge: { label: 'main', answers: { ...HOST, ...answers } } });
const toast = (page) => page.evaluate(() => document.getElementById('toast').textContent);
const chooserOpen = (page) => page.evaluate(() => !document.getElementById('format-mask').hidden);
const hostCalls = async (page, cmd) => (await calls(page)).filter(([c]) => c === cmd);

/** A new tab holding text, shown and rendered. */
async function newDoc(page, text, fields = {}) {
  await page.evaluate(([t, f]) => {
    const tab = window.tova.tabs.createTab({ name: 'doc.md', content: t, ...f });
    window.tova.tabs.switchTab(tab.id);
  }, [text, fields]);
  await waitRendersQuiet(page);
}

test('the chooser: Escape, the close button and a click beside the card choose nothing; closed, it ignores clicks', async () => {
  const { context, page, errors } = await hosted({ pick_save_path: null });
  await newDoc(page, '# x');
  const ways = [
    () => page.keyboard.press('Escape'),
    () => page.click('#format-close'),
    () => page.mouse.click(5, 5),
  ];
  for (const close of ways) {
    await page.evaluate(() => window.tova.handleMenu('save-as'));
    await page.waitForFunction(() => !document.getElementById('format-mask').hidden);
    await close();
    await page.waitForFunction(() => document.getElementById('format-mask').hidden);
  }
  // Hidden buttons clicked from script: no handler is left to take them.
  await page.evaluate(() => document.querySelector('#format-mask [data-fmt="md"]').click());
  assert.deepEqual(await hostCalls(page, 'pick_save_path'), []);

  // A choice asks for a path in that format, named after the tab without its extension.
  await page.evaluate(() => window.tova.handleMenu('save-as'));
  await page.click('#format-mask [data-fmt="html"]');
  await page.waitForFunction(() => window.__calls.some(([c]) => c === 'pick_save_path'));
  assert.deepEqual(await hostCalls(page, 'pick_save_path'), [['pick_save_path', { defaultName: 'doc', format: 'html' }]]);
  assert.equal(await chooserOpen(page), false);
  assert.deepEqual(await hostCalls(page, 'write_file_at'), [], 'a cancelled path writes nothing');
  assert.deepEqual(errors, []);
  await context.close();
});

test('the LaTeX choice writes the .tex file through the LaTeX export at the chosen path', async () => {
  const { context, page, errors } = await hosted({ pick_save_path: '/out/doc.tex' });
  await newDoc(page, '# Title x');
  await page.evaluate(() => window.tova.handleMenu('save-as'));
  await page.click('#format-mask [data-fmt="tex"]');
  await page.waitForFunction(() => window.__calls.some(([c]) => c === 'write_file_at'));
  const writes = await hostCalls(page, 'write_file_at');
  assert.equal(writes.length, 1);
  assert.equal(writes[0][1].path, '/out/doc.tex');
  assert.match(writes[0][1].content, /\\begin\{document\}[\s\S]*\\section\*?\{Title x\}[\s\S]*\\end\{document\}/);
  assert.deepEqual(errors, []);
  await context.close();
});

test('after the LaTeX write, the compile\'s answer: quiet without an engine, a message for a stop, rows for errors', async () => {
  const { context, page, errors } = await hosted({ pick_save_path: '/out/doc.tex' });
  await newDoc(page, '# Title\n\nbody');
  const t = (key) => page.evaluate((k) => window.tova.t(k), key);
  const exported = `${await t('exported')}doc.tex`;
  const cases = [
    // the host's answer, the message it leaves, the rows the panel shows ([line, disabled])
    [{ available: false, engine: 'pdflatex' }, exported, null],
    [{ available: true, ok: true, errors: [] }, `${exported} · ${await t('texCompileOk')}`, null],
    [{ available: true, ok: false, timedOut: true, errors: [] }, await t('texCompileTimeout'), null],
    [{ available: true, ok: false, errors: [], log: 'start\nsegfault in engine\n' }, `${await t('texCompileFailed')}segfault in engine`, null],
    [{ error: '编译失败: no such file' }, `${await t('texCompileFailed')}编译失败: no such file`, null],
    [{ available: true, ok: false, errors: [{ line: 2, message: 'LaTeX Error: File `x.sty\' not found.', context: '' }] }, exported, [[null, true]]],
  ];
  for (const [answer, message, rows] of cases) {
    const before = (await hostCalls(page, 'compile_latex')).length;
    await page.evaluate((a) => { window.__answers.compile_latex = a; }, answer);
    await page.evaluate(() => window.tova.handleMenu('save-as'));
    await page.click('#format-mask [data-fmt="tex"]');
    await page.waitForFunction((n) => window.__calls.filter(([c]) => c === 'compile_latex').length > n, before);
    // The answer has been taken once the progress is gone.
    await page.waitForFunction(() => document.getElementById('export-progress').hidden);
    const calls = await hostCalls(page, 'compile_latex');
    assert.equal(calls.at(-1)[1].path, '/out/doc.tex');
    assert.equal(await toast(page), message, JSON.stringify(answer));
    const shown = await page.evaluate(() => (document.getElementById('preflight-mask').hidden ? null
      : Array.from(document.querySelectorAll('#preflight-list .preflight-row'), (b) => [b.dataset.line ?? null, b.disabled])));
    assert.deepEqual(shown, rows, JSON.stringify(answer));
    if (rows) await page.keyboard.press('Escape');
  }
  assert.deepEqual((await hostCalls(page, 'cancel_latex_compile')), []);
  assert.deepEqual(errors, []);
  await context.close();
});

test('conversions: Markdown to HTML and back keeps the text and its formulas; the tab changes type and turns dirty', async () => {
  const { context, page, errors } = await hosted();
  await newDoc(page, '**a** and $a_1$\n\n| h |\n| - |\n| c |\n');
  await page.evaluate(() => window.tova.handleMenu('convert-html'));
  await page.waitForFunction(() => window.tova.tabs.activeTab().type === 'html');
  const html = await page.evaluate(() => window.tova.editor.value);
  assert.match(html, /<strong>a<\/strong> and \$a_1\$/);
  assert.equal(await toast(page), '已转为 HTML');
  assert.equal(await page.evaluate(() => window.tova.tabs.activeTab().dirty), true);
  // The HTML tab renders its "$" formulas itself.
  await page.waitForFunction(() => document.querySelector('#preview strong') && document.querySelector('#preview .katex'));

  await page.evaluate(() => window.tova.handleMenu('convert-md'));
  await page.waitForFunction(() => window.tova.tabs.activeTab().type === 'md');
  assert.equal(await page.evaluate(() => window.tova.editor.value), '**a** and $a_1$\n\n| h |\n| --- |\n| c |');
  assert.equal(await toast(page), '已转为 Markdown');
  assert.deepEqual(errors, []);
  await context.close();
});

test('PDF: the whole document is rendered in editor-only view, formulas and diagrams done and images loaded before printing', async () => {
  const { context, page, errors } = await hosted({ print_webview: { hold: null } });
  const paragraphs = Array.from({ length: 320 }, (_, i) => `Paragraph ${i} of filler text.`).join('\n\n');
  const text = [
    '# Report', '![pic](img/p.png)', paragraphs, 'Late formula $x^2+y^2$.',
    '```mermaid\ngraph TD; A-->B;\n```', 'The very last paragraph.',
  ].join('\n\n');
  // In editor-only view nothing of the document is rendered until the export asks.
  await page.evaluate(() => window.tova.setViewMode('editor'));
  await newDoc(page, text, { path: '/d/report.md', dir: '/d' });
  assert.equal(await page.evaluate(() => document.getElementById('preview').textContent.includes('Paragraph 0')), false);
  await page.evaluate(() => window.tova.handleMenu('save-as'));
  await page.click('#format-mask [data-fmt="pdf-vector"]');
  await page.waitForFunction(() => window.__calls.some(([c]) => c === 'print_webview'), null, { timeout: 30000 });

  // At the moment of printing, while the host still holds the call:
  const shown = await page.evaluate(() => {
    const preview = document.getElementById('preview');
    const img = preview.querySelector('img');
    return {
      last: preview.textContent.includes('The very last paragraph.'),
      paragraphs: preview.querySelectorAll(':scope > p').length,
      katex: preview.querySelectorAll('.katex').length,
      pending: preview.querySelectorAll('.math-pending').length,
      svg: preview.querySelectorAll('.mermaid-wrap svg').length,
      img: img && { data: img.src.startsWith('data:image/png'), loaded: img.complete && img.naturalWidth > 0 },
    };
  });
  assert.deepEqual(shown, { last: true, paragraphs: 323, katex: 1, pending: 0, svg: 1, img: { data: true, loaded: true } });
  assert.deepEqual(await hostCalls(page, 'pick_save_path'), [], 'no path is asked for a PDF');
  await page.evaluate(() => window.__release('print_webview'));
  assert.deepEqual(errors, []);
  await context.close();
});

test('a failing print names its error', async () => {
  const { context, page } = await hosted({ print_webview: { error: '打印失败: no printer' } });
  await newDoc(page, '# x\n\ntext');
  await page.evaluate(() => window.tova.handleMenu('save-as'));
  await page.click('#format-mask [data-fmt="pdf-vector"]');
  await page.waitForFunction(() => document.getElementById('toast').textContent.startsWith('保存失败'));
  assert.equal(await toast(page), '保存失败: 打印失败: no printer');
  await context.close();
});

test('a long export shows its progress and can be cancelled: nothing is printed', async () => {
  const { context, page } = await hosted({ read_image_data_url: { hold: PIXEL } });
  await newDoc(page, '# x\n\n![pic](never.png)\n', { path: '/d/x.md', dir: '/d' });
  await page.evaluate(() => window.tova.handleMenu('save-as'));
  await page.click('#format-mask [data-fmt="pdf-vector"]');
  await page.waitForFunction(() => !document.getElementById('export-progress').hidden);
  assert.match(await page.evaluate(() => document.getElementById('export-progress-text').textContent), /^正在导出/);
  await page.click('#export-cancel');
  await page.waitForFunction(() => document.getElementById('toast').textContent === '已取消导出');
  assert.equal(await page.evaluate(() => document.getElementById('export-progress').hidden), true);
  await page.evaluate(() => window.__release('read_image_data_url'));
  assert.deepEqual(await hostCalls(page, 'print_webview'), []);
  await context.close();
});

test('an HTML export that cannot be completed names what failed and writes nothing', async () => {
  // Opened from a file, the page cannot read its libraries' text to put into the export.
  const { context, page } = await hosted({ pick_save_path: '/out/doc.html' });
  await newDoc(page, '# x\n\n$a^2$\n');
  await page.evaluate(() => window.tova.handleMenu('save-as'));
  await page.click('#format-mask [data-fmt="html"]');
  await page.waitForFunction(() => document.getElementById('toast').textContent.startsWith('保存失败'));
  assert.match(await toast(page), /^保存失败: lazy\/katex\.js could not be read/);
  assert.deepEqual(await hostCalls(page, 'write_file_at'), []);
  await context.close();
});

test('a long document shows the progress at once, before its whole render, and hides it when printed', async () => {
  const { context, page } = await hosted({ print_webview: { hold: null } });
  const long = Array.from({ length: 4000 }, (_, i) => `Line ${i} of a long document with enough words in it.`).join('\n\n');
  await page.evaluate(() => window.tova.setViewMode('editor'));
  await newDoc(page, `${long}\n\nEnd of the long document.`);
  await page.evaluate(() => {
    window.__progressShown = false;
    const box = document.getElementById('export-progress');
    new MutationObserver(() => { if (!box.hidden) window.__progressShown = true; }).observe(box, { attributes: true });
  });
  await page.evaluate(() => window.tova.handleMenu('save-as'));
  await page.click('#format-mask [data-fmt="pdf-vector"]');
  await page.waitForFunction(() => window.__calls.some(([c]) => c === 'print_webview'), null, { timeout: 60000 });
  assert.equal(await page.evaluate(() => window.__progressShown), true);
  assert.equal(await page.evaluate(() => document.getElementById('preview').textContent.includes('End of the long document.')), true);
  await page.evaluate(() => window.__release('print_webview'));
  await page.waitForFunction(() => document.getElementById('export-progress').hidden, null, { timeout: 60000 });
  await context.close();
});
