// Large documents in the standalone page: the window-mode threshold, the virtualisation
// threshold, the preview reaching the end of a windowed document, and an editor that
// scrolls inside its window without re-rendering.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, waitRendersQuiet } from '../../helpers/page.mjs';
import { generateLargeDoc } from '../../helpers/large-doc-gen.mjs';

let browser;
let page;
before(async () => {
  browser = await launchBrowser();
  ({ page } = await openPage(browser));
});
after(async () => { await browser?.close(); });

/** Puts text in as the active Markdown tab, both panes at the top, and renders it. */
async function load(text) {
  await page.evaluate(async (t) => {
    window.tova.tabs.activeTab().type = 'md';
    window.tova.editor.value = t;
    window.tova.editor.scrollTop = 0;
    document.getElementById('preview').scrollTop = 0;
    await window.tova.render();
  }, text);
  await waitRendersQuiet(page, 400);
}

const previewState = () => page.evaluate(() => {
  const p = document.getElementById('preview');
  return {
    mode: p.dataset.renderMode,
    gen: p.dataset.renderGen,
    top: p.scrollTop,
    height: p.scrollHeight,
    client: p.clientHeight,
    winpos: document.getElementById('s-winpos').textContent,
    blocks: p.querySelectorAll('[data-src-offset]').length,
  };
});

/** n paragraphs of exactly `size` characters each, separated by blank lines, cut or padded to length. */
function paragraphs(n, length) {
  const size = Math.floor(length / n) - 2;
  const parts = Array.from({ length: n }, (_, i) => `P${i} ${'word '.repeat(size)}`.slice(0, size));
  const text = parts.join('\n\n');
  return text.length >= length ? text.slice(0, length) : text + 'x'.repeat(length - text.length);
}

test('window mode starts above 200,000 characters and shows the position', async () => {
  const exact = paragraphs(100, 200000);
  assert.equal(exact.length, 200000);
  await load(exact);
  let st = await previewState();
  assert.equal(st.mode, 'full');
  assert.equal(st.winpos, '');

  await load(`${exact}y`);
  st = await previewState();
  assert.equal(st.mode, 'window');
  const lines = `${exact}y`.split('\n').length;
  assert.match(st.winpos, new RegExp(`^\\d+ / ${lines} · \\d+%$`));
  // Only the window is mounted, yet the preview is as tall as the whole document.
  assert.ok(st.blocks < 100, `${st.blocks} blocks mounted`);
  assert.ok(st.height > 100 * 200, `the skeleton gives the preview its height (${st.height})`);
});

test('more than 300 blocks are virtualised, and an edit keeps the scroll position', async () => {
  const blocks = (n) => Array.from({ length: n }, (_, i) => `Block ${i} of the list.`).join('\n\n');
  await load(blocks(300));
  assert.equal((await previewState()).mode, 'full');
  await load(blocks(301));
  let st = await previewState();
  assert.equal(st.mode, 'virtual');
  assert.ok(st.blocks < 100, `only the visible blocks are mounted (${st.blocks})`);

  // Scroll to the middle: the blocks there are mounted.
  await page.evaluate(() => { document.getElementById('preview').scrollTop = 4000; });
  await page.waitForFunction(() => {
    const p = document.getElementById('preview');
    const r = p.getBoundingClientRect();
    const el = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return Boolean(el && el.closest('[data-src-offset]'));
  });
  const before = await previewState();
  // An edit at the start re-renders the whole; the position stays.
  await page.evaluate(() => window.tova.editor.setRangeText?.('Edited. ', 0, 0) ?? (window.tova.editor.value = `Edited. ${window.tova.editor.value}`));
  await page.waitForFunction((gen) => document.getElementById('preview').dataset.renderGen !== gen, before.gen);
  await waitRendersQuiet(page, 400);
  st = await previewState();
  assert.equal(st.mode, 'virtual');
  assert.ok(Math.abs(st.top - before.top) < 2, `scroll position ${before.top} → ${st.top}`);
  const centreText = await page.evaluate(() => {
    const p = document.getElementById('preview');
    const r = p.getBoundingClientRect();
    return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)?.textContent || '';
  });
  assert.match(centreText, /Block \d+/);
});

