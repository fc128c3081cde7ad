// Code protection, extractMath and the blanking of embedded bibliographies: the
// text handed to the Markdown parser, and the offsets that must survive.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { marked } from 'marked';
import { extractEmbeddedBib } from '../../src/app/render/bib-blank.js';
import { blockOffsets } from '../../src/app/render/offsets.js';
import { extractMath, protectCode, restoreCode } from '../../src/app/render/protect.js';
import { makeToken, restoreTokens } from '../../src/app/render/tokens.js';

const Z = '\u200B';
const code = (i) => `${Z}CODE${i}${Z}`;
const math = (i) => `${Z}MATH${i}${Z}`;

/** Code protection, then mathematics, as the pipeline runs them. */
function protect(text) {
  const c = protectCode(text);
  const m = extractMath(c.src, c.store);
  return { src: m.src, code: c.store, math: m.store };
}

test('code protection: fences and spans become CODE tokens, in that order', () => {
  const cases = [
    // [input, protected text, stored code]
    ['a `x` b', `a ${code(0)} b`, ['`x`']],
    ['```js\nlet a = `q`;\n```\nafter `y`', `${code(0)}\nafter ${code(1)}`, ['```js\nlet a = `q`;\n```', '`y`']],
    ['text ```inline triple``` more', `text ${code(0)} more`, ['```inline triple```']],
    ['~~~\ncode\n~~~\n', `${code(0)}\n`, ['~~~\ncode\n~~~']],
    ['   ~~~ \nindented three\n   ~~~', code(0), ['   ~~~ \nindented three\n   ~~~']],
    ['    ~~~\nfour spaces is no fence\n    ~~~', '    ~~~\nfour spaces is no fence\n    ~~~', []],
    ['~~~python\nnot a bare fence\n~~~', '~~~python\nnot a bare fence\n~~~', []],
    ['`spans do not\ncross lines`', '`spans do not\ncross lines`', []],
    ['``', '``', []],
  ];
  for (const [input, src, store] of cases) {
    assert.deepEqual(protectCode(input), { src, store }, JSON.stringify(input));
  }
});

test('"~~~" inside a paragraph of TeX is no fence; the TeX stays one formula', () => {
  const text = 'Let $a~~~b$ and\n$$\nx ~~~ y\n~~~\nz\n$$\nend';
  const { src, code: stored, math: formulas } = protect(text);
  assert.deepEqual(stored, [], 'no code fence taken');
  assert.equal(src, `Let ${math(1)} and\n${math(0)}\nend`);
  assert.deepEqual(formulas, [{ display: true, tex: 'x ~~~ y\n~~~\nz' }, { display: false, tex: 'a~~~b' }]);
});

test('extractMath: display first, then inline; the dollar-price rule', () => {
  const cases = [
    // [input, protected text, formulas]
    ['It costs $5 and $10 today.', 'It costs $5 and $10 today.', []],
    ['From $5, or $20 with tax', 'From $5, or $20 with tax', []],
    ['a $x$ b', `a ${math(0)} b`, [[false, 'x']]],
    ['$ x$ and $x $', '$ x$ and $x $', []],
    ['$$\nE = mc^2\n$$', math(0), [[true, 'E = mc^2']]],
    ['$$a$$ then $b$', `${math(0)} then ${math(1)}`, [[true, 'a'], [false, 'b']]],
    ['\\[ \\int f \\]', math(0), [[true, '\\int f']]],
    ['\\(a\\,b\\) and \\(c\\)', `${math(0)} and ${math(1)}`, [[false, 'a\\,b'], [false, 'c']]],
    ['\\(a\nb\\)', math(0), [[false, 'a\nb']]],
    ['$a\nb$', '$a\nb$', []],
    ['$5 and $x$', '$5 and $x$', []],
  ];
  for (const [input, src, formulas] of cases) {
    const got = extractMath(input);
    assert.equal(got.src, src, input);
    assert.deepEqual(got.store.map((f) => [f.display, f.tex]), formulas, input);
  }
});

test('"$" inside inline code or a fenced block is never mathematics', () => {
  const text = 'Use `$PATH` and `$HOME`, or:\n\n```sh\necho "$a" "$b"\n```\n\nbut $y$ is.';
  const { src, code: stored, math: formulas } = protect(text);
  assert.deepEqual(formulas, [{ display: false, tex: 'y' }]);
  assert.equal(restoreCode(src, stored), text.replace('$y$', math(0)));
});

test('a code span inside a formula comes back inside the TeX', () => {
  const { math: formulas } = protect('$\\text{`a`}$');
  assert.deepEqual(formulas, [{ display: false, tex: '\\text{`a`}' }]);
});

test('restoring: one pass, unknown indexes vanish, angle brackets escaped outside code only', () => {
  assert.equal(restoreTokens(`a${makeToken('X', 1)}b${makeToken('X', 7)}c${makeToken('Y', 0)}`, 'X', ['zero', 'one']),
    `aonebc${makeToken('Y', 0)}`);
  assert.equal(restoreTokens('no tokens', 'X', () => { throw new Error('never called'); }), 'no tokens');
  const { src, store } = protectCode('<div> `<b>` </div>\n```\n<i>\n```');
  assert.equal(restoreCode(src, store, { escapeAngles: true }), '&lt;div&gt; `<b>` &lt;/div&gt;\n```\n<i>\n```');
  assert.equal(restoreCode(src, store), '<div> `<b>` </div>\n```\n<i>\n```');
});

test('embedded bibtex blocks are blanked in place and collected', () => {
  const bibA = '@article{a, title={A}}';
  const bibB = '@book{b,\n  title={B}\n}';
  const text = `# Head\n\n\`\`\`bibtex\n${bibA}\n\`\`\`\n\npara [@a]\n\n  ~~~ bibtex \n${bibB}\n  ~~~\ntail\n\n\`\`\`bibtex2\nkept\n\`\`\``;
  const { text: blanked, bib } = extractEmbeddedBib(text);
  assert.equal(blanked.length, text.length);
  assert.equal(bib, `${bibA}\n\n${bibB}`);
  assert.ok(!blanked.includes('@article') && !blanked.includes('@book'), 'bodies gone');
  assert.ok(blanked.includes('```bibtex2\nkept\n```'), 'a different language is kept');
  for (let i = 0; i < text.length; i++) {
    if (text[i] === '\n') assert.equal(blanked[i], '\n', `line break kept at ${i}`);
  }
  for (const probe of ['# Head', 'para [@a]', 'tail', '```bibtex2']) {
    assert.equal(blanked.indexOf(probe), text.indexOf(probe), probe);
  }
  // The blocks after a blanked one start where they start in the editor.
  const offsets = blockOffsets(blanked, (s) => marked.lexer(s));
  assert.deepEqual(offsets, ['# Head', 'para [@a]', 'tail', '```bibtex2'].map((p) => text.indexOf(p)));
});

test('an unclosed bibtex fence is left alone', () => {
  const text = '```bibtex\n@a{x}\nno close';
  assert.deepEqual(extractEmbeddedBib(text), { text, bib: '' });
});
