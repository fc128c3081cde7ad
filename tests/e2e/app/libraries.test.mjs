// Libraries loaded at first use, in the application's engine: served by the page scheme
// under the page's policy, and nothing else under their folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { useSharedApp, waitFor } from './harness.mjs';

const DOC = [
  '# Libraries',
  '',
  'Area $\\pi r^2$ of a circle.',
  '',
  '```mermaid',
  'graph TD; A[Start]-->B[End]',
  '```',
  '',
  '```js',
  'const x = 1;',
  '```',
  '',
].join('\n');

const shared = useSharedApp((sb) => {
  const file = join(sb.dir, 'libs.md');
  writeFileSync(file, DOC);
  return { args: [file] };
});

test('an opened document draws its formula, diagram and code with the libraries the page scheme serves', async () => {
  const page = shared.main;
  const drawn = await waitFor(() => page.evaluate(() => {
    const p = document.getElementById('preview');
    const ok = p.querySelector('.katex') && p.querySelector('.mermaid-wrap svg') && p.querySelector('code.language-js span[class^="hljs-"]');
    return ok ? { pending: p.querySelectorAll('.math-pending, pre > code.language-mermaid').length, libs: Object.keys(window.TovaLazy).sort() } : null;
  }), { timeout: 30000, what: 'formula, diagram and highlighted code' });
  assert.deepEqual(drawn, { pending: 0, libs: ['highlight', 'katex', 'mermaid'] });
  const fonts = await page.evaluate(async () => (await document.fonts.load('20px KaTeX_Main', 'x')).length);
  assert.equal(fonts, 1, 'the formula fonts come with the library\'s style sheet');
});

test('the other libraries load under the policy; nothing else is served under their folder', async () => {
  const page = shared.main;
  const result = await page.evaluate(async () => {
    const violations = [];
    document.addEventListener('securitypolicyviolation', (e) => violations.push(`${e.violatedDirective} ${e.blockedURI}`));
    const V = Object.assign({}, ...(await Promise.all(['html2canvas', 'turndown', 'bibtex'].map((n) => window.tova.libs.load(n)))));
    const fetched = (url) => new Promise((resolve) => {
      const xhr = new XMLHttpRequest();
      xhr.open('GET', url);
      xhr.onload = () => resolve(xhr.status);
      xhr.onerror = () => resolve('error');
      xhr.send();
    });
    return {
      md: new V.TurndownService().use(V.turndownGfm.gfm).turndown('<p><em>e</em></p>'),
      bib: V.bibtex.parse('@book{b, title={T}}').entries.length,
      canvas: (await V.html2canvas(document.querySelector('#preview h1'), { logging: false })).width > 0,
      served: await fetched('lazy/katex.js'),
      refused: await Promise.all(['lazy/nothing.js', 'lazy/katex.txt', 'lazy/sub/katex.js', 'lazy/..%2findex.html'].map(fetched)),
      violations,
    };
  });
  assert.deepEqual(result, { md: '_e_', bib: 1, canvas: true, served: 200, refused: result.refused.map(() => 'error'), violations: [] });
});
