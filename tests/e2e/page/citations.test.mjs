// Citations in the standalone page: numbering and the reference list in the preview,
// loading and unloading a tab's .bib (the page's chooser and a fake host), the badge and
// its pop-up, the jumps in both directions and the chooser.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage } from '../../helpers/page.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const FENCE = '```';
const EMBEDDED = `${FENCE}bibtex
@article{a, author={Lovelace, Ada and Babbage, Charles}, title={Embedded A}, journal={J}, year={1843}}
@book{b, author={{World Health Organization}}, title={Book B}, publisher={WHO}, year={2020}}
${FENCE}`;

/** Loads text into the active tab as a tab load does, caret at the start, and renders. */
async function load(page, text) {
  await page.evaluate(async (t) => {
    const ed = window.tova.editor;
    ed.value = t;
    ed.setSelectionRange(0);
    await window.tova.render(true);
  }, text);
}

const cites = (page) => page.$$eval('#preview sup.cite', (els) => els.map((el) => el.textContent));
const refs = (page) => page.$$eval('#preview section#refs li.bibitem', (els) => els.map((el) => `${el.id}|${el.textContent}`));
const toastText = (page) => page.evaluate(() => document.getElementById('toast').textContent);
const badge = (page) => page.evaluate(() => document.getElementById('bib-count').textContent);
const waitToast = (page, text) => page.waitForFunction((t) => document.getElementById('toast').textContent === t, text);

