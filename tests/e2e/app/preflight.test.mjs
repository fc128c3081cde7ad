// The check before an export in the real application: a document with an unknown
// citation key, a missing image, a broken formula and a broken diagram opens the panel
// with those four rows, and a click on the formula's row puts the caret on its line; a
// clean document is exported with no panel at all.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { appendFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { useSharedApp, waitFor } from './harness.mjs';

const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=', 'base64');
const BIB = '```bibtex\n@book{knuth1984, author = {Knuth, Donald E.}, title = {The TeXbook}, year = {1984}}\n```';

const BROKEN = [
  '# Draft', //                                   1
  '', //                                          2
  'Known [@knuth1984], unknown [@nobody2020].', // 3
  '', //                                          4
  '![plot](figures/absent.png)', //               5
  '', //                                          6
  'Some prose.', //                               7
  '', //                                          8
  '$$', //                                        9
  'x^{2 + \\frac{1}{', //                         10
  '$$', //                                        11
  '', //                                          12
  '```mermaid', //                                13
  'nonsense diagram ->', //                       14
  '```', //                                       15
  '', //                                          16
  BIB,
].join('\n');

const CLEAN = [
  '# Clean', '', 'Cited [@knuth1984].', '', '![plot](figures/here.png)', '', '$$', 'e^{i\\pi} + 1 = 0', '$$', '',
  '```mermaid', 'graph TD; A-->B;', '```', '', BIB,
].join('\n');

let answers;
let dir;

const shared = useSharedApp((sandbox) => {
  dir = join(sandbox.dir, 'docs');
  mkdirSync(join(dir, 'figures'), { recursive: true });
  writeFileSync(join(dir, 'figures', 'here.png'), PNG);
  writeFileSync(join(dir, 'Draft.md'), BROKEN);
  writeFileSync(join(dir, 'Clean.md'), CLEAN);
  answers = join(sandbox.dir, 'dialog-answers.txt');
  writeFileSync(answers, '');
  return { args: [join(dir, 'Draft.md')], env: { TOVA_TEST_DIALOG_ANSWERS: answers } };
});

const answerNext = (value) => appendFileSync(answers, `${JSON.stringify(value)}\n`);

async function saveAs(page, format) {
  await page.evaluate(() => window.tova.handleMenu('save-as'));
  await waitFor(() => page.evaluate(() => !document.getElementById('format-mask').hidden), { what: 'the format chooser' });
  await page.evaluate((f) => document.querySelector(`#format-mask [data-fmt="${f}"]`).click(), format);
}

/** Records whether the panel is shown at any moment from now on. */
const watchPanel = (page) => page.evaluate(() => {
  window.__panelShown = false;
  const mask = document.getElementById('preflight-mask');
  new MutationObserver(() => { if (!mask.hidden) window.__panelShown = true; }).observe(mask, { attributes: true });
});

test('four problems, four rows; a click on the formula row puts the caret on its line and exports nothing', async () => {
  const page = shared.main;
  await waitFor(() => page.evaluate(() => window.tova.tabs.activeTab()?.name === 'Draft.md'), { what: 'the draft' });
  const out = join(dir, 'Draft.html');
  answerNext(out);
  await saveAs(page, 'html');
  await waitFor(() => page.evaluate(() => !document.getElementById('preflight-mask').hidden), { timeout: 60000, what: 'the panel' });
  const rows = await page.evaluate(() => Array.from(document.querySelectorAll('#preflight-list .preflight-row'))
    .map((b) => [b.dataset.kind, Number(b.dataset.line), b.querySelector('.preflight-detail').textContent]));
  assert.deepEqual(rows.map(([kind, line]) => [kind, line]), [['cite', 3], ['image', 5], ['math', 10], ['diagram', 13]]);
  assert.equal(rows[0][2], 'nobody2020');
  assert.equal(rows[1][2], 'figures/absent.png');

  // A real click on the row.
  const box = await page.evaluate(() => {
    const r = document.querySelector('#preflight-list .preflight-row[data-kind="math"]').getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  });
  await page.mouse.click(box.x, box.y);
  await waitFor(() => page.evaluate(() => document.getElementById('preflight-mask').hidden), { what: 'the panel to close' });
  const caret = await page.evaluate(() => {
    const { editor } = window.tova;
    return { line: editor.value.slice(0, editor.selectionStart).split('\n').length, focused: document.activeElement?.closest('#editor') !== null };
  });
  assert.deepEqual(caret, { line: 10, focused: true });
  // The dialog's answer was never taken: no path was asked for, nothing written.
  assert.equal(readFileSync(answers, 'utf8').trim().split('\n').length, 1);
  assert.equal(existsSync(out), false);
  writeFileSync(answers, '');
});

test('a clean document exports to HTML with no panel', async () => {
  const page = shared.main;
  await page.evaluate((path) => window.tova.tabs.openPath(path), join(dir, 'Clean.md'));
  await waitFor(() => page.evaluate(() => window.tova.tabs.activeTab()?.name === 'Clean.md'), { what: 'the clean document' });
  await watchPanel(page);
  const out = join(dir, 'Clean.html');
  answerNext(out);
  await saveAs(page, 'html');
  await waitFor(() => existsSync(out), { timeout: 60000, what: 'the exported page' });
  assert.match(readFileSync(out, 'utf8'), /The TeXbook/);
  assert.equal(await page.evaluate(() => window.__panelShown), false);
});
