// What the preview shows for a Markdown or HTML document: formulas, tables, lists and
// their source tags, diagrams, sanitising, highlighting, local images, the newest
// render winning.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, calls } from '../../helpers/page.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// The page runs on a stopped clock (openPage's `clock`), so no render starts unless the
// test calls it or runs the clock on.
const openStill = (opts = {}) => openPage(browser, { ...opts, clock: true });

/**
 * Puts the text into the editor and awaits a forced render (diagrams included). The
 * debounced render the text schedules, and what the boot left pending (its late
 * re-render), run first: no render is left to remount the preview under the checks.
 */
async function renderText(page, text) {
  await page.evaluate((t) => { window.tova.editor.value = t; }, text);
  await page.clock.runFor(1000);
  await page.evaluate(() => window.tova.render(true));
}

const DOC = [
  '# Prices',
  'It costs $5 and $10 today; the letter $x$ is maths.',
  '$$\nE = mc^2\n$$',
  '$$\n\\frac{a\n$$',
  '- one\n- two\n  - nested\n- three',
  '| h | v |\n|---|---|\n| a | 1 |\n| b | 2 |',
  '```bibtex\n@article{hidden, title={Never shown}}\n```',
  'Use `$HOME` here.',
  '~~~\nplain $y$ fence\n~~~',
].join('\n\n');

test('a Markdown document: formulas, tables, lists and source tags', async () => {
  const { context, page, errors } = await openStill();
  await renderText(page, DOC);
  const r = await page.evaluate((doc) => {
    const preview = document.getElementById('preview');
    const blocks = [...preview.children].map((el) => ({
      tag: el.tagName,
      cls: el.className,
      start: Number(el.dataset.srcOffset),
      end: Number(el.dataset.srcEnd),
    }));
    const fine = (sel) => [...preview.querySelectorAll(sel)].map((el) => [Number(el.dataset.srcOffset), Number(el.dataset.srcEnd)]);
    const mdmath = [...preview.querySelectorAll('.mdmath')].map((m) => ({
      cls: m.className,
      tex: decodeURIComponent(m.dataset.tex),
      minHeight: m.style.minHeight,
      display: Boolean(m.querySelector('.katex-display')),
    }));
    return {
      blocks,
      items: fine('li'),
      rows: fine('tr'),
      mdmath,
      inlineMath: preview.querySelectorAll('p > .katex').length,
      text: preview.textContent,
      prices: preview.children[1].textContent.startsWith('It costs $5 and $10 today'),
      offsets: window.tova.state.srcBlockOffsets,
      lastHtmlWrapped: window.tova.state.lastFullHtml.includes('<div class="table-wrap"><table>'),
      docLength: doc.length,
    };
  }, DOC);
  const at = (probe) => DOC.indexOf(probe);
  const starts = ['# Prices', 'It costs', '$$\nE', '$$\n\\frac', '- one', '| h', 'Use `', '~~~'].map(at);
  assert.deepEqual(r.blocks.map((b) => b.start), starts, 'every block starts at its source; the bibtex block is skipped');
  assert.deepEqual(r.blocks.map((b) => b.end), [...starts.slice(1), r.docLength]);
  assert.deepEqual(r.offsets, starts);
  assert.deepEqual(r.blocks.map((b) => b.tag), ['H1', 'P', 'P', 'P', 'UL', 'DIV', 'P', 'PRE']);
  assert.equal(r.blocks[5].cls, 'table-wrap');
  assert.ok(r.lastHtmlWrapped);

  assert.deepEqual(r.items, [[at('- one'), at('- two')], [at('- two'), at('  - nested')], [at('  - nested'), at('- three')], [at('- three'), at('| h')]]);
  assert.deepEqual(r.rows, [[at('| h'), at('| a')], [at('| a'), at('| b')], [at('| b'), at('Use `')]], 'header and two rows, none for the separator; the last row runs to the next block');

  assert.ok(r.prices, 'two prices stay text');
  assert.equal(r.inlineMath, 1, 'one inline formula ($x$)');
  assert.deepEqual(r.mdmath, [
    { cls: 'mdmath', tex: 'E = mc^2', minHeight: '', display: true },
    { cls: 'mdmath defunct', tex: '\\frac{a', minHeight: '120px', display: false },
  ]);
  assert.ok(!r.text.includes('Never shown') && !r.text.includes('@article'), 'the embedded bibliography is not shown');
  assert.ok(r.text.includes('$HOME') && r.text.includes('plain $y$ fence'), '"$" in code is not maths');
  assert.deepEqual(errors, []);
  await context.close();
});

