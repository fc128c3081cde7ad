// The smaller render stages: typeset formulas and their wrapper, and the
// local-image paths and cache. (Stages that work on the sanitised tree are
// tested in the browser and in the application.)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import katex from 'katex';
import { diagramReason, formulaReason, REASON_CHARS } from '../../src/app/render/failure-reason.js';
import { createImageCache, imagePathFor } from '../../src/app/render/image-cache.js';
import { defunctMinHeight, formulaHtml } from '../../src/app/render/math.js';

test('display formulas get the "mdmath" wrapper; failed ones are "defunct" with a minimum height', () => {
  const ok = formulaHtml(katex, { display: true, tex: 'a + b = c' });
  assert.match(ok, /^<span class="mdmath" data-tex="a%20%2B%20b%20%3D%20c"><span class="katex-display">/);
  const bad = formulaHtml(katex, { display: true, tex: '\\frac{a' });
  assert.match(bad, /^<span class="mdmath defunct" data-tex="%5Cfrac%7Ba" style="min-height:120px">/);
  assert.match(bad, /katex-error/);
  const inline = formulaHtml(katex, { display: false, tex: 'x^2' });
  assert.match(inline, /^<span class="katex">/);
  const inlineBad = formulaHtml(katex, { display: false, tex: '\\frac{' });
  assert.ok(inlineBad.includes('katex-error') && !inlineBad.includes('mdmath'), 'inline formulas are never wrapped');
  const stray = formulaHtml(katex, { display: false, tex: 'a\u200Bb' });
  assert.ok(!stray.includes('katex-error'), 'zero-width characters are not an error (strict off)');
  const link = formulaHtml(katex, { display: false, tex: '\\href{javascript:alert(1)}{x}' });
  assert.ok(!link.includes('href='), 'no links (trust off)');
});

test('a library that throws anyway gives a red span with the error as tooltip', () => {
  const throwing = { renderToString: () => { throw new Error('boom <x>'); } };
  assert.equal(formulaHtml(throwing, { display: false, tex: 'a<b' }), '<span style="color:#d33" title="boom &lt;x&gt;">a&lt;b</span>');
  assert.equal(formulaHtml(throwing, { display: true, tex: 'q' }),
    '<span class="mdmath" data-tex="q"><span style="color:#d33" title="boom &lt;x&gt;">q</span></span>');
});

test('failed-formula minimum height: 96 + 24 × (lines + length ÷ 90), at most 1600', () => {
  const cases = [['x', 120], ['a\nb\nc', 168], ['y'.repeat(90), 144], ['z'.repeat(179), 144], [Array(80).fill('w').join('\n'), 1600]];
  for (const [tex, px] of cases) assert.equal(defunctMinHeight(tex), px, JSON.stringify(tex.slice(0, 20)));
});

test('a failed formula or diagram is explained in one short line', () => {
  const long = 'x'.repeat(400);
  const cases = [
    [formulaReason, "ParseError: KaTeX parse error: Expected group after '^' at position 2: x^\u0332", "Expected group after '^' at position 2"],
    [formulaReason, "ParseError: KaTeX parse error: Unexpected end of input in a macro argument, expected '}' at end of input: \\frac{a",
      "Unexpected end of input in a macro argument, expected '}' at end of input"],
    [formulaReason, 'Undefined control sequence', 'Undefined control sequence'],
    [diagramReason, "Parse error on line 3:\ngraph TD  A-->\n--------------^\nExpecting 'AMP', 'COLON', got 'EOF'", 'Parse error on line 3: unexpected end of input'],
    [diagramReason, "Parse error on line 2:\ngraph TD; A--\n-------------^\nExpecting 'STR', 'MD_STR', got '1'", 'Parse error on line 2: unexpected end of input'],
    [diagramReason, "Parse error on line 2:\n...A->>B hello\n----^\nExpecting 'TXT', got 'NEWLINE'", 'Parse error on line 2: unexpected end of line'],
    [diagramReason, "Parse error on line 1:\nA\n^\nExpecting 'SQE', 'PE', got 'constructor'", "Parse error on line 1: unexpected 'constructor'"],
    [diagramReason, 'No diagram type detected matching given configuration for text: nonsense',
      'No diagram type detected matching given configuration for text: nonsense'],
    [diagramReason, '', ''],
    [diagramReason, `Lexical error ${long}\nmore`, `Lexical error ${long}`.slice(0, REASON_CHARS - 1) + '…'],
  ];
  for (const [fn, message, reason] of cases) assert.equal(fn(message), reason, `${fn.name}(${JSON.stringify(message.slice(0, 40))})`);
});

