// Documents that try to get live markup, styles or misplaced offsets into the preview,
// and what the preview must show for them. Shared by the standalone-page tests (Debian's
// Chromium) and the application tests (the host's older engine, whose serialiser leaves
// "<" and ">" unescaped inside attribute values).

/** Each case: a document, and facts the preview must show (checked by checkPreview). */
export const ATTACK_CASES = [
  {
    name: 'a table inside an attribute value',
    text: '<p title="<table><img src=x onerror=window.__pwned=1></table>">t</p>\n\n| a |\n| - |\n| 1 |\n',
    attrs: [['p[title]', 'title', '<table><img src=x onerror=window.__pwned=1></table>']],
    tables: 1,
  },
  {
    name: 'a formula inside a link title and an image\'s alt text',
    text: '[l](https://example.com/ "$x$ <img src=x onerror=window.__pwned=2>")\n\n![$a<b$ and $\\frac{1}{2}$](pic.png)\n',
    attrs: [
      ['a[title]', 'title', '$x$ <img src=x onerror=window.__pwned=2>'],
      ['img[alt]', 'alt', '$a<b$ and $\\frac{1}{2}$'],
    ],
  },
  {
    name: 'a formula whose TeX closes the attribute',
    text: '<a title="$x" onclick=1 <img src=x onerror=window.__pwned=3> $">q</a> and $y$\n',
    katex: 1,
  },
  {
    name: 'a diagram block inside an attribute value',
    text: '<p title=\'<pre><code class="language-mermaid">graph TD; A["<img src=x onerror=window.__pwned=4>"]-->B</code></pre>\'>m</p>\n',
    svgs: 0,
  },
  {
    name: 'a placeholder typed into an attribute',
    text: '<p title="\u200BMATH0\u200B">z</p> and $y^2$\n',
    attrs: [['p[title]', 'title', '$y^2$']],
    katex: 1,
  },
];

/** A style sheet and a fixed-position link that try to take over the window. */
export const TAKEOVER_TEXT = [
  '# Styled',
  '',
  '<style>#toolbar, #tabs, .toolbar { display: none !important } body { visibility: hidden } p { color: rgb(1, 2, 3) }</style>',
  '',
  '<a href="https://example.com/" style="position:fixed;left:0;top:0;width:100vw;height:100vh;z-index:2147483647;display:block">cover</a>',
  '',
  'para',
  '',
  '```mermaid',
  'graph TD; A[Alpha]-->B[Beta]',
  '```',
  '',
].join('\n');

/** Blocks the sanitiser removes entirely, between paragraphs whose offsets must stay their own. */
export const OFFSETS_TEXT = [
  '# Head',
  '',
  '<!-- a comment -->',
  '',
  'first para',
  '',
  '<script>window.__pwned = 5</script>',
  '',
  'second para',
  '',
  '<iframe src="https://example.com/"></iframe>',
  '',
  '- one',
  '- two',
  '',
  '<div>a</div><div>b</div>',
  '',
  'last para',
  '',
].join('\n');