test('two diagrams, the first broken: an error box and an SVG, no stray element', async () => {
  const { context, page, errors } = await openStill();
  const before = await page.evaluate(() => document.body.children.length);
  await renderText(page, '```mermaid\ngraph TD; A--\n```\n\nbetween\n\n```mermaid\ngraph TD; A-->B & C\n```\n');
  const r = await page.evaluate(() => {
    const wraps = [...document.querySelectorAll('#preview > .mermaid-wrap')];
    // The frame's own icons are drawn with SVG too; anything else outside the preview is a leftover.
    const outside = [...document.querySelectorAll('[id^="mmd-"], [id^="dmmd-"], svg:not(.icon, .icon-sprite)')]
      .filter((el) => !el.closest('#preview'));
    return {
      kinds: wraps.map((w) => (w.querySelector(':scope > pre.mermaid-err') ? 'error' : w.querySelector(':scope > svg') ? 'svg' : 'other')),
      err: wraps[0]?.querySelector('pre')?.textContent,
      nodes: wraps[1]?.querySelectorAll('.node').length,
      ids: wraps.map((w) => w.querySelector('svg')?.id ?? null),
      tagged: wraps.map((w) => w.dataset.srcOffset),
      outside: outside.map((el) => `${el.tagName}#${el.id}`),
      bodyChildren: document.body.children.length,
    };
  });
  assert.deepEqual(r.kinds, ['error', 'svg']);
  assert.match(r.err, /^graph TD; A--\n\n⚠ \S/, 'source, a blank line, then the message');
  assert.equal(r.nodes, 3);
  assert.match(r.ids[1], /^mmd-\d+$/);
  assert.deepEqual(r.tagged, ['0', String('```mermaid\ngraph TD; A--\n```\n\nbetween\n\n'.length)]);
  assert.deepEqual(r.outside, [], 'nothing left outside the preview');
  assert.equal(r.bodyChildren, before);
  assert.deepEqual(errors, []);
  await context.close();
});

test('script in the Markdown is neutralised in the preview', async () => {
  const { context, page } = await openStill();
  await page.evaluate(() => { window.__hit = 0; });
  await renderText(page, [
    'An image <img src="x.png" onerror="window.__hit++"> and [a link](javascript:window.__hit++)',
    '<a href="javascript:window.__hit++" onclick="window.__hit++">raw</a> <script>window.__hit++</script>',
    '![img](javascript:alert(1)) <iframe src="about:blank"></iframe>',
  ].join('\n\n'));
  const r = await page.evaluate(async () => {
    for (const a of document.querySelectorAll('#preview a')) a.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
    // The missing image has failed to load: an error handler left on it would have run.
    const img = document.querySelector('#preview img');
    await new Promise((done) => (img.complete ? done() : img.addEventListener('error', done, { once: true })));
    const attrs = [...document.querySelectorAll('#preview *')].flatMap((el) => [...el.attributes].map((a) => `${a.name}=${a.value}`));
    return {
      hit: window.__hit,
      handlers: attrs.filter((a) => /^on/i.test(a)),
      scripts: attrs.filter((a) => /javascript:/i.test(a)),
      tags: [...document.querySelectorAll('#preview script, #preview iframe')].length,
      links: document.querySelectorAll('#preview a').length,
      img: document.querySelector('#preview img')?.getAttribute('src'),
    };
  });
  assert.deepEqual(r, { hit: 0, handlers: [], scripts: [], tags: 0, links: 2, img: 'x.png' });
  await context.close();
});