test('citations are numbered by first appearance; unknown keys show "?"; the list follows the text', async () => {
  const { context, page, errors } = await openPage(browser);
  await load(page, 'No bibliography [@a].');
  assert.deepEqual(await cites(page), ['[?]']);
  assert.equal(await page.evaluate(() => window.tova.libs.get('bibtex')), null, 'the parser is loaded only for bibliography text');
  const text = [
    'Intro [@b] then [@a; @b, p. 12] and [@a, p. 3; @b].',
    '',
    'Latex \\citet{a} \\cite{zz, @b} \\cite[p. 5]{a} [@] \\cite{} and `[@a]` in code, $[@a]$ in a formula.',
    '',
    '[link](https://x.example "see [@a]") [-@a]',
    '',
    EMBEDDED,
    '',
    'After the block [@nobody].',
  ].join('\n');
  await load(page, text);
  assert.deepEqual(await cites(page), ['[1]', '[2, 1, p. 12]', '[?, 1]', '[2]', '[?, 1]', '[2]', '[?]']);
  assert.deepEqual(await page.$$eval('#preview sup.cite', (els) => els[1].innerHTML),
    '[<a href="#ref-2">2</a>, <a href="#ref-1">1</a>, p. 12]');
  const prose = await page.evaluate(() => document.getElementById('preview').textContent);
  for (const kept of ['\\cite[p. 5]{a}', '[@]', '\\cite{}', '[@a]']) assert.ok(prose.includes(kept), `left as written: ${kept}`);
  assert.equal(await page.evaluate(() => document.querySelector('#preview a[title]').getAttribute('title')), 'see [2]',
    'a citation inside an attribute becomes plain text');
  assert.ok(!prose.includes('@article') && !prose.includes('bibtex'), 'the embedded block does not show');

  assert.deepEqual(await refs(page), [
    'ref-1|[1] World Health Organization. Book B. WHO. 2020.',
    'ref-2|[2] A. Lovelace and C. Babbage. Embedded A. J. 1843.',
  ]);
  assert.equal(await page.$eval('#preview > :last-child', (el) => `${el.tagName}#${el.id}.${el.className}|${el.querySelector('h2').textContent}`),
    'SECTION#refs.bibliography|参考文献', 'the list ends the preview with its heading');
  assert.equal(await page.$eval('#ref-2 a.bib-back', (a) => `${a.dataset.ref}|${a.title}`), '2|点击跳回引用处');
  // The list kept between renders follows the language, and every render has its own.
  await page.evaluate(() => window.tova.setLang('en'));
  for (let i = 0; i < 2; i++) {
    await page.evaluate(() => window.tova.render(true));
    assert.equal(await page.$eval('#refs', (el) => `${el.querySelector('h2').textContent}|${el.querySelector('#ref-2 a.bib-back').title}|${el.querySelectorAll('li').length}`),
      'References|Jump back to citation|2', `render ${i + 1} in English`);
    // Marks of the same markup, within a render and from the previous one, each have their own nodes.
    assert.deepEqual(await page.$$eval('#preview sup.cite', (els) => els.map((el) => el.innerHTML)), [
      '[<a href="#ref-1">1</a>]', '[<a href="#ref-2">2</a>, <a href="#ref-1">1</a>, p. 12]', '[?, <a href="#ref-1">1</a>]',
      '[<a href="#ref-2">2</a>]', '[?, <a href="#ref-1">1</a>]', '[<a href="#ref-2">2</a>]', '[?]',
    ], `render ${i + 1}: the citations' markup`);
  }
  await page.evaluate(() => window.tova.setLang('zh'));

  // The text after the blanked block keeps its source offset.
  const offset = await page.$eval('#preview > p:last-of-type', (p) => Number(p.getAttribute('data-src-offset')));
  assert.equal(offset, text.indexOf('After the block'));

  // Nothing known, or nothing cited: no list.
  await load(page, `[@x] [@y; @z]\n\n${EMBEDDED}`);
  assert.deepEqual(await cites(page), ['[?]', '[?, ?]']);
  assert.equal(await page.$('#refs'), null);
  await load(page, `No citations.\n\n${EMBEDDED}`);
  assert.equal(await page.$('#refs'), null);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a .bib loaded through the page chooser numbers the citations; embedded entries win; unload and replace', async () => {
  const { context, page, errors } = await openPage(browser);
  await load(page, `[@c] [@a]\n\n${EMBEDDED}`);
  assert.deepEqual(await cites(page), ['[?]', '[1]']);
  assert.equal(await badge(page), '');

  const loaded = '@misc{a, title={Loaded A}}\n@misc{c, title={Loaded C}, author={Knuth, Donald E.}}\n@misc{d, title={D}}';
  const chosen = page.waitForEvent('filechooser');
  await page.click('#bib-btn');
  const chooser = await chosen;
  assert.equal(await page.evaluate(() => document.getElementById('file-input').accept), '.bib,.txt,text/x-bibtex');
  await chooser.setFiles({ name: 'refs.bib', mimeType: 'text/x-bibtex', buffer: Buffer.from(loaded) });
  await waitToast(page, '已加载 3 条文献');
  assert.equal(await badge(page), ' 3');
  assert.deepEqual(await cites(page), ['[1]', '[2]']);
  assert.deepEqual(await refs(page), ['ref-1|[1] D. E. Knuth. Loaded C.', 'ref-2|[2] A. Lovelace and C. Babbage. Embedded A. J. 1843.']);
  assert.equal(await page.evaluate(() => window.tova.tabs.activeTab().bibText), loaded);

  // The loaded bibliography belongs to the tab: it comes back with the session, count and all.
  await page.reload();
  await page.waitForFunction(() => window.tova && window.tova.state.booted);
  assert.equal(await page.evaluate(() => window.tova.tabs.activeTab().bibText), loaded);
  await page.waitForFunction(() => document.getElementById('bib-count').textContent === ' 3');
  await page.waitForFunction(() => document.querySelectorAll('#preview #refs li').length === 2);
  assert.deepEqual(await cites(page), ['[1]', '[2]']);

  // With a bibliography loaded the button opens the pop-up; a click elsewhere closes it.
  const popHidden = () => page.evaluate(() => document.getElementById('bib-pop').hidden);
  await page.click('#bib-btn');
  assert.equal(await popHidden(), false);
  await page.click('#preview');
  assert.equal(await popHidden(), true);

  // Replace: the second file replaces the first.
  await page.click('#bib-btn');
  const again = page.waitForEvent('filechooser');
  await page.click('#bib-replace');
  assert.equal(await popHidden(), true);
  await (await again).setFiles({ name: 'one.bib', mimeType: 'text/plain', buffer: Buffer.from('@misc{c, title={Only C}}') });
  await waitToast(page, '已加载 1 条文献');
  assert.equal(await badge(page), ' 1');
  assert.deepEqual(await refs(page), ['ref-1|[1] Only C.', 'ref-2|[2] A. Lovelace and C. Babbage. Embedded A. J. 1843.']);

  // A new tab has its own (empty) bibliography; switching back recounts.
  await page.evaluate(() => window.tova.handleMenu('new'));
  await page.waitForFunction(() => document.getElementById('bib-count').textContent === '');
  const first = await page.evaluate(() => window.tova.state.tabs[0].id);
  await page.evaluate((id) => window.tova.tabs.switchTab(id), first);
  await page.waitForFunction(() => document.getElementById('bib-count').textContent === ' 1');

  await page.click('#bib-btn');
  await page.click('#bib-unload');
  await waitToast(page, '已卸载文献库');
  assert.equal(await badge(page), '');
  assert.deepEqual(await cites(page), ['[?]', '[1]'], 'the embedded entries stay');
  await page.evaluate(() => window.tova.handleMenu('clear-bib'));
  await waitToast(page, '当前标签未加载文献库');
  assert.deepEqual(errors, []);
  await context.close();
});