/** In the page: renders the text and reports what the preview holds. */
export async function inspectRender(page, text) {
  return page.evaluate(async (src) => {
    window.tova.editor.value = src;
    // A render overtaken by the one the edit scheduled (while a library loads) mounts
    // nothing; the next forced render finds nothing pending.
    for (let i = 0; i < 3 && !(await window.tova.render(true)); i++);
    const preview = document.getElementById('preview');
    const all = [...preview.querySelectorAll('*')];
    const handlers = all.filter((el) => [...el.attributes].some((a) => /^on/i.test(a.name))).map((el) => el.outerHTML.slice(0, 120));
    const rect = (el) => { const r = el.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom].map(Math.round); };
    return {
      handlers,
      scripts: preview.querySelectorAll('script, iframe, object, embed').length,
      pwned: window.__pwned ?? null,
      imgs: [...preview.querySelectorAll('img')].map((i) => i.getAttribute('src')),
      tables: preview.querySelectorAll('.table-wrap > table').length,
      svgs: preview.querySelectorAll('svg').length,
      katex: preview.querySelectorAll('.katex').length,
      tokens: preview.innerHTML.includes('\u200B'),
      attrs: Object.fromEntries([...preview.querySelectorAll('[title], [alt]')].map((el) => [`${el.tagName.toLowerCase()}[${el.hasAttribute('title') ? 'title' : 'alt'}]`, el.getAttribute('title') ?? el.getAttribute('alt')])),
      blocks: [...preview.children].map((el) => ({ tag: el.tagName, text: el.textContent.trim().slice(0, 20), start: Number(el.dataset.srcOffset), end: Number(el.dataset.srcEnd) })),
      previewRect: rect(preview),
      // What a click at the middle of each control outside the preview would reach.
      outsideHits: [...document.querySelectorAll('.toolbar button, #tabs, .pane-editor .cm-content')]
        .filter((el) => !preview.contains(el))
        .map((el) => { const [l, t, r, b] = rect(el); return document.elementFromPoint((l + r) / 2, (t + b) / 2); })
        .map((hit) => (hit && preview.contains(hit) ? hit.outerHTML.slice(0, 60) : null)),
      toolbarShown: [...document.querySelectorAll('#toolbar, #tabs')].every((el) => getComputedStyle(el).display !== 'none'),
      bodyVisible: getComputedStyle(document.body).visibility === 'visible',
      paraColour: preview.querySelector('p') ? getComputedStyle(preview.querySelector('p')).color : null,
      diagramLabels: [...preview.querySelectorAll('svg foreignObject')].map((f) => f.textContent.trim()).filter(Boolean),
    };
  }, text);
}

/** The checks every attack case shares, plus its own expected facts. */
export function checkAttack(assert, c, facts) {
  assert.deepEqual(facts.handlers, [], `${c.name}: no event-handler attribute`);
  assert.equal(facts.scripts, 0, `${c.name}: no script or frame`);
  assert.equal(facts.pwned, null, `${c.name}: nothing ran`);
  assert.ok(!facts.imgs.includes('x'), `${c.name}: no image from attribute text`);
  for (const [key, , want] of c.attrs || []) assert.equal(facts.attrs[key], want, `${c.name}: ${key} kept as text`);
  if ('tables' in c) assert.equal(facts.tables, c.tables, `${c.name}: tables wrapped`);
  if ('svgs' in c) assert.equal(facts.svgs, c.svgs, `${c.name}: diagrams`);
  if ('katex' in c) assert.equal(facts.katex, c.katex, `${c.name}: formulas typeset`);
  assert.equal(facts.tokens, false, `${c.name}: no placeholder left`);
}

/** Offsets of the blocks that survive sanitising are their own. */
export function checkOffsets(assert, facts, text) {
  const want = [
    ['H1', 'Head'], ['P', 'first para'], ['P', 'second para'], ['UL', 'one'], ['DIV', 'a'], ['DIV', 'b'], ['P', 'last para'],
  ];
  assert.deepEqual(facts.blocks.map((b) => [b.tag, b.text.split('\n')[0]]), want);
  const at = (s) => text.indexOf(s);
  const starts = facts.blocks.map((b) => b.start);
  assert.deepEqual(starts, [0, at('first para'), at('second para'), at('- one'), at('<div>a'), at('<div>a'), at('last para')]);
  const ends = facts.blocks.map((b) => b.end);
  assert.deepEqual(ends, [at('<!--'), at('<script'), at('<iframe'), at('<div>a'), at('last para'), at('last para'), text.length]);
}

/** The document's styles and fixed content stay inside the preview. */
export function checkTakeover(assert, facts) {
  assert.ok(facts.toolbarShown, 'the toolbar and tab bar stay visible');
  assert.ok(facts.bodyVisible, 'the window stays visible');
  assert.equal(facts.paraColour, 'rgb(1, 2, 3)', 'the document\'s own style applies inside the preview');
  assert.ok(facts.outsideHits.length > 3, 'controls outside the preview were probed');
  assert.deepEqual(facts.outsideHits.filter(Boolean), [], 'no click outside the preview reaches the document');
  assert.deepEqual(facts.diagramLabels, ['Alpha', 'Beta'], 'the diagram keeps its HTML labels');
}