test('a parser failure shows the error in red; the next render recovers', async () => {
  const { context, page } = await openStill();
  const r = await page.evaluate(async () => {
    const proto = window.TovaVendor.Marked.prototype;
    const parse = proto.parser;
    const logged = console.error;
    console.error = () => {};
    proto.parser = () => { throw new Error('bad <input>'); };
    try {
      window.tova.editor.value = '# x';
      await window.tova.render(true);
    } finally {
      proto.parser = parse;
      console.error = logged;
    }
    const p = document.querySelector('#preview p');
    const broken = { text: p?.textContent, colour: p?.style.color };
    await window.tova.render(true);
    return { broken, after: document.querySelector('#preview h1')?.textContent };
  });
  assert.deepEqual(r, { broken: { text: '渲染错误: bad <input>', colour: 'rgb(221, 51, 51)' }, after: 'x' });
  await context.close();
});

test('the newest render wins over one still drawing its diagrams', async () => {
  const { context, page } = await openStill();
  const r = await page.evaluate(async () => {
    const ed = window.tova.editor;
    ed.value = '```mermaid\ngraph LR; A-->B\n```';
    const slow = window.tova.render(true);
    ed.value = '# Newer';
    const fast = window.tova.render(true);
    const results = await Promise.all([slow, fast]);
    return { results, h1: document.querySelector('#preview h1')?.textContent, diagrams: document.querySelectorAll('#preview .mermaid-wrap').length };
  });
  assert.deepEqual(r, { results: [false, true], h1: 'Newer', diagrams: 0 });

  // Leaving for the editor-only view discards it as well: the hidden preview keeps what it had.
  const left = await page.evaluate(async () => {
    window.tova.editor.value = '```mermaid\ngraph LR; C-->D\n```';
    const slow = window.tova.render(true);
    window.tova.setViewMode('editor');
    await window.tova.render();
    return { result: await slow, diagrams: document.querySelectorAll('#preview .mermaid-wrap').length };
  });
  assert.deepEqual(left, { result: false, diagrams: 0 });
  await context.close();
});

test('code is highlighted only when it comes near the view', async () => {
  const { context, page } = await openStill();
  const filler = Array.from({ length: 150 }, (_, i) => `Paragraph ${i}.`).join('\n\n');
  await renderText(page, `\`\`\`js\nconst top = 1;\n\`\`\`\n\n${filler}\n\n\`\`\`js\nconst bottom = 2;\n\`\`\``);
  const state = () => page.$$eval('#preview pre code', (els) => els.map((el) => [el.dataset.hl ?? null, el.querySelectorAll('[class^="hljs-"]').length > 0]));
  await page.waitForFunction(() => document.querySelector('#preview pre code')?.dataset.hl === '1');
  assert.deepEqual(await state(), [['1', true], [null, false]]);
  await page.$eval('#preview', (p) => { p.scrollTop = p.scrollHeight; });
  await page.waitForFunction(() => document.querySelectorAll('#preview pre code[data-hl="1"]').length === 2);
  assert.deepEqual(await state(), [['1', true], ['1', true]]);
  await context.close();
});

const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';

test('local images are read through the host once per path and shown as data URLs', async () => {
  const { context, page } = await openStill({
    bridge: { label: 'file-1', answers: { take_window_file: '/docs/note.md', read_file_at: 'start', read_image_data_url: PNG } },
  });
  const doc = '![a](img/a.png) ![b](/abs/b%20c.png) ![c](https://x/c.png) ![d](notes.txt) ![e](img/a.png)';
  await renderText(page, doc);
  await page.waitForFunction(() => [...document.querySelectorAll('#preview img')].filter((i) => i.src.startsWith('data:')).length === 3);
  await renderText(page, `${doc}\n\nagain`);
  await page.waitForFunction(() => [...document.querySelectorAll('#preview img')].filter((i) => i.src.startsWith('data:')).length === 3);
  const srcs = await page.$$eval('#preview img', (imgs) => imgs.map((i) => (i.src.startsWith('data:') ? 'data' : i.getAttribute('src'))));
  assert.deepEqual(srcs, ['data', 'data', 'https://x/c.png', 'notes.txt', 'data']);
  const reads = (await calls(page)).filter(([cmd]) => cmd === 'read_image_data_url').map(([, args]) => args.path);
  assert.deepEqual(reads, ['/docs/img/a.png', '/abs/b c.png'], 'each path read once, across renders');
  await context.close();
});

