// Citations: the grammar of both forms, numbering by first appearance, the reference
// list's formatting rules, and the bibliography database with its cache.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as bibtex from '@retorquere/bibtex-parser';
import { findCiteOccurrences, numberCitations, parseCiteInner, scanCitations } from '../../src/app/cite/cite-scan.js';
import { bibliographyHtml, citationHtml, citationText, fmtAuthors, fmtEntry } from '../../src/app/cite/cite-format.js';
import { adaptAuthors, createBibCache } from '../../src/app/cite/bib-db.js';
import { extractEmbeddedBib } from '../../src/app/render/bib-blank.js';
import { tokenPattern } from '../../src/app/render/tokens.js';
import { getSampleDoc } from '../../src/app/examples/templates.js';

test('the inside of a bracket citation: keys at semicolons, the locator after the last segment\'s first comma', () => {
  const cases = [
    // [inner after "@", keys, locator]
    ['smith2020', ['smith2020'], ''],
    ['a; @b', ['a', 'b'], ''],
    ['a; @b, p. 12', ['a', 'b'], 'p. 12'],
    ['a, ch. 5', ['a'], 'ch. 5'],
    ['a, p. 3; @b', ['a, p. 3', 'b'], ''],
    ['a; -@b', ['a', 'b'], ''],
    [' a ;  ; @b ', ['a', 'b'], ''],
    ['', [], ''],
    [' ; ', [], ''],
  ];
  for (const [inner, keys, locator] of cases) assert.deepEqual(parseCiteInner(inner), { keys, locator }, inner);
});

test('both forms are recognised in one pass in text order; forms without a key stay as written', () => {
  const cases = [
    // [text, the records, the text left after the tokens are taken out]
    ['see [@smith2020].', [{ keys: ['smith2020'], locator: '' }], 'see #0.'],
    ['[-@a] and \\cite{b}', [{ keys: ['a'], locator: '' }, { keys: ['b'], locator: '' }], '#0 and #1'],
    ['\\citet{a} \\citep {b, @c} \\citeauthor{d}', [{ keys: ['a'], locator: '' }, { keys: ['b', 'c'], locator: '' }, { keys: ['d'], locator: '' }], '#0 #1 #2'],
    ['[@a; @b, p. 12]', [{ keys: ['a', 'b'], locator: 'p. 12' }], '#0'],
    ['[@] [@ ; ] \\cite{} \\cite{ , }', [], '[@] [@ ; ] \\cite{} \\cite{ , }'],
    ['\\cite[p. 5]{a} \\cite*{a}', [], '\\cite[p. 5]{a} \\cite*{a}'],
    ['[ @a ] [see @b]', [{ keys: ['a'], locator: '' }], '#0 [see @b]'],
  ];
  for (const [text, list, left] of cases) {
    const r = scanCitations(text);
    assert.deepEqual(r.list, list, text);
    assert.equal(r.src.replace(tokenPattern('CITE'), '#$1'), left, text);
  }
});

test('numbers follow first appearance across groups; unknown keys take no number', () => {
  const db = new Map([['a', {}], ['b', {}], ['c', {}]]);
  const { list } = scanCitations('[@b] [@x; @a, p. 2] \\cite{b, c} [@a]');
  const { numbers, order } = numberCitations(list, db);
  assert.deepEqual(order, ['b', 'a', 'c']);
  assert.deepEqual(list.map((c) => citationHtml(c, numbers)), [
    '<sup class="cite">[<a href="#ref-1">1</a>]</sup>',
    '<sup class="cite">[?, <a href="#ref-2">2</a>, p. 2]</sup>',
    '<sup class="cite">[<a href="#ref-1">1</a>, <a href="#ref-3">3</a>]</sup>',
    '<sup class="cite">[<a href="#ref-2">2</a>]</sup>',
  ]);
  assert.deepEqual(numberCitations(list, null).order, [], 'no database: nothing is numbered');
  assert.equal(citationHtml({ keys: ['a, p. 3', 'b'], locator: '<i>' }, new Map([['b', 1]])),
    '<sup class="cite">[?, <a href="#ref-1">1</a>, &lt;i&gt;]</sup>');
  assert.equal(citationText({ keys: ['x', 'b'], locator: 'p. <3>' }, new Map([['b', 1]])), '[?, 1, p. <3>]');

  // "[@a, p. 3; @b]": the comma of a segment before the last belongs to its key.
  const grouped = scanCitations('[@a, p. 3; @b]').list;
  const known = numberCitations(grouped, new Map([['a', {}], ['b', {}]]));
  assert.deepEqual(known.order, ['b']);
  assert.equal(citationHtml(grouped[0], known.numbers), '<sup class="cite">[?, <a href="#ref-1">1</a>]</sup>');
});