test('through the host: the dialog command, its cancel and its failure', async () => {
  const { context, page, errors } = await openPage(browser, {
    bridge: { label: 'main', answers: { app_icon_path: '/data/tova_icon.png', pick_and_read_bib: { error: 'disk gone' } } },
  });
  await page.evaluate(() => window.tova.setLang('en'));
  await load(page, '[@k]');
  await page.evaluate(() => window.tova.handleMenu('load-bib'));
  await waitToast(page, 'Failed to load library: disk gone');
  assert.equal(await page.evaluate(() => window.tova.tabs.activeTab().bibText), '');

  await page.evaluate(() => { window.__answers.pick_and_read_bib = null; });
  await page.evaluate(() => { document.getElementById('toast').textContent = ''; });
  await page.evaluate(() => window.tova.handleMenu('load-bib'));
  assert.equal(await toastText(page), '', 'a cancel is silent');

  await page.evaluate(() => { window.__answers.pick_and_read_bib = { value: { name: 'k.bib', path: '/d/k.bib', content: '@book{k, title={K}}' } }; });
  await page.evaluate(() => window.tova.handleMenu('load-bib'));
  await waitToast(page, 'Loaded 1 references');
  assert.deepEqual(await cites(page), ['[1]']);
  assert.equal((await page.evaluate(() => window.__calls)).filter(([cmd]) => cmd === 'pick_and_read_bib').length, 3);
  assert.deepEqual(errors, []);
  await context.close();
});

