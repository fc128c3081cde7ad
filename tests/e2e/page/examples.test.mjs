// The example documents as the help menu opens them, in every interface language: each
// renders in the preview without a formula or diagram error, and the citation example
// numbers its citations and lists its references the same way in every language.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, waitRendersQuiet } from '../../helpers/page.mjs';
import { getSampleDoc } from '../../../src/app/examples/templates.js';

const LANGS = ['zh', 'en', 'fr', 'de', 'ru', 'it', 'ja', 'ko', 'es', 'pt', 'ar', 'hi', 'pa', 'vi', 'id', 'ur', 'mn'];

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

/** Opens the example of kind from the menu in the current language and reads its preview once it has settled. */
async function openAndRead(page, kind, lang) {
  const title = getSampleDoc(kind, lang).split('\n')[0].replace(/^# /, '');
  await page.evaluate((id) => window.tova.handleMenu(id), `${kind}-example`);
  await page.waitForFunction((want) => document.querySelector('#preview h1')?.textContent === want, title);
  await waitRendersQuiet(page);
  return page.evaluate(() => {
    const preview = document.getElementById('preview');
    const all = (sel) => Array.from(preview.querySelectorAll(sel));
    const tab = window.tova.tabs.activeTab();
    return {
      tab: [tab.name, tab.sample && tab.sample.kind],
      formulaErrors: all('.katex-error').map((el) => el.textContent),
      formulas: all('.katex').length,
      diagramErrors: all('.mermaid-err').map((el) => el.textContent),
      diagrams: all('.mermaid-wrap svg').length,
      // A citation as its links and its unknown parts; the locator's words are the language's own.
      cites: all('sup.cite').map((sup) => [
        ...Array.from(sup.querySelectorAll('a')).map((a) => `${a.getAttribute('href')}=${a.textContent}`),
        ...Array(sup.textContent.split('?').length - 1).fill('?'),
      ].join(' ')),
      refs: all('#refs li.bibitem').map((li) => `${li.id} ${li.textContent}`),
    };
  });
}

test('every example renders in every language without a formula or diagram error, and cites alike', async () => {
  const { page, errors } = await openPage(browser);
  await waitRendersQuiet(page);
  const citeOf = {};
  for (const lang of LANGS) {
    await page.evaluate((l) => window.tova.setLang(l), lang);
    const kinds = ['cite', 'mermaid', 'tova', ...(lang === 'zh' || lang === 'en' ? ['wiki'] : [])];
    for (const kind of kinds) {
      const got = await openAndRead(page, kind, lang);
      const where = `${kind} ${lang}`;
      assert.equal(got.tab[1], kind, where);
      assert.deepEqual(got.formulaErrors, [], where);
      assert.deepEqual(got.diagramErrors, [], where);
      if (kind === 'mermaid') assert.equal(got.diagrams, 7, where);
      if (kind === 'tova') assert.equal(got.formulas, 2, `${where}: the inline and the display formula`);
      if (kind === 'cite') citeOf[lang] = { cites: got.cites, refs: got.refs };
      await page.evaluate(() => window.tova.tabs.closeTab(window.tova.tabs.activeTab().id));
    }
  }
  // Numbered by first appearance: the first entry of the embedded bibliography is cited second.
  assert.deepEqual(citeOf.en.cites, [
    '#ref-1=1', '#ref-2=2 #ref-3=3', '#ref-1=1', '#ref-3=3', '#ref-3=3', '#ref-2=2', '#ref-1=1 #ref-3=3', '?',
    '#ref-1=1 #ref-2=2',
  ]);
  assert.deepEqual(citeOf.en.refs.map((r) => r.split(' ')[0]), ['ref-1', 'ref-2', 'ref-3']);
  assert.match(citeOf.en.refs[1], /^ref-2 \[2\] L\. W\. Chen et al\. Sensing the unseen/);
  for (const lang of LANGS) assert.deepEqual(citeOf[lang], citeOf.en, `the citation example in ${lang}`);
  assert.deepEqual(errors, []);
  await page.context().close();
});
