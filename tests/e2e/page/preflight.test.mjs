// The check before an export, in the page through a fake desktop host: the panel lists
// what the export would carry, a row leads to its line and cancels the export, "export
// anyway" goes on; a clean document, a long windowed one included, exports without it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, calls, waitRendersQuiet } from '../../helpers/page.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const PIXEL = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';
const HOST = { app_icon_path: '/data/tova_icon.png', claim_file: false, file_mtime: 100, read_image_data_url: PIXEL };
const BIB = '```bibtex\n@book{known, author = {Knuth, Donald}, title = {The TeXbook}, year = {1984}}\n```';

const hosted = (answers = {}) => openPage(browser, { bridge: { label: 'main', answers: { ...HOST, ...answers } } });
const hostCalls = async (page, cmd) => (await calls(page)).filter(([c]) => c === cmd);
const panelOpen = (page) => page.evaluate(() => !document.getElementById('preflight-mask').hidden);

async function newDoc(page, text) {
  await page.evaluate((t) => {
    const tab = window.tova.tabs.createTab({ name: 'doc.md', path: '/docs/doc.md', dir: '/docs', content: t });
    window.tova.tabs.switchTab(tab.id);
  }, text);
  await waitRendersQuiet(page);
}

async function chooseFormat(page, format) {
  await page.evaluate(() => window.tova.handleMenu('save-as'));
  await page.waitForFunction(() => !document.getElementById('format-mask').hidden);
  await page.click(`#format-mask [data-fmt="${format}"]`);
}

const rows = (page) => page.evaluate(() => Array.from(document.querySelectorAll('#preflight-list .preflight-row'))
  .map((b) => ({ kind: b.dataset.kind, line: Number(b.dataset.line), text: b.textContent })));

const BROKEN = [
  '# Report', //                                  1
  '', //                                          2
  'As shown in [@known] and [@nobody].', //       3
  '', //                                          4
  '![figure](figs/missing.png)', //               5
  '', //                                          6
  'Text before the formula.', //                  7
  '', //                                          8
  '$$', //                                        9
  '\\frac{1}{', //                                10
  '$$', //                                        11
  '', //                                          12
  '```mermaid', //                                13
  'nonsense TD; A-->', //                          14
  '```', //                                       15
  '', //                                          16
  'See [[#No such heading]] and `[@nobody]` in code.', // 17
  '', //                                          18
  '```', //                                       19
  '[@nobody] stays code', //                      20
  '```', //                                       21
  '', //                                          22
  'Kept as it is: ![a](asset://localhost/logo.png)', //  23
  '', //                                          24
  BIB,
].join('\n');

test('a document with problems: one row per problem at its line; a row leads there, "export anyway" exports', async () => {
  const { context, page, errors } = await hosted({ read_image_data_url: { error: 'no such file' }, pick_save_path: '/out/doc.tex' });
  await page.evaluate(() => window.tova.setLang('en'));
  await newDoc(page, BROKEN);
  await chooseFormat(page, 'html');
  await page.waitForFunction(() => !document.getElementById('preflight-mask').hidden, null, { timeout: 30000 });
  const listed = await rows(page);
  assert.deepEqual(listed.map((r) => [r.kind, r.line]), [
    ['cite', 3], ['image', 5], ['math', 10], ['diagram', 13], ['wiki', 17],
  ]);
  assert.match(listed[0].text, /Line 3 · Unknown citation key\s*nobody/);
  assert.match(listed[1].text, /figs\/missing\.png/);
  assert.deepEqual(await hostCalls(page, 'pick_save_path'), [], 'nothing is asked before the user decides');

  // A row: the panel closes, the caret goes to the formula's line, nothing is exported.
  await page.click('#preflight-list .preflight-row[data-kind="math"]');
  await page.waitForFunction(() => document.getElementById('preflight-mask').hidden);
  const caret = await page.evaluate(() => window.tova.editor.selectionStart);
  assert.equal(caret, BROKEN.indexOf('\\frac{1}{'));
  assert.deepEqual(await hostCalls(page, 'pick_save_path'), []);

  // Fix first (the button) ends the export too; Escape as well.
  for (const close of [() => page.click('#preflight-fix'), () => page.keyboard.press('Escape')]) {
    await chooseFormat(page, 'pdf-vector');
    await page.waitForFunction(() => !document.getElementById('preflight-mask').hidden, null, { timeout: 30000 });
    await close();
    await page.waitForFunction(() => document.getElementById('preflight-mask').hidden);
  }
  assert.deepEqual(await hostCalls(page, 'print_webview'), []);

  // Export anyway: the path is asked for and the file written.
  await chooseFormat(page, 'tex');
  await page.waitForFunction(() => !document.getElementById('preflight-mask').hidden, null, { timeout: 30000 });
  await page.click('#preflight-export');
  await page.waitForFunction(() => window.__calls.some(([c]) => c === 'write_file_at'), null, { timeout: 30000 });
  const [[, written]] = await hostCalls(page, 'write_file_at');
  assert.equal(written.path, '/out/doc.tex');
  assert.match(written.content, /As shown in[\s\S]*\\end\{document\}/);
  assert.deepEqual(errors, []);
  await context.close();
});

test('clean documents export with no panel: a short one to LaTeX, a windowed one to PDF with every block printed', async () => {
  const { context, page, errors } = await hosted({ pick_save_path: '/out/clean.tex' });
  const clean = [
    '# Clean', '', 'Cited [@known].', '', '![figure](figs/here.png)', '', '$$', 'x^2 + 1', '$$', '',
    '```mermaid', 'graph TD; A-->B;', '```', '', BIB,
  ].join('\n');
  await newDoc(page, clean);
  await chooseFormat(page, 'tex');
  await page.waitForFunction(() => window.__calls.some(([c]) => c === 'write_file_at'), null, { timeout: 30000 });
  assert.equal(await panelOpen(page), false);

  // Over the window-mode threshold: the preview shows a window; what is printed holds every block.
  const paragraphs = 2600;
  const long = Array.from({ length: paragraphs }, (_, i) => `Paragraph ${i} of a long document with some words in it to pass the threshold.`).join('\n\n');
  await newDoc(page, `# Long\n\n${long}\n\nLast words.`);
  assert.equal(await page.evaluate(() => document.getElementById('preview').dataset.renderMode), 'window');
  // The print waits until released: the preview then holds what is printed.
  await page.evaluate(() => {
    window.__answers.print_webview = { hold: null };
    window.__pdf = window.tova.exporter.exportPdfVector();
  });
  await page.waitForFunction(() => window.__calls.some(([c]) => c === 'print_webview'), null, { timeout: 60000 });
  const printed = await page.evaluate(() => {
    const preview = document.getElementById('preview');
    return { blocks: preview.children.length, last: preview.lastElementChild.textContent };
  });
  assert.equal(printed.blocks, paragraphs + 2);
  assert.equal(printed.last, 'Last words.');
  await page.evaluate(() => { window.__release('print_webview'); return window.__pdf; });
  assert.equal(await panelOpen(page), false);
  assert.doesNotMatch(await page.evaluate(() => document.getElementById('toast').textContent), /Save failed/);
  assert.deepEqual(errors, []);
  await context.close();
});