test('jumps: a citation to its entry, an entry back to its citations through the chooser', async () => {
  const { context, page, errors } = await openPage(browser);
  const filler = Array.from({ length: 40 }, (_, i) => `Paragraph ${i}.`).join('\n\n');
  const text = `First [@a].\n\n${filler}\n\nOnce [@b] and again [@a, p. 2].\n\n${filler}\n\n${EMBEDDED}`;
  await load(page, text);

  const previewTop = () => page.$eval('#preview', (p) => p.scrollTop);
  await page.click('#preview sup.cite a[href="#ref-1"]');
  await page.waitForFunction(() => document.getElementById('ref-1').classList.contains('bib-flash'));
  assert.ok(await previewTop() > 0, 'the preview scrolled to the list');
  const [entryTop, atEnd] = await page.evaluate(() => {
    const p = document.getElementById('preview');
    return [document.getElementById('ref-1').getBoundingClientRect().top - p.getBoundingClientRect().top,
      Math.abs(p.scrollTop - (p.scrollHeight - p.clientHeight)) <= 1];
  });
  assert.ok(Math.abs(entryTop - 40) <= 1 || (atEnd && entryTop > 40), `the entry stands 40 px below the top, or as near as the end allows (${entryTop})`);
  assert.equal(await page.evaluate(() => location.hash), '', 'the page did not navigate');

  // Two citations of a: the chooser lists both.
  await page.click('#ref-1 a.bib-back');
  await page.waitForFunction(() => !document.getElementById('cite-jump-mask').hidden);
  assert.equal(await page.$eval('#cite-jump-title', (el) => el.textContent), '该文献有 2 处引用，选择跳转：');
  assert.deepEqual(await page.$$eval('#cite-jump-list .cite-jump-item', (els) => els.map((el) => `${el.querySelector('.cj-idx').textContent}:${el.querySelector('.cj-snip').textContent}`)),
    ['1:First [@a].', '2:Once [@b] and again [@a, p. 2].']);
  // Clicked and read in one step: the flash lasts 1.4 s, which a loaded machine can let
  // pass between two round trips.
  const after = await page.evaluate(() => {
    document.querySelector('#cite-jump-list .cite-jump-item:nth-child(2)').click();
    const sup = Array.from(document.querySelectorAll('#preview sup.cite')).filter((s) => s.querySelector('a[href="#ref-1"]'))[1];
    const p = document.getElementById('preview');
    const { editor } = window.tova;
    return {
      hidden: document.getElementById('cite-jump-mask').hidden,
      caret: [editor.selectionStart, editor.selectionEnd, editor.hasFocus],
      supTop: [sup.getBoundingClientRect().top - p.getBoundingClientRect().top, Math.max(20, Math.floor(p.clientHeight / 3))],
      flashing: sup.style.background !== '',
    };
  });
  assert.equal(after.hidden, true);
  assert.deepEqual(after.caret, [text.indexOf('[@a, p. 2]'), text.indexOf('[@a, p. 2]'), true]);
  assert.ok(Math.abs(after.supTop[0] - after.supTop[1]) <= 1, `the second citation stands a third down the preview (${after.supTop})`);
  assert.equal(after.flashing, true, 'and flashes');

  // The chooser closes with Escape and with its cancel button.
  await page.click('#ref-1 a.bib-back');
  await page.waitForFunction(() => !document.getElementById('cite-jump-mask').hidden);
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => document.getElementById('cite-jump-mask').hidden), true);
  await page.click('#ref-1 a.bib-back');
  await page.click('#cite-jump-cancel');
  assert.equal(await page.evaluate(() => document.getElementById('cite-jump-mask').hidden), true);

  // One citation: straight there.
  await page.click('#ref-2 a.bib-back');
  assert.equal(await page.evaluate(() => window.tova.editor.selectionStart), text.indexOf('[@b]'));
  assert.equal(await page.evaluate(() => document.getElementById('cite-jump-mask').hidden), true);

  // The citation of b is gone from the text, the preview not rendered again yet: a message.
  await page.evaluate(() => {
    const ed = window.tova.editor;
    const at = ed.value.indexOf('[@b]');
    ed.replaceRange(at, at + 4, 'b');
    document.querySelector('#ref-2 a.bib-back').click();
  });
  await waitToast(page, '未找到该文献的引用处');
  assert.deepEqual(errors, []);
  await context.close();
});

test('the citation example opens in its own tab and renders every form', async () => {
  const { context, page, errors } = await openPage(browser);
  await page.evaluate(() => window.tova.setLang('en'));
  await page.evaluate(() => window.tova.handleMenu('cite-example'));
  await waitToast(page, 'Opened cite-example.md');
  const tab = await page.evaluate(() => {
    const t = window.tova.tabs.activeTab();
    return { name: t.name, type: t.type, kind: t.sample && t.sample.kind, start: t.content.slice(0, 18) };
  });
  assert.deepEqual(tab, { name: 'cite-example.md', type: 'md', kind: 'cite', start: '# Citation example' });
  await page.waitForFunction(() => document.querySelectorAll('#preview #refs li.bibitem').length === 3);
  const shown = await cites(page);
  for (const group of ['[1]', '[2, 3]', '[1, p. 438]', '[?]', '[1, 2, p. 12]']) assert.ok(shown.includes(group), `${group} in ${shown}`);
  assert.deepEqual((await refs(page)).map((r) => r.split('|')[1].split(' et al.')[0]), ['[1] Y. LeCun', '[2] L. W. Chen', '[3] A. Vaswani'],
    'numbered by first appearance, not by their order in the block');
  assert.equal(await page.$eval('#ref-2', (li) => li.innerHTML.replace(/^<a[^>]*>\[2\]<\/a> /, '')),
    'L. W. Chen et al. <span class="bib-title">Sensing the unseen: distributed acoustic monitoring of urban soundscapes</span>. ' +
    '<em>Journal of Environmental Acoustics</em>, 360(6389), 439–444. 2017.');
  assert.deepEqual(errors, []);
  await context.close();
});
