// Breaking display formulas on their TeX source: rows of environments, break points at
// top-level operators only, greedy filling, and the "& +" continuation rows of align.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  breakOneLine, splitTexLines, wrapMultiLineToFit, wrapTexToFit,
} from '../../src/app/mathwrap/math-wrap.js';

// A stand-in for the rendered width: 10 px per character that is not white space,
// wrappers, empty groups and \notag not counted.
const width = (tex) => tex.replace(/\\(begin|end)\{(aligned|gathered)\}|\\notag|\{\}|\s/g, '').length * 10;

test('splitTexLines: rows end at top-level "\\\\" only', () => {
  const cases = [
    ['a &= b \\\\ c &= d', ['a &= b ', ' c &= d']],
    ['a \\\\ b \\\\ ', ['a ', ' b ']],
    ['a \\\\   \n', ['a ']],
    ['a \\\\[2pt] b \\\\ c', ['a \\\\[2pt] b ', ' c']],
    ['x \\\\] y', ['x \\\\] y']],
    ['f(x) &= \\begin{cases} 1 \\\\ 0 \\end{cases} \\\\ g &= 2', ['f(x) &= \\begin{cases} 1 \\\\ 0 \\end{cases} ', ' g &= 2']],
    ['\\begin{cases} \\begin{matrix} a \\\\ b \\end{matrix} \\\\ c \\end{cases} \\\\ d', ['\\begin{cases} \\begin{matrix} a \\\\ b \\end{matrix} \\\\ c \\end{cases} ', ' d']],
    ['\\text{x {\\\\} y} \\\\ z', ['\\text{x {\\\\} y} ', ' z']],
    ['\\{ a \\\\ b \\}', ['\\{ a ', ' b \\}']],
    ['', []],
  ];
  for (const [body, rows] of cases) assert.deepEqual(splitTexLines(body), rows, body);
});

test('breakOneLine: cuts before top-level "+" and "-", continuation rows unnumbered', () => {
  const cases = [
    // [row, max width, useAmp, expected]
    ['a &= b + c + d', 60, true, 'a &= b + c \\\\ \\notag & + d'],
    ['a &= b + c + d', 30, true, 'a &= b \\\\ \\notag & + c \\\\ \\notag & + d'],
    ['a &= b + c - d', 30, false, 'a &= b \\\\ \\notag + c \\\\ \\notag - d'],
    ['a + b + c', 20, false, 'a \\\\ \\notag + b \\\\ \\notag + c'],
    // Inside braces, \left…\right and inner environments nothing is cut.
    ['a &= \\frac{b+c}{d} + e', 90, true, 'a &= \\frac{b+c}{d} \\\\ \\notag & + e'],
    ['a &= \\left( b + c \\right) - d', 100, true, 'a &= \\left( b + c \\right) \\\\ \\notag & - d'],
    ['a &= \\begin{cases} b + c \\end{cases} + d', 50, true, 'a &= \\begin{cases} b + c \\end{cases} \\\\ \\notag & + d'],
    // A sign is not a break point.
    ['a &= -b + c', 40, true, 'a &= -b \\\\ \\notag & + c'],
    // The escaped "\&" is not the alignment point.
    ['a \\& b &= c + d', 60, true, 'a \\& b &= c \\\\ \\notag & + d'],
    // Nothing to cut, or it all fits: no result.
    ['a &= \\frac{b+c}{d}', 10, true, null],
    ['a &= b + c', 1000, true, null],
  ];
  for (const [row, max, useAmp, want] of cases) {
    assert.equal(breakOneLine(row, max, width, useAmp), want, `${row} at ${max}`);
  }
});

test('wrapTexToFit: a gathered block filled greedily; no result without a cut', () => {
  const cases = [
    ['a = b + c', 30, '\\begin{gathered} a = b \\\\ + c \\end{gathered}'],
    ['a = b + c', 20, '\\begin{gathered} a \\\\ = b \\\\ + c \\end{gathered}'],
    ['x + y - z + w', 40, '\\begin{gathered} x + y \\\\ - z + w \\end{gathered}'],
    ['\\frac{a+b}{c} = d', 10, '\\begin{gathered} \\frac{a+b}{c} \\\\ = d \\end{gathered}'],
    ['a + b \\tag{3}', 10, '\\begin{gathered} a \\\\ + b \\end{gathered} \\tag{3}'],
    ['\\frac{a+b+c}{d+e}', 10, null],
    ['\\left( a + b \\right)', 10, null],
    ['a + b', 100, null],
  ];
  for (const [tex, max, want] of cases) assert.equal(wrapTexToFit(tex, max, width), want, `${tex} at ${max}`);
  // A close call is decided on the row as rendered, not on its pieces' sum: here "b + c"
  // renders 15 px wider together than apart.
  const kerned = (tex) => width(tex) + (/b \+ c/.test(tex) ? 15 : 0);
  assert.equal(wrapTexToFit('a = b + c', 60, kerned), '\\begin{gathered} a = b \\\\ + c \\end{gathered}');
  assert.equal(wrapTexToFit('a = b + c', 60, width), null);
  // A candidate that cannot be measured counts as too wide.
  assert.equal(wrapTexToFit('a + b + c', 100, () => null), '\\begin{gathered} a \\\\ + b \\\\ + c \\end{gathered}');
});

test('wrapMultiLineToFit: too-wide rows of align and gather break; other environments do not', () => {
  const align = 'x = \\begin{align} a &= b + c + d \\\\ e &= f \\end{align} \\tag{1}';
  assert.equal(wrapMultiLineToFit(align, 60, width),
    'x = \\begin{align} a &= b + c \\\\ \\notag & + d \\\\ e &= f \\end{align} \\tag{1}');
  assert.equal(wrapMultiLineToFit('\\begin{gather*} a + b + c \\\\[2pt] d \\end{gather*}', 30, width),
    '\\begin{gather*} a + b \\\\ \\notag + c \\\\[2pt] d \\end{gather*}');
  // The outer rows only: the nested cases keeps its own separators.
  assert.equal(
    wrapMultiLineToFit('\\begin{align*} f &= \\begin{cases} 1 \\\\ 2 \\end{cases} + g + h \\\\ k &= 1 \\end{align*}', 330, width),
    '\\begin{align*} f &= \\begin{cases} 1 \\\\ 2 \\end{cases} + g \\\\ \\notag & + h \\\\ k &= 1 \\end{align*}',
  );
  for (const tex of [
    '\\begin{cases} a + b + c & x \\\\ d & y \\end{cases}',
    'A = \\begin{pmatrix} a + b & c - d \\end{pmatrix} + e',
    '\\begin{align} a &= \\frac{b+c}{d} \\end{align}',
  ]) {
    assert.equal(wrapMultiLineToFit(tex, 40, width), null, tex);
  }
  assert.equal(wrapMultiLineToFit('\\begin{align} a &= b + c \\end{align}', 1000, width), null, 'nothing too wide');
});
