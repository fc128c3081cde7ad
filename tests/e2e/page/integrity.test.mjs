// The citation check dialog in the standalone page: what it lists for a document with an
// unknown key, a key defined twice, an uncited and an incomplete entry; its rows put the
// caret on the source; the cited entries leave as a .bib (a download, or the host's save
// dialog) that parses back to exactly those entries.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import * as bibtex from '@retorquere/bibtex-parser';
import { launchBrowser, openPage, calls } from '../../helpers/page.mjs';

const zh = JSON.parse(readFileSync(new URL('../../../src/app/i18n/zh.json', import.meta.url), 'utf8'));

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const FENCE = '```';
const LOADED = [
  '@article{dup, author={Loaded, L}, title={Loaded version}, journal={J}, year={2000}}',
  '@misc{spare, title={Never cited}}',
].join('\n');
const TEXT = [
  '# Check',
  '',
  'Known [@dup], unknown [@ghost], partial \\cite{thin}.',
  '',
  'Code `[@incode]` is no citation.',
  '',
  `${FENCE}bibtex`,
  '@article{dup, author={Embedded, E}, title={Embedded version}, journal={J}, year={2001}}',
  '@article{thin, title={No author, no journal}}',
  FENCE,
].join('\n');

/** Loads text and a loaded .bib into the active tab and renders. */
async function load(page, text, bibText) {
  await page.evaluate(async ([t, b]) => {
    window.tova.tabs.activeTab().bibText = b;
    window.tova.editor.value = t;
    window.tova.editor.setSelectionRange(0);
    await window.tova.render(true);
  }, [text, bibText]);
}

/** The dialog's groups as { group: [key | note] } once it shows rows. */
async function listed(page) {
  await page.waitForSelector('#cite-check-mask:not([hidden]) #cite-check-body > *');
  return page.$$eval('#cite-check-body .cc-group', (groups) => Object.fromEntries(groups.map((g) => [
    g.dataset.group,
    Array.from(g.querySelectorAll('.cc-row')).map((r) => `${r.querySelector('.cc-key').textContent}|${r.querySelector('.cc-note').textContent}`),
  ])));
}

const parsedKeys = (text) => bibtex.parse(text, { sentenceCase: false }).entries.map((e) => [e.key, e.fields.title]);

test('the check lists each kind of problem, jumps to the source and downloads the cited entries', async () => {
  const { context, page, errors } = await openPage(browser);
  await load(page, TEXT, LOADED);
  await page.click('#cite-check-btn');
  const groups = await listed(page);
  assert.deepEqual(groups, {
    unknown: [`ghost|${'Known [@dup], unknown [@ghost], partial \\cite{thin}.'}`],
    duplicate: [`dup|${zh.citeCheckLoaded}, ${zh.citeCheckEmbedded} — ${zh.citeCheckInUse}${zh.citeCheckEmbedded}`],
    incomplete: [`thin|author, journal, year · ${zh.citeCheckEmbedded}`],
    uncited: [`spare|${zh.citeCheckLoaded}`],
  });
  assert.equal(await page.textContent('#cite-check-summary'), zh.citeCheckSummary.replace('{n}', '3'));

  // The unknown key's row puts the caret on its citation and closes the dialog.
  await page.click('.cc-group[data-group="unknown"] .cc-row');
  assert.equal(await page.isHidden('#cite-check-mask'), true);
  assert.equal(await page.evaluate(() => window.tova.editor.selectionStart), TEXT.indexOf('[@ghost]'));

  // Reached from the bibliography pop-up too; the duplicate's row leads to the definition in use.
  await page.click('#bib-btn');
  await page.click('#bib-integrity');
  assert.equal(await page.isHidden('#bib-pop'), true);
  await listed(page);
  await page.click('.cc-group[data-group="duplicate"] .cc-row');
  assert.equal(await page.evaluate(() => window.tova.editor.selectionStart), TEXT.indexOf('@article{dup'));
  // A loaded definition has no place in the document: its row is no button.
  await page.click('#cite-check-btn');
  await listed(page);
  assert.equal(await page.$eval('.cc-group[data-group="uncited"] .cc-row', (r) => r.tagName), 'DIV');

  // Without a host the .bib is a download holding exactly the cited entries in use.
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#cite-check-export')]);
  assert.equal(download.suggestedFilename(), `${zh.untitled.replace(/\.md$/, '')}.bib`);
  const bib = readFileSync(await download.path(), 'utf8');
  assert.deepEqual(parsedKeys(bib), [['dup', 'Embedded version'], ['thin', 'No author, no journal']]);
  await page.waitForFunction((t) => document.getElementById('toast').textContent === t, zh.citeCheckExported.replace('{n}', '2'));

  await page.keyboard.press('Escape');
  assert.equal(await page.isHidden('#cite-check-mask'), true);

  // A clean document says so and still exports its cited entries.
  await load(page, `[@dup]\n\n${FENCE}bibtex\n@article{dup, author={A, B}, title={T}, journal={J}, year={1}}\n${FENCE}`, '');
  await page.click('#cite-check-btn');
  await page.waitForSelector('#cite-check-body .cc-clean');
  assert.equal(await page.textContent('#cite-check-body'), zh.citeCheckClean);
  assert.equal(await page.isDisabled('#cite-check-export'), false);
  await page.click('#cite-check-close');
  // Nothing known is cited: nothing to export.
  await load(page, 'Only [@ghost].', '');
  await page.click('#cite-check-btn');
  await listed(page);
  assert.equal(await page.isDisabled('#cite-check-export'), true);
  assert.deepEqual(errors, []);
  await context.close();
});

test('through the host: the save dialog gets the cited entries under the document\'s name; cancel and failure', async () => {
  const { context, page, errors } = await openPage(browser, { bridge: { answers: { save_as: { value: '/tmp/x/refs.bib' } } } });
  await page.evaluate(() => { window.tova.tabs.activeTab().name = 'paper.md'; });
  await load(page, TEXT, LOADED);
  await page.click('#cite-check-btn');
  await listed(page);
  await page.click('#cite-check-export');
  await page.waitForFunction((t) => document.getElementById('toast').textContent === t, zh.citeCheckExported.replace('{n}', '2'));
  const saves = (await calls(page)).filter(([cmd]) => cmd === 'save_as');
  assert.equal(saves.length, 1);
  assert.equal(saves[0][1].defaultName, 'paper.bib');
  assert.deepEqual(parsedKeys(saves[0][1].content), [['dup', 'Embedded version'], ['thin', 'No author, no journal']]);

  await page.evaluate(() => { window.__answers.save_as = { error: '写入失败: disk full' }; });
  await page.click('#cite-check-export');
  await page.waitForFunction((t) => document.getElementById('toast').textContent === t, `${zh.saveFail}写入失败: disk full`);
  assert.equal(await page.isHidden('#cite-check-mask'), false, 'a failure leaves the dialog open');

  await page.evaluate(() => {
    window.__answers.save_as = null;
    document.getElementById('toast').textContent = '';
  });
  await page.click('#cite-check-export');
  await page.waitForFunction(() => window.__calls.filter(([c]) => c === 'save_as').length === 3);
  assert.equal(await page.textContent('#toast'), '', 'a cancelled dialog says nothing');
  assert.deepEqual(errors, []);
  await context.close();
});