test('authors: initials of given names, two joined by "and", three or more "et al."', () => {
  const p = (firstName, lastName) => ({ firstName, lastName });
  const cases = [
    [undefined, ''],
    ['', ''],
    ['World Health Organization', 'World Health Organization'],
    [[p('Jonathan S.', 'Smith')], 'J. S. Smith'],
    [[p('Jean-Paul', 'Sartre')], 'J. P. Sartre'],
    [[p('', 'Plato')], 'Plato'],
    [[p('ada', 'Lovelace'), p('Charles', 'Babbage')], 'A. Lovelace and C. Babbage'],
    [[p('A', 'One'), p('B', 'Two'), p('C', 'Three')], 'A. One et al.'],
    [[p('  Anne--marie  ', 'Dupont'), p('J.R.R.', 'Tolkien')], 'A. M. Dupont and J. R. R. Tolkien'],
    [[p('émile', 'Zola')], 'É. Zola'],
    [[], ''],
  ];
  for (const [authors, want] of cases) assert.equal(fmtAuthors(authors), want, JSON.stringify(authors));
});

test('entries: authors, title, venue group, year; full stops collapsed, escaped, ended', () => {
  const authors = [{ firstName: 'Ashish', lastName: 'Vaswani' }, { firstName: 'Noam', lastName: 'Shazeer' }, { firstName: 'Niki', lastName: 'Parmar' }];
  const cases = [
    [{ author: authors, title: 'Attention', journal: 'Science', volume: '360', number: '6389', pages: '439–444', year: '2017' },
      'A. Vaswani et al. <span class="bib-title">Attention</span>. <em>Science</em>, 360(6389), 439–444. 2017.'],
    [{ title: 'Wait...', booktitle: 'Proc. <X>', pages: '1--2' }, '<span class="bib-title">Wait.</span>. <em>Proc. &lt;X&gt;</em>, 1--2.'],
    [{ title: 'Q?', publisher: 'Pub & Co', number: '7' }, '<span class="bib-title">Q?</span>. Pub &amp; Co, (7).'],
    // The end rule reads the markup: a title ending in "?" still gets a full stop after its span.
    [{ title: 'Why?' }, '<span class="bib-title">Why?</span>.'],
    [{ author: 'Who?' }, 'Who?'],
    [{ author: 'ACM', year: '2001' }, 'ACM. 2001.'],
    // "et al." before the title's full stop, and a title's own "..." at its end.
    [{ author: authors, title: 'Etc...', year: '1999' }, 'A. Vaswani et al. <span class="bib-title">Etc.</span>. 1999.'],
    [{ author: [{ firstName: 'Q', lastName: 'Jr.' }], year: '2000' }, 'Q. Jr. 2000.'],
    [{ journal: 'J', volume: '12', pages: '3' }, '<em>J</em>, 12, 3.'],
    [{ volume: '4', number: '2', year: '2003' }, '4(2). 2003.'],
    [{ title: '  ', year: ' 2020 ' }, '2020.'],
  ];
  for (const [fields, want] of cases) assert.equal(fmtEntry({ fields }), want, JSON.stringify(fields));
});

test('the reference list: one item per numbered key in number order, with its back link', () => {
  const db = new Map([['k', { fields: { title: 'T' } }]]);
  assert.equal(bibliographyHtml(['k'], db, { heading: 'References', backTip: 'Jump "back"' }),
    '<section class="bibliography" id="refs"><h2>References</h2><ol class="biblist">' +
    '<li class="bibitem" id="ref-1"><a class="bib-back" data-ref="1" title="Jump &quot;back&quot;">[1]</a> <span class="bib-title">T</span>.</li></ol></section>');
});

test('the database: loaded and embedded text merged, the embedded entry winning, cached by text', () => {
  const cache = createBibCache();
  const loaded = '@article{a, author={Lovelace, Ada and {ACM Team}}, title={Old}}\n@book{b, author={{World Health Organization}}, title={B}}';
  const db = cache.buildBibDB({ bibText: loaded }, '@misc{a, title={New {DNA} title}}', bibtex);
  assert.deepEqual([...db.keys()], ['a', 'b']);
  assert.equal(db.get('a').fields.title, 'New DNA title', 'embedded wins; case kept');
  assert.equal(db.get('b').fields.author, 'World Health Organization');
  assert.deepEqual(cache.buildBibDB({ bibText: loaded }, '', bibtex).get('a').fields.author,
    [{ firstName: 'Ada', lastName: 'Lovelace' }, { firstName: '', lastName: 'ACM Team' }]);
  assert.equal(cache.buildBibDB({ bibText: '  ' }, '', bibtex), null, 'nothing to parse');
  // List fields read as written: "and" lists and comma-separated keywords.
  const book = cache.parseBib('@book{s, title={T}, publisher={Springer and Sons}, keywords={x, y}, year={2001}}', bibtex).get('s');
  assert.equal(fmtEntry(book), '<span class="bib-title">T</span>. Springer and Sons. 2001.');
  assert.equal(book.fields.keywords, 'x, y');
  assert.equal(cache.buildBibDB({ bibText: loaded }, '', null), null, 'no parser');
  const failing = { parse: () => { throw new Error('bad'); } };
  assert.equal(cache.parseBib('@x{', failing), null, 'a parser exception gives none');

  for (let i = 0; i < 20; i++) cache.parseBib(`@misc{k${i}, title={T}}`, bibtex);
  assert.ok(cache.size() <= 9, `the cache holds at most 9 texts, not ${cache.size()}`);
  const again = cache.parseBib('@misc{k19, title={T}}', bibtex);
  assert.equal(cache.parseBib('@misc{k19, title={T}}', bibtex), again, 'the same text gives the cached database');
});