test('a virtualised document mounts its blocks with their formulas typeset and code highlighted, also after a keystroke', async () => {
  const text = generateLargeDoc(100000);
  await load(text);
  assert.equal((await previewState()).mode, 'virtual');
  const typeset = () => page.evaluate(() => {
    const c = document.querySelector('#preview .vcontent');
    const code = Array.from(c.querySelectorAll('pre code.language-js'));
    return {
      mounted: c.querySelectorAll('.katex').length,
      pending: c.querySelectorAll('.math-pending').length,
      code: code.length,
      // Highlighted once, with the code's text as it was.
      plain: code.filter((el) => !el.querySelector(':scope > .hljs-keyword') || el.querySelector('.hljs-keyword .hljs-keyword')
        || !/^const v1 = \d+ \* 1; \/\/ line 1 of block \d+\n/.test(el.textContent)).length,
    };
  });
  // The preview scrolled to a fraction of its height: what its next mount shows.
  const typesetAt = async (at) => {
    const gen = (await previewState()).gen;
    await page.evaluate((f) => { const p = document.getElementById('preview'); p.scrollTop = f * p.scrollHeight; }, at);
    await page.waitForFunction((g) => document.getElementById('preview').dataset.renderGen !== g, gen);
    return typeset();
  };
  let st = await typeset();
  assert.ok(st.mounted > 0 && st.pending === 0, JSON.stringify(st));
  // Blocks far below, mounted for the first time.
  for (const at of [0.45, 0.9]) {
    st = await typesetAt(at);
    assert.ok(st.mounted > 0 && st.pending === 0 && st.code > 0 && st.plain === 0, `at ${at}: ${JSON.stringify(st)}`);
  }
  // A key in the middle: the preview re-renders with the formulas in view typeset.
  await page.evaluate(() => { const ed = window.tova.editor; ed.scrollTop = ed.scrollHeight / 2; });
  await waitRendersQuiet(page, 400);
  st = await typeset();
  assert.ok(st.mounted > 0 && st.pending === 0, `in the middle: ${JSON.stringify(st)}`);
  const box = await page.evaluate(() => {
    const r = window.tova.editor.element.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  await page.mouse.click(box.x, box.y);
  const gen = (await previewState()).gen;
  await page.keyboard.type('z');
  await page.waitForFunction((g) => document.getElementById('preview').dataset.renderGen !== g, gen);
  await waitRendersQuiet(page, 400);
  st = await typeset();
  assert.ok(st.mounted > 0 && st.pending === 0, JSON.stringify(st));
  const kept = await page.evaluate(() => window.tova.largeDoc.status().virtual);
  assert.ok(kept.end - kept.start < kept.blocks / 4, `a small part of the blocks is mounted: ${JSON.stringify(kept)}`);
  // Blocks the keystroke did not change, after it and before it: mounted ready, and their
  // source tags name the places of the edited text.
  for (const at of [0.97, 0.02]) {
    st = await typesetAt(at);
    assert.ok(st.mounted > 0 && st.pending === 0 && st.code > 0 && st.plain === 0, `at ${at}: ${JSON.stringify(st)}`);
    const misplaced = await page.evaluate(() => {
      const src = window.tova.editor.value;
      const heads = Array.from(document.querySelectorAll('#preview .vcontent > h2'));
      return { heads: heads.length, wrong: heads.filter((h) => !src.startsWith(`## ${h.textContent}`, Number(h.getAttribute('data-src-offset')))).map((h) => h.textContent) };
    });
    assert.ok(misplaced.heads > 0 && misplaced.wrong.length === 0, `at ${at}: ${JSON.stringify(misplaced)}`);
  }
});

test('in window mode the preview scrolls to the end of the document and renders its last blocks', async () => {
  const text = generateLargeDoc(400000);
  await load(text);
  assert.equal((await previewState()).mode, 'window');
  await page.evaluate(() => {
    const p = document.getElementById('preview');
    p.scrollTop = p.scrollHeight;
  });
  await page.waitForFunction((len) => {
    const p = document.getElementById('preview');
    const ends = Array.from(p.querySelectorAll('.vcontent > [data-src-end]'), (el) => Number(el.dataset.srcEnd));
    return ends.length > 0 && Math.max(...ends) === len;
  }, text.length, { timeout: 10000 });
  // The last blocks are in view once the layout settles.
  await page.evaluate(() => {
    const p = document.getElementById('preview');
    p.scrollTop = p.scrollHeight;
  });
  await waitRendersQuiet(page, 400);
  const last = await page.evaluate(() => {
    const p = document.getElementById('preview');
    const r = p.getBoundingClientRect();
    const blocks = Array.from(p.querySelectorAll('.vcontent > [data-src-offset]'));
    const lastBlock = blocks[blocks.length - 1];
    const b = lastBlock.getBoundingClientRect();
    return { text: lastBlock.textContent, inView: b.bottom > r.top && b.top < r.bottom, atEnd: p.scrollTop + p.clientHeight >= p.scrollHeight - 2 };
  });
  assert.ok(last.atEnd);
  assert.ok(last.inView, 'the last block is in view');
  const lastSection = text.match(/## Section (\d+)/g).pop().split(' ')[2];
  assert.match(last.text, new RegExp(`section ${lastSection}\\.`), 'the last quotation of the document');
});

test('scrolling the editor slowly inside the window\'s middle half does not re-render', async () => {
  const text = generateLargeDoc(400000);
  await load(text);
  // Put the editor in the document's middle; the window follows the reset.
  await page.evaluate(async () => {
    const ed = window.tova.editor;
    ed.scrollTop = ed.scrollHeight / 2;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    await window.tova.render();
  });
  const box = await page.evaluate(() => {
    const r = window.tova.editor.element.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  await page.mouse.move(box.x, box.y);
  // The jump paused following; a first wheel step ends the pause once it settles.
  await page.mouse.wheel(0, 40);
  await page.waitForFunction(() => window.tova.scrollSync.status().paused === false);
  await waitRendersQuiet(page, 400);
  // A fresh window around the editor's centre, as after an edit there.
  await page.evaluate(() => window.tova.largeDoc.renderWindow(true));
  await waitRendersQuiet(page, 400);
  const start = await previewState();
  assert.equal(start.mode, 'window');
  const bounds = await page.evaluate(() => window.tova.largeDoc.status().window);
  for (let i = 0; i < 6; i++) {
    await page.mouse.wheel(0, 60);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  }
  await waitRendersQuiet(page, 400);
  const after = await previewState();
  const centre = await page.evaluate(() => window.tova.scrollSync.editorCentreOffset());
  const quarter = (bounds.end - bounds.start) / 4;
  assert.ok(centre > bounds.start + quarter && centre < bounds.end - quarter, `the editor stayed in the middle half: ${centre} in ${JSON.stringify(bounds)}`);
  assert.equal(after.gen, start.gen, 'no re-render');
  assert.notEqual(after.winpos, start.winpos, 'the position display follows');
});

test('while the left button is held in the editor the window never moves; released, it follows', async () => {
  const text = generateLargeDoc(400000);
  await load(text);
  await page.evaluate(async () => {
    const ed = window.tova.editor;
    ed.scrollTop = ed.scrollHeight / 3;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  });
  const box = await page.evaluate(() => {
    const r = window.tova.editor.element.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  await page.mouse.move(box.x, box.y);
  await page.mouse.wheel(0, 40);
  await page.waitForFunction(() => window.tova.scrollSync.status().paused === false);
  await page.evaluate(() => window.tova.largeDoc.renderWindow(true));
  await waitRendersQuiet(page, 400);
  const wheelFar = async () => {
    for (let i = 0; i < 8; i++) {
      await page.mouse.wheel(0, 400);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    }
    await waitRendersQuiet(page, 400);
  };
  const held = await previewState();
  const bounds = await page.evaluate(() => window.tova.largeDoc.status().window);
  await page.mouse.down();
  await wheelFar();
  const centre = await page.evaluate(() => window.tova.scrollSync.editorCentreOffset());
  assert.ok(centre > bounds.end - (bounds.end - bounds.start) / 4, 'the editor left the window\'s middle half');
  assert.equal((await previewState()).gen, held.gen, 'no window render while the button is held');
  await page.mouse.up();
  await wheelFar();
  assert.notEqual((await previewState()).gen, held.gen, 'released, the window follows the editor');
});

test('a virtualised document puts citation and wikilink marks in the blocks it mounts, numbered as in a whole render', async () => {
  const bib = '```bibtex\n@article{alpha, author = {Doe, Jane}, title = {A}, journal = {J}, year = {2020}}\n'
    + '@article{beta, author = {Roe, Rick}, title = {B}, journal = {J}, year = {2021}}\n```\n';
  const paras = [];
  for (let i = 0; i < 400; i++) {
    const cite = i % 2 ? '[@beta; @alpha, p. 3]' : '[@alpha]';
    paras.push(`Paragraph ${i} cites ${cite} and links [[Page ${i % 7}|page ${i}]] here.`);
    // A block whose own attribute holds marks: they come back as text there.
    if (i === 0) paras.push('<div title="see [@alpha] and [[Page 1|one]]">A block with a title</div>');
  }
  await load(`${paras.join('\n\n')}\n\n${bib}`);
  assert.equal((await previewState()).mode, 'virtual');
  const mounted = () => page.evaluate(() => {
    const c = document.querySelector('#preview .vcontent');
    return {
      text: c.textContent,
      cites: Array.from(c.querySelectorAll('sup.cite'), (s) => s.textContent),
      links: c.querySelectorAll('.wiki-link, .wiki-pending').length,
      paras: c.querySelectorAll('p').length,
    };
  });
  const check = (st, where) => {
    assert.ok(!st.text.includes('\u200B'), `no placeholder left ${where}`);
    assert.ok(st.paras > 0 && st.cites.length >= st.paras - 1 && st.links >= st.paras - 1, `${where}: ${JSON.stringify({ ...st, text: undefined })}`);
    // alpha is cited first, so it is [1]; the second paragraph's group is [2, 1, p. 3].
    for (const c of st.cites) assert.match(c, /^\[1\]$|^\[2, 1, p\. 3\]$/, where);
  };
  check(await mounted(), 'at the top');
  assert.equal(await page.$eval('#preview .vcontent div[title]', (el) => el.title), 'see [1] and one');
  // The end: new blocks come in with their marks, and the reference list is the last block.
  await page.evaluate(() => { const p = document.getElementById('preview'); p.scrollTop = p.scrollHeight; });
  await page.waitForFunction(() => document.querySelector('#preview .vcontent')?.textContent.includes('Paragraph 399'));
  check(await mounted(), 'at the end');
  assert.equal(await page.evaluate(() => document.querySelector('#preview .vcontent').lastElementChild.querySelectorAll('li.bibitem').length), 2,
    'the reference list of the two keys is the last block');
  // Scrolling back mounts the same kept blocks again: marks are not put in twice.
  await page.evaluate(() => { document.getElementById('preview').scrollTop = 0; });
  await page.waitForFunction(() => document.querySelector('#preview .vcontent')?.textContent.includes('Paragraph 0 '));
  check(await mounted(), 'back at the top');
});

test('a virtualised re-render keeps the mounted copies of blocks whose marks come out the same, and only those', async () => {
  const bib = '```bibtex\n@article{alpha, author = {Doe, Jane}, title = {A}, journal = {J}, year = {2020}}\n'
    + '@article{beta, author = {Roe, Rick}, title = {B}, journal = {J}, year = {2021}}\n```\n';
  const doc = (first) => {
    const paras = [`Opening ${first} and [[Page 1|one]].`, 'Plain words without marks.'];
    for (let i = 0; i < 400; i++) paras.push(`Paragraph ${i} cites ${i % 2 ? '[@beta; @alpha, p. 3]' : '[@alpha]'} and [[Page ${i % 7}]].`);
    paras.splice(4, 0, '```js\nconst answer = 42;\n```');
    return `${paras.join('\n\n')}\n\n${bib}`;
  };
  await load(doc('[@alpha]'));
  assert.equal((await previewState()).mode, 'virtual');
  // The mounted copies after a render, each with whether it is a copy the render before had
  // mounted (`kept`) and whether a block of that text was mounted then (`was`).
  const rerender = (text) => page.evaluate(async (t) => {
    const before = new Set();
    for (const el of document.querySelector('#preview .vcontent').children) {
      el.dataset.testKept = '1';
      before.add(el.textContent);
    }
    if (t !== null) window.tova.editor.value = t;
    await window.tova.render();
    const c = document.querySelector('#preview .vcontent');
    return Array.from(c.children, (el) => ({ kept: el.dataset.testKept === '1', was: before.has(el.textContent), text: el.textContent }));
  }, text);

  // The same text: every copy of a block that was mounted stays as it was (measured
  // heights may bring more blocks into view).
  const same = await rerender(null);
  assert.ok(same.filter((b) => b.was).length > 3 && same.every((b) => b.kept === b.was), JSON.stringify(same.filter((b) => b.kept !== b.was)));
  assert.match(same[2].text, /Paragraph 0 cites \[1\]/);

  // The first citation names an unknown key now (a token of the same place and length):
  // its block shows "?" and is mounted anew; the numbers elsewhere are those of before.
  const unknown = await rerender(doc('[@gamma]'));
  assert.match(unknown[0].text, /^Opening \[\?\] and one\.$/);
  assert.equal(unknown[0].kept, false);
  assert.ok(unknown.slice(1).every((b) => b.kept === b.was), JSON.stringify(unknown.filter((b) => b.kept !== b.was)));
  assert.match(unknown[2].text, /Paragraph 0 cites \[1\]/);

  // Beta is cited first now, so it is [1] and alpha [2]: every block citing them shows the
  // new numbers; the block without marks stays.
  const renumbered = await rerender(doc('[@beta]'));
  assert.match(renumbered[0].text, /^Opening \[1\] and one\.$/);
  assert.ok(renumbered[1].kept, 'the block without marks stays');
  const code = renumbered.find((b) => b.text.startsWith('const answer'));
  assert.ok(code && code.kept, 'the code block stays, highlighted as before');
  assert.match(renumbered[2].text, /Paragraph 0 cites \[2\]/);
  assert.match(renumbered[3].text, /Paragraph 1 cites \[1, 2, p\. 3\]/);
  for (const b of renumbered.filter((x) => /cites/.test(x.text))) assert.equal(b.kept, false, `renumbered block mounted anew: ${b.text}`);
  // Source tags follow the new text in kept copies too.
  const offsets = await page.evaluate(() => Array.from(document.querySelectorAll('#preview .vcontent > *'), (el) => Number(el.getAttribute('data-src-offset'))));
  const text = await page.evaluate(() => window.tova.editor.value);
  assert.equal(text.slice(offsets[1]).startsWith('Plain words'), true);
});

test('a virtualised block scrolled out and back is the same element, without the marks of a search closed meanwhile', async () => {
  const text = ['Block with the needle.', ...Array.from({ length: 400 }, (_, i) => `Block ${i} of the list.`)].join('\n\n');
  await load(text);
  assert.equal((await previewState()).mode, 'virtual');
  await page.keyboard.press('Control+KeyF');
  await page.waitForFunction(() => !document.getElementById('search-bar').hidden);
  await page.keyboard.type('needle');
  await page.waitForFunction(() => document.querySelectorAll('#preview mark.search-mark').length === 1);
  await page.evaluate(() => { window.testMarked = document.querySelector('#preview mark.search-mark').closest('.vcontent > *'); });

  const scrollTo = (where) => page.evaluate((w) => {
    const p = document.getElementById('preview');
    p.scrollTop = w === 'end' ? p.scrollHeight : 0;
  }, where);
  await scrollTo('end');
  await page.waitForFunction(() => !window.testMarked.isConnected);
  // Closed while the marked block is out of the page.
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => document.getElementById('search-bar').hidden);
  await scrollTo('top');
  await page.waitForFunction(() => document.querySelector('#preview .vcontent')?.textContent.includes('needle'));
  const back = await page.evaluate(() => ({
    same: document.querySelector('#preview .vcontent').firstElementChild === window.testMarked,
    marks: document.querySelectorAll('#preview mark.search-mark').length,
  }));
  assert.deepEqual(back, { same: true, marks: 0 });
});
