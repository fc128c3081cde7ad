// The text conversions of the exports: HTML to Markdown with formulas unescaped,
// Markdown to HTML source with formulas kept as written, and the standalone page's text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import TurndownService from 'turndown';
import * as turndownGfm from 'turndown-plugin-gfm';
import { Marked } from 'marked';
import { htmlToMd, unescapeMath } from '../../src/app/export/html-to-md.js';
import { KATEX_STYLESHEET, KATEX_VERSION } from '../../src/app/export/katex-sheet.js';
import { markdownSourceToHtml } from '../../src/app/export/markdown-html.js';
import { inlineScriptText, keepStyleRule, standalonePage } from '../../src/app/export/standalone-page.js';

const lib = { TurndownService, turndownGfm };
const vendor = { Marked };

test('HTML to Markdown: the agreed Markdown style, tables through the GFM plug-in, formulas unescaped', () => {
  const cases = [
    ['<p><strong>a</strong></p>', '**a**'],
    ['<h2>T</h2><ul><li>x</li></ul><p><em>e</em> <a href="u">l</a></p>', '## T\n\n-   x\n\n*e* [l](u)'],
    ['<pre><code class="language-js">let a = 1;\n</code></pre>', '```js\nlet a = 1;\n```'],
    ['<p>$a_1$ and $$x_*[i]$$ but a_1</p>', '$a_1$ and $$x_*[i]$$ but a\\_1'],
    ['<table><thead><tr><th>h</th></tr></thead><tbody><tr><td>c</td></tr></tbody></table>', '| h |\n| --- |\n| c |'],
    ['<p><del>s</del></p>', '~s~'],
  ];
  for (const [html, md] of cases) assert.equal(htmlToMd(html, lib), md, html);
  assert.equal(htmlToMd('<p>x</p>', null), '<p>x</p>', 'without the library the HTML comes back');
});

test('unescaping touches formulas only, display ones first', () => {
  const cases = [
    ['$a\\_1$ b\\_2', '$a_1$ b\\_2'],
    ['$$\n\\\\alpha\\_\\*\n$$', '$$\n\\alpha_*\n$$'],
    ['$$a\\_b$$ $c\\[d\\]$', '$$a_b$$ $c[d]$'],
    ['$x\\_1\ny\\_2$', '$x\\_1\ny\\_2$'],
  ];
  for (const [md, out] of cases) assert.equal(unescapeMath(md), out, md);
});

test('Markdown to HTML source keeps formulas as written and escaped for HTML; the round trip gives the text back', () => {
  const html = markdownSourceToHtml('**a** $a_1 < b_2$ and `$code$`\n\n$$\n\\frac{x_1}{2}\n$$\n', vendor);
  assert.match(html, /<strong>a<\/strong>/);
  assert.ok(html.includes('$a_1 &lt; b_2$'), html);
  assert.ok(html.includes('<code>$code$</code>'), html);
  assert.ok(html.includes('$$\\frac{x_1}{2}$$'), html);

  for (const md of ['**a**', '$a_1$', 'x $a_1^{*}$ y']) {
    assert.equal(htmlToMd(markdownSourceToHtml(md, vendor), lib), md, md);
  }
});

test('the standalone page: style rules chosen by what they style, scripts kept whole', () => {
  const rules = [
    [':root { --bg: #fff; }', true],
    ['#preview h1 { color: red; }', true],
    ['.preview table { width: 1px; }', true],
    ['.katex .mord { x: 1; }', true],
    ['.toolbar { display: flex; }', false],
    ['@font-face { font-family: KaTeX_Main; src: url(x.woff2); }', false],
    ['.katex { background: url(data:image/png;base64,AA); }', false],
  ];
  for (const [rule, kept] of rules) assert.equal(keepStyleRule(rule), kept, rule);

  assert.equal(inlineScriptText('a("</script>"); b("<!--")'), 'a("<\\/script>"); b("<\\!--")');
  const page = standalonePage({
    title: 'A <b> & "c"', lang: 'ar', dir: 'rtl', styles: ['#preview p { color: red; }'],
    article: '<p>$x^2$</p>', katexSource: 'var k = "</script>";', mermaidSource: null,
  });
  assert.ok(page.startsWith('<!DOCTYPE html>\n<html lang="ar" dir="rtl">'));
  assert.ok(page.includes('<title>A &lt;b&gt; &amp; &quot;c&quot;</title>'));
  assert.ok(page.includes('<article id="preview" class="preview" style="max-width:820px;margin:40px auto;padding:0 24px;line-height:1.7;font-size:16px;"><p>$x^2$</p></article>'));
  assert.equal((page.match(/<script>/g) || []).length, 2, 'the formula library and its call; no diagram scripts without diagrams');
  assert.ok(!page.includes('"</script>"'));
  assert.ok(!/<script[^>]+src=/.test(page), 'no script is loaded from anywhere');
});

test('the remote formula style sheet is pinned to the bundled version by its integrity hash', () => {
  const require = createRequire(import.meta.url);
  const pkg = require('katex/package.json');
  assert.equal(KATEX_VERSION, pkg.version);
  assert.ok(KATEX_STYLESHEET.href.includes(`katex@${pkg.version}/dist/katex.min.css`));
  const css = readFileSync(require.resolve('katex/dist/katex.min.css'));
  assert.equal(KATEX_STYLESHEET.integrity, `sha384-${createHash('sha384').update(css).digest('base64')}`);
});