test('which image sources are read through the host, and as which path', () => {
  const cases = [
    // [src, dir, path or null]
    ['pic.png', '/docs', '/docs/pic.png'],
    ['img/a%20b.JPG', '/docs', '/docs/img/a b.JPG'],
    ['%E5%9B%BE.webp', 'C:\\notes', 'C:\\notes/图.webp'],
    ['bad%E5.png', '/d', '/d/bad%E5.png'],
    ['/abs/x.svg', '', '/abs/x.svg'],
    ['D:\\pics\\y.gif', '', 'D:\\pics\\y.gif'],
    ['c:/pics/y.heic', '/ignored', 'c:/pics/y.heic'],
    ['rel.png', '', null],
    ['', '/d', null],
    ['data:image/png;base64,AA', '/d', null],
    ['HTTPS://x/y.png', '/d', null],
    ['blob:abc.png', '/d', null],
    ['asset://x.png', '/d', null],
    ['notes.md', '/d', null],
    ['photo.tiff', '/d', '/d/photo.tiff'],
    ['photo.avif?x', '/d', null],
  ];
  for (const [src, dir, want] of cases) assert.equal(imagePathFor(src, dir), want, `${src} in ${dir}`);
});

test('image cache: one read per path, failures retried, least recently used evicted beyond the limit', async () => {
  const reads = [];
  const answers = { '/bad.png': 'not a url', '/err.png': new Error('denied') };
  const cache = createImageCache(async (path) => {
    reads.push(path);
    const a = answers[path];
    if (a instanceof Error) throw a;
    return a ?? `data:image/png;base64,${path}`;
  }, 3);
  const warn = console.warn;
  console.warn = () => {};
  try {
    const [a1, a2] = await Promise.all([cache.get('/a.png'), cache.get('/a.png')]);
    assert.equal(a1, 'data:image/png;base64,/a.png');
    assert.equal(a2, a1);
    assert.equal(await cache.get('/bad.png'), null);
    assert.equal(await cache.get('/err.png'), null);
    assert.deepEqual(cache.keys(), ['/a.png'], 'failed reads leave no entry');
    await cache.get('/bad.png');
    assert.equal(reads.filter((p) => p === '/bad.png').length, 2, 'a failed path is read again');

    await cache.get('/b.png');
    await cache.get('/c.png');
    await cache.get('/a.png'); // most recently used now
    await cache.get('/d.png'); // evicts /b.png
    assert.deepEqual(cache.keys(), ['/c.png', '/a.png', '/d.png']);
    assert.equal(reads.filter((p) => p === '/a.png').length, 1);
    await cache.get('/b.png');
    assert.equal(reads.filter((p) => p === '/b.png').length, 2, 'an evicted path is read again');
  } finally {
    console.warn = warn;
  }
});

test('the image cache holds 200 paths by default', async () => {
  const cache = createImageCache(async (p) => `data:,${p}`);
  for (let i = 0; i <= 200; i++) await cache.get(`/i${i}.png`);
  assert.equal(cache.size, 200);
  assert.equal(cache.has('/i0.png'), false, 'the 201st path evicts the first');
  assert.equal(cache.has('/i200.png'), true);
});
