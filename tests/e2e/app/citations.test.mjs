// Citations in the real application: a .bib loaded through the native dialog (answered
// through the test seam) numbers the citations of the tab, the citation example renders
// every form, and an entry's "[N]" leads back to its citations through the chooser.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { appendFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { invoke, useSharedApp, waitFor } from './harness.mjs';

const DOC = [
  '# Cited',
  '',
  'First [@knuth1984] and a group [@knuth1984; @lamport1994, p. 12].',
  '',
  'Unknown [@nobody] and again \\cite{lamport1994}.',
].join('\n');

const BIB = `@book{knuth1984,
  author = {Knuth, Donald E.},
  title = {The {\\TeX}book},
  publisher = {Addison-Wesley},
  year = {1984}
}
@book{lamport1994,
  author = {Lamport, Leslie},
  title = {{\\LaTeX}: A Document Preparation System},
  publisher = {Addison-Wesley},
  year = {1994}
}
@misc{unused, title = {Not cited}}
`;

let answers;
let bibFile;

const shared = useSharedApp((sb) => {
  const docFile = join(sb.dir, 'cited.md');
  writeFileSync(docFile, DOC);
  bibFile = join(sb.dir, 'refs.bib');
  writeFileSync(bibFile, BIB);
  answers = join(sb.dir, 'dialog-answers.txt');
  writeFileSync(answers, '');
  return { args: [docFile], env: { TOVA_TEST_HOOKS: '1', TOVA_TEST_DIALOG_ANSWERS: answers } };
});

const poll = (page, fn, what, arg) => waitFor(() => page.evaluate(fn, arg), { what });
const menu = async (page, item) => assert.deepEqual(await invoke(page, 'shell:test-menu-trigger', { item }), { ok: true, value: true });
const cites = (page) => page.evaluate(() => Array.from(document.querySelectorAll('#preview sup.cite'), (el) => el.textContent));
const refs = (page) => page.evaluate(() => Array.from(document.querySelectorAll('#preview #refs li.bibitem'), (el) => el.textContent));

test('a .bib loaded through the dialog shows its count and numbers the citations', async () => {
  const page = shared.main;
  await page.evaluate(() => window.tova.setLang('en'));
  await poll(page, () => window.tova.tabs.activeTab()?.name === 'cited.md', 'the document');
  await poll(page, () => document.querySelectorAll('#preview sup.cite').length === 4, 'its citations');
  assert.deepEqual(await cites(page), ['[?]', '[?, ?, p. 12]', '[?]', '[?]']);

  appendFileSync(answers, `${JSON.stringify(bibFile)}\n`);
  await menu(page, 'load-bib');
  await poll(page, () => document.getElementById('toast').textContent === 'Loaded 3 references', 'the loaded message');
  assert.equal(await page.evaluate(() => document.getElementById('bib-count').textContent), ' 3');
  await poll(page, () => document.querySelector('#preview #refs') !== null, 'the reference list');
  assert.deepEqual(await cites(page), ['[1]', '[1, 2, p. 12]', '[?]', '[2]']);
  assert.deepEqual(await page.evaluate(() => document.querySelector('#preview p:last-of-type').textContent), 'Unknown [?] and again [2].');
  const entries = await refs(page);
  assert.equal(entries.length, 2);
  assert.match(entries[0], /^\[1\] D\. E\. Knuth\. The .+book\. Addison-Wesley\. 1984\.$/);
  assert.match(entries[1], /^\[2\] L\. Lamport\. .+: A Document Preparation System\. Addison-Wesley\. 1994\.$/);
  assert.equal(await page.evaluate(() => window.tova.tabs.activeTab().bibText), BIB);

  // The toolbar button now opens its pop-up; unloading from it clears the count.
  await page.evaluate(() => document.getElementById('bib-btn').click());
  assert.equal(await page.evaluate(() => document.getElementById('bib-pop').hidden), false);
  await page.evaluate(() => document.getElementById('bib-unload').click());
  await poll(page, () => document.getElementById('toast').textContent === 'Bibliography unloaded', 'the unloaded message');
  assert.equal(await page.evaluate(() => document.getElementById('bib-count').textContent), '');
  await poll(page, () => document.querySelector('#preview #refs') === null, 'no list without a bibliography');
});

test('the citation example renders its groups, the unknown key and the list; the chooser jumps back', async () => {
  const page = shared.main;
  await menu(page, 'cite-example');
  await poll(page, () => window.tova.tabs.activeTab()?.name === 'cite-example.md', 'the citation example');
  await poll(page, () => document.querySelectorAll('#preview #refs li.bibitem').length === 3, 'its reference list');
  const shown = await cites(page);
  for (const group of ['[1]', '[2, 3]', '[?]', '[1, 2, p. 12]']) assert.ok(shown.includes(group), `${group} in ${shown}`);
  const entries = await refs(page);
  assert.deepEqual(entries.map((e) => e.split(' et al.')[0]), ['[1] Y. LeCun', '[2] L. W. Chen', '[3] A. Vaswani']);
  assert.ok(entries[1].endsWith('Journal of Environmental Acoustics, 360(6389), 439–444. 2017.'), entries[1]);

  // A document of its own with two citations of one work.
  const text = 'Once [@k].\n\nTwice [@k, p. 2].\n\n```bibtex\n@misc{k, title={K}}\n```\n';
  await page.evaluate(async (t) => {
    window.tova.editor.value = t;
    await window.tova.render(true);
  }, text);
  await page.evaluate(() => document.querySelector('#ref-1 a.bib-back').click());
  await poll(page, () => !document.getElementById('cite-jump-mask').hidden, 'the chooser');
  assert.equal(await page.evaluate(() => document.getElementById('cite-jump-title').textContent), 'Cited in 2 places — choose:');
  assert.deepEqual(await page.evaluate(() => Array.from(document.querySelectorAll('#cite-jump-list .cite-jump-item'), (b) => b.textContent)),
    ['1Once [@k].', '2Twice [@k, p. 2].']);
  await page.evaluate(() => document.querySelectorAll('#cite-jump-list .cite-jump-item')[1].click());
  assert.equal(await page.evaluate(() => document.getElementById('cite-jump-mask').hidden), true);
  assert.equal(await page.evaluate(() => window.tova.editor.selectionStart), text.indexOf('[@k, p. 2]'));
});