test('images of an unsaved tab with relative sources are left alone; standalone reads nothing', async () => {
  const hosted = await openStill({ bridge: { answers: { read_image_data_url: PNG } } });
  await renderText(hosted.page, '![a](rel.png) ![b](/abs/b.png)');
  await hosted.page.waitForFunction(() => document.querySelectorAll('#preview img')[1].src.startsWith('data:'));
  assert.equal(await hosted.page.$eval('#preview img', (i) => i.getAttribute('src')), 'rel.png');
  const reads = (await calls(hosted.page)).filter(([cmd]) => cmd === 'read_image_data_url').map(([, a]) => a.path);
  assert.deepEqual(reads, ['/abs/b.png']);
  await hosted.context.close();
});

test('an HTML document: sanitised as it is, "$" maths after mounting, no block offsets', async () => {
  const { context, page, errors } = await openStill({
    bridge: {
      label: 'file-2',
      answers: {
        take_window_file: '/docs/page.html',
        read_file_at: '<h2 onclick="x()">Page</h2><p>Area $a^2$ and $$\\sum_i i$$</p><script>window.__ran = 1</script>\n\n- not a list',
      },
    },
  });
  await page.clock.runFor(1000);
  assert.ok(await page.$('#preview h2'), 'the opened document is rendered');
  await page.evaluate(() => window.tova.render(true));
  const r = await page.evaluate(() => ({
    inline: document.querySelectorAll('#preview .katex').length,
    display: document.querySelectorAll('#preview .katex-display').length,
    tagged: document.querySelectorAll('#preview [data-src-offset]').length,
    offsets: window.tova.state.srcBlockOffsets,
    onclick: document.querySelector('#preview h2').hasAttribute('onclick'),
    ran: window.__ran ?? 0,
    text: document.getElementById('preview').textContent.includes('- not a list'),
  }));
  assert.deepEqual(r, { inline: 2, display: 1, tagged: 0, offsets: [], onclick: false, ran: 0, text: true });
  assert.deepEqual(errors.filter((e) => !/Content.Security.Policy/.test(e)), []);
  await context.close();
});

test('blocks sanitised one by one from the cache give the markup of the whole sanitised at once', async () => {
  const { context, page, errors } = await openStill();
  const doc = [
    '# Title with *emphasis* &amp; an entity',
    'A [reference link][ref], an ![image](pic.png "title") and <https://example.com>, 3 < 4 > 2.',
    '[ref]: https://example.com/ref',
    '- [ ] open task\n- [x] done task\n  1. nested *one*\n  2. nested two',
    '| left | centre | right |\n|:---|:---:|---:|\n| `a<b` | **b** | $c$ |',
    '```js\nif (a < b && c > d) alert("<x>");\n```',
    '> quoted `code` and $$\\frac{1}{2}$$ inside',
    '---',
    '[bad](javascript:alert(1)) and plain text',
    'Paragraph one.',
    'Paragraph one.',
  ].join('\n\n');
  const html = async (text) => {
    await renderText(page, text);
    return page.evaluate(() => window.tova.state.lastFullHtml);
  };
  const cold = await html(doc);
  await html(doc.replace('Paragraph one.', 'Paragraph changed.'));
  const warm = await html(doc);
  assert.equal(warm, cold, 'copies of cached blocks and fresh ones make the same markup');
  // Markup of the document's own (a comment, dropped by the sanitiser) makes the whole go
  // through the sanitiser at once.
  const whole = await html(`${doc}\n\n<!-- whole -->`);
  assert.equal(whole.trim(), cold.trim());
  assert.match(cold, /<a href="https:\/\/example.com\/ref">reference link<\/a>/);
  assert.doesNotMatch(cold, /javascript:/);
  assert.deepEqual(errors, []);
  await context.close();
});
