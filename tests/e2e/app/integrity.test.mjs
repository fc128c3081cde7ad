// The citation check in the real application: the citation example with a loaded .bib
// that defines one of its keys again lists that key and says the embedded definition is
// the one in use; the cited entries saved through the native save dialog (answered by
// the test seam) are exactly the cited works and parse.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { appendFileSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import * as bibtex from '@retorquere/bibtex-parser';
import { invoke, useSharedApp, waitFor } from './harness.mjs';

const LOADED = `@article{lecun2015deep,
  author = {Someone, Else},
  title = {A loaded definition that the embedded one overrides},
  journal = {Elsewhere},
  year = {1999}
}
@misc{spare, title = {Loaded and never cited}}
`;

let answers;
let bibFile;
let outFile;

const shared = useSharedApp((sb) => {
  bibFile = join(sb.dir, 'library.bib');
  writeFileSync(bibFile, LOADED);
  outFile = join(sb.dir, 'cited-out.bib');
  answers = join(sb.dir, 'dialog-answers.txt');
  writeFileSync(answers, '');
  return { env: { TOVA_TEST_HOOKS: '1', TOVA_TEST_DIALOG_ANSWERS: answers } };
});

const poll = (page, fn, what, arg) => waitFor(() => page.evaluate(fn, arg), { what });
const menu = async (page, item) => assert.deepEqual(await invoke(page, 'shell:test-menu-trigger', { item }), { ok: true, value: true });
const rows = (page, group) => page.evaluate((g) => Array.from(
  document.querySelectorAll(`#cite-check-body .cc-group[data-group="${g}"] .cc-row`),
  (r) => `${r.querySelector('.cc-key').textContent}|${r.querySelector('.cc-note').textContent}`,
), group);

/** A real mouse click in the middle of the element. */
async function clickEl(page, selector) {
  const box = await page.evaluate((s) => {
    const r = document.querySelector(s).getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  }, selector);
  await page.mouse.click(box.x, box.y);
}

test('the citation example with a key defined again in a loaded .bib: the check lists it and which definition is used', async () => {
  const page = shared.main;
  await page.evaluate(() => window.tova.setLang('en'));
  await menu(page, 'cite-example');
  await poll(page, () => window.tova.tabs.activeTab()?.name === 'cite-example.md', 'the citation example');
  await poll(page, () => document.querySelectorAll('#preview #refs li.bibitem').length === 3, 'its reference list');

  // The example alone: its one unknown key, nothing else.
  await clickEl(page, '#cite-check-btn');
  await poll(page, () => document.querySelector('#cite-check-body .cc-group') !== null, 'the check');
  assert.deepEqual(await page.evaluate(() => Array.from(document.querySelectorAll('#cite-check-body .cc-group'), (g) => g.dataset.group)), ['unknown']);
  assert.deepEqual((await rows(page, 'unknown')).map((r) => r.split('|')[0]), ['unknown2020']);
  await page.keyboard.press('Escape');
  await poll(page, () => document.getElementById('cite-check-mask').hidden, 'the dialog closed by Escape');

  appendFileSync(answers, `${JSON.stringify(bibFile)}\n`);
  await menu(page, 'load-bib');
  await poll(page, () => document.getElementById('toast').textContent === 'Loaded 2 references', 'the loaded message');

  // With a loaded text the bibliography button opens its pop-up, which leads to the check.
  await clickEl(page, '#bib-btn');
  await poll(page, () => !document.getElementById('bib-pop').hidden, 'the pop-up');
  await clickEl(page, '#bib-integrity');
  await poll(page, () => document.querySelectorAll('#cite-check-body .cc-group').length === 3, 'the three groups');
  assert.deepEqual(await rows(page, 'duplicate'), ['lecun2015deep|loaded .bib, embedded block — in use: embedded block']);
  assert.deepEqual(await rows(page, 'uncited'), ['spare|loaded .bib']);
  assert.deepEqual((await rows(page, 'unknown')).map((r) => r.split('|')[0]), ['unknown2020']);
  assert.equal(await page.evaluate(() => document.getElementById('cite-check-summary').textContent), '4 keys cited in the text');

  // The duplicate's row puts the caret on the definition in use.
  await clickEl(page, '.cc-group[data-group="duplicate"] .cc-row');
  await poll(page, () => document.getElementById('cite-check-mask').hidden, 'the dialog closed by the jump');
  const at = await page.evaluate(() => {
    const ed = window.tova.editor;
    return ed.value.slice(ed.selectionStart, ed.selectionStart + 22);
  });
  assert.equal(at, '@article{lecun2015deep');
});

test('the cited entries are saved through the save dialog, exactly the cited works, and parse', async () => {
  const page = shared.main;
  await clickEl(page, '#cite-check-btn');
  await poll(page, () => document.querySelector('#cite-check-body .cc-group') !== null, 'the check');
  appendFileSync(answers, `${JSON.stringify(outFile)}\n`);
  await clickEl(page, '#cite-check-export');
  await poll(page, () => document.getElementById('toast').textContent === 'Exported 3 entries', 'the exported message');
  const parsed = bibtex.parse(readFileSync(outFile, 'utf8'), { sentenceCase: false });
  assert.deepEqual(parsed.errors, []);
  assert.deepEqual(parsed.entries.map((e) => e.key), ['lecun2015deep', 'chen2017sensing', 'vaswani2017attention']);
  assert.equal(parsed.entries[0].fields.title, 'Deep learning', 'the definition in use is the embedded one');
  assert.equal(parsed.entries[1].fields.pages, '439–444');
});
