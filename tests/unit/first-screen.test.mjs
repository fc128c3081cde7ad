// Where a long text may be cut so that its first screen renders alone as it will in the whole.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Marked } from 'marked';
import { earlySource, firstScreenCut } from '../../src/app/render/first-screen.js';

const lex = (s) => new Marked({ gfm: true }).lexer(s);
const para = (i) => `Paragraph ${i}: ${'words of plain prose '.repeat(6)}\n\n`;
const prose = (n) => Array.from({ length: n }, (_, i) => para(i)).join('');

test('a long text is cut at the end of the first block that reaches the budget', () => {
  const text = prose(40);
  const cut = firstScreenCut(text, lex, 1000);
  assert.ok(cut >= 1000 && cut < 1000 + para(0).length + 2, `cut at ${cut}`);
  assert.match(text.slice(cut), /^\n*Paragraph \d+:/, 'at the end of a block');
});

test('no cut where the first screen alone would render differently, or the text is short', () => {
  const cases = [
    ['short', prose(3)],
    ['a link reference defined further down', `[x] link\n\n${prose(40)}[x]: https://example.com\n`],
    ['a citation', `${prose(40)}[@key]`],
    ['a LaTeX citation', `${prose(40)}\\cite{key}`],
    ['line ends with carriage returns', prose(40).replace(/\n/g, '\r\n')],
    ['a display formula open across the cut', `${prose(5)}$$\nx\n\n${prose(30)}y\n$$\n`],
  ];
  for (const [what, text] of cases) assert.equal(firstScreenCut(text, lex, 1000), null, what);
});

test('a block that runs past the budget is kept whole: lists, fences and tables are never split', () => {
  const list = Array.from({ length: 60 }, (_, i) => `- item ${i}\n\n`).join('');
  const fence = `\`\`\`\n${'code line\n\n'.repeat(80)}\`\`\`\n\n`;
  for (const [what, block] of [['a loose list', list], ['a fence with blank lines', fence]]) {
    const text = `# Title\n\n${block}${prose(60)}`;
    const cut = firstScreenCut(text, lex, 300);
    assert.ok(cut === null || cut >= text.indexOf(block) + block.length - 2, `${what}: cut at ${cut}`);
  }
});

test('the early preview draws a short text whole, a long one to its first-screen cut, and leaves the rest to the page', () => {
  const short = `# Notes\n\n${prose(3)}| a | b |\n|---|---|\n| 1 | 2 |\n\n\`\`\`js\nlet x = 1;\n\`\`\`\n`;
  assert.equal(earlySource(short, lex), short);
  const long = `# Notes\n\n${prose(80)}`;
  assert.equal(earlySource(long, lex), long.slice(0, firstScreenCut(long, lex)));
  // What another part completes after the mount, in the part drawn.
  const later = [
    ['an inline formula', 'costs $x^2$ a day'],
    ['a display formula', '$$\nx\n$$'],
    ['a bracketed formula', 'where \\(a\\) holds'],
    ['an environment', '\\begin{align}a\\end{align}'],
    ['a wikilink', 'see [[Glossary]]'],
    ['an image', '![chart](chart.png)'],
    ['an HTML image', '<img src="chart.png">'],
    ['a diagram', '```mermaid\ngraph TD; A-->B\n```'],
    ['an embedded bibliography', '~~~bibtex\n@book{a, title={T}}\n~~~'],
    ['a citation', 'as shown [@key]'],
  ];
  for (const [what, snippet] of later) {
    assert.equal(earlySource(`# Notes\n\n${snippet}\n\n${prose(2)}`, lex), null, what);
  }
  // Below a long text's first screen it does not matter.
  assert.ok(earlySource(`${long}$x$ ![i](i.png) [[w]]\n`, lex));
  for (const text of ['', null, `# Big\n\n${'x'.repeat(200001)}`]) assert.equal(earlySource(text, lex), null);
});