test('the occurrences of a key in the raw text, with their line as snippet', () => {
  const text = 'Intro [@a].\n\n  Then \\cite{b, a} again.\n[@a, p. 2]\n[@ab]';
  assert.deepEqual(findCiteOccurrences(text, 'a'), [
    { offset: 6, snippet: 'Intro [@a].' },
    { offset: text.indexOf('\\cite'), snippet: 'Then \\cite{b, a} again.' },
    { offset: text.indexOf('[@a, p'), snippet: '[@a, p. 2]' },
  ]);
  assert.deepEqual(findCiteOccurrences(text, 'zz'), []);
});

test('embedded bibtex blocks are blanked in place and their bodies collected', () => {
  const cases = [
    // [text, embedded text]
    ['a\n```bibtex\n@misc{x}\n```\nb', '@misc{x}'],
    ['```bibtex\n  @misc{x}  \n```', '@misc{x}'],
    ['  ~~~ bibtex \n@a{}\n  ~~~\n\n```bibtex\n@b{}\n```after', '@a{}\n\n@b{}'],
    // Nested in another fence: still taken out.
    ['````md\n```bibtex\n@n{}\n```\n````', '@n{}'],
    // Not a bibtex block: another language, upper case, four backticks, a mixed close.
    ['```bib\n@x{}\n```', ''],
    ['```BibTeX\n@x{}\n```', ''],
    ['````bibtex\n@x{}\n````', ''],
    ['```bibtex\n@x{}\n~~~', ''],
  ];
  for (const [text, bib] of cases) {
    const out = extractEmbeddedBib(text);
    assert.equal(out.bib, bib, JSON.stringify(text));
    assert.equal(out.text.length, text.length, 'the length is kept');
    assert.deepEqual(out.text.split('\n').length, text.split('\n').length, 'every line keeps its place');
    if (bib) assert.ok(!out.text.includes('bibtex') && !out.text.includes('@'), `blanked: ${JSON.stringify(out.text)}`);
    else assert.equal(out.text, text);
  }
  const text = 'x [@a]\n```bibtex\n@misc{a}\n```\nafter [@b]';
  assert.equal(extractEmbeddedBib(text).text.indexOf('after [@b]'), text.indexOf('after [@b]'));
});

test('people of the parser: literal names, name particles and suffixes', () => {
  assert.deepEqual(adaptAuthors([{ lastName: 'Beethoven', firstName: 'Ludwig', prefix: 'van', suffix: 'Jr.' }, { name: 'ACM' }]), [
    { firstName: 'Ludwig', lastName: 'van Beethoven, Jr.' }, { firstName: '', lastName: 'ACM' },
  ]);
  assert.equal(adaptAuthors('Literal'), 'Literal');
});

test('the citation example numbers by first appearance and formats its entries', () => {
  for (const lang of ['zh', 'en']) {
    const { text, bib } = extractEmbeddedBib(getSampleDoc('cite', lang));
    const db = createBibCache().buildBibDB({ bibText: '' }, bib, bibtex);
    assert.deepEqual([...db.keys()], ['chen2017sensing', 'lecun2015deep', 'vaswani2017attention'], lang);
    const { list } = scanCitations(text);
    const { numbers, order } = numberCitations(list, db);
    assert.deepEqual(order, ['lecun2015deep', 'chen2017sensing', 'vaswani2017attention'], 'the first entry is cited second');
    const shown = list.map((c) => citationText(c, numbers));
    assert.ok(shown.includes('[?]'), 'the unknown key');
    assert.ok(shown.includes('[1, 2, p. 12]'), 'several keys with one locator');
    assert.ok(shown.includes('[3]') && shown.some((c) => /^\[3, .+\]$/.test(c)), 'the same work twice, once with a locator');
    assert.equal(fmtEntry(db.get('chen2017sensing')),
      'L. W. Chen et al. <span class="bib-title">Sensing the unseen: distributed acoustic monitoring of urban soundscapes</span>. ' +
      '<em>Journal of Environmental Acoustics</em>, 360(6389), 439–444. 2017.');
    assert.equal(fmtEntry(db.get('vaswani2017attention')),
      'A. Vaswani et al. <span class="bib-title">Attention is all you need</span>. <em>Advances in Neural Information Processing Systems</em>, 5998–6008. 2017.');
  }
});
