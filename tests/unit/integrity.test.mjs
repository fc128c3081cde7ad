// The citation check: unknown keys, keys defined twice and which definition is used,
// entries never cited, entries missing what their reference-list line needs, and the
// .bib text of the cited entries.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as bibtex from '@retorquere/bibtex-parser';
import {
  checkCitations, citedBibText, citedKeys, entryBibText, missingFields, requiredFields, writeEntry,
} from '../../src/app/cite/integrity.js';
import { createBibCache } from '../../src/app/cite/bib-db.js';
import { getSampleDoc } from '../../src/app/examples/templates.js';

const parse = (text) => bibtex.parse(text, { sentenceCase: false }).entries.filter((e) => e.key);
const fence = (body) => `\`\`\`bibtex\n${body}\n\`\`\``;

test('cited keys are the ones the preview numbers: code, formulas and embedded blocks do not cite', () => {
  const text = [
    'See [@b; @a, p. 3] and \\cite{c, @a}.',
    'Code `[@incode]` and a formula $[@inmath]$ and',
    '```',
    '[@infence]',
    '```',
    fence('@misc{x, title = {\\cite{innote}}}'),
    '[@] and \\cite{} stay text; [-@d].',
  ].join('\n');
  const { keys, blanked } = citedKeys(text);
  assert.deepEqual(keys, ['b', 'a', 'c', 'd']);
  assert.equal(blanked.length, text.length);
});

test('required fields follow the venue each type shows in the list', () => {
  const cases = [
    ['article', ['author', 'title', 'journal', 'year']],
    ['InProceedings', ['author', 'title', 'booktitle', 'year']],
    ['book', ['author', 'title', 'publisher', 'year']],
    ['phdthesis', ['author', 'title', 'year']],
    ['misc', ['title']],
  ];
  for (const [type, want] of cases) assert.deepEqual(requiredFields(type), want, type);
  const entries = parse(`
@article{full, author={A, B}, title={T}, journal={J}, year=2020}
@article{bare, title={T}, journal={  }}
@inproceedings{conf, author={A, B}, title={T}, journal={J}, year=2020}
@book{book, author={{Org}}, title={T}, publisher={P}, year=2020}`);
  assert.deepEqual(entries.map((e) => [e.key, missingFields(e)]), [
    ['full', []],
    ['bare', ['author', 'journal', 'year']],
    ['conf', ['booktitle']],
    ['book', []],
  ]);
});

test('the citation example: one unknown key, every entry cited and complete', () => {
  const text = getSampleDoc('cite', 'en');
  const r = checkCitations({ text, bibText: '', parser: bibtex });
  assert.equal(r.error, null);
  assert.deepEqual(r.cited, ['lecun2015deep', 'chen2017sensing', 'vaswani2017attention', 'unknown2020']);
  assert.deepEqual(r.unknown.map((u) => u.key), ['unknown2020']);
  const [occ] = r.unknown[0].occurrences;
  assert.equal(text.slice(occ.offset, occ.offset + '[@unknown2020]'.length), '[@unknown2020]');
  assert.deepEqual([r.duplicates, r.uncited, r.incomplete], [[], [], []]);
  assert.deepEqual(r.citedEntries.map((e) => e.key), ['lecun2015deep', 'chen2017sensing', 'vaswani2017attention']);
});

test('keys defined twice: the embedded definition wins over the loaded one, the later over the earlier', () => {
  const text = [
    'Cite [@both] and [@twice].',
    fence('@article{both, author={E, E}, title={Embedded}, journal={J}, year=2021}'),
    fence('@misc{twice, title={First}}\n\n@misc{twice, title={Second}}'),
  ].join('\n');
  const bibText = '@article{both, title={Loaded}}\n@misc{spare, title={S}}\n';
  const r = checkCitations({ text, bibText, parser: bibtex });
  const dup = Object.fromEntries(r.duplicates.map((d) => [d.key, d]));
  assert.deepEqual(Object.keys(dup).sort(), ['both', 'twice']);
  assert.deepEqual(dup.both.definitions.map((d) => d.source), ['loaded', 'embedded']);
  assert.equal(dup.both.definitions[0].offset, -1);
  assert.equal(dup.both.winner.source, 'embedded');
  assert.ok(text.startsWith('@article{both', dup.both.winner.offset));
  const [first, second] = dup.twice.definitions.map((d) => d.offset);
  assert.ok(text.startsWith('@misc{twice, title={First}', first));
  assert.ok(text.startsWith('@misc{twice, title={Second}', second));
  assert.equal(dup.twice.winner.offset, second);
  // The definitions in use are the ones the render's database holds.
  const db = createBibCache().buildBibDB({ bibText }, citedKeys(text).embedded, bibtex);
  for (const e of r.citedEntries) assert.equal(e.fields.title, db.get(e.key).fields.title);
  assert.deepEqual(r.citedEntries.map((e) => e.fields.title), ['Embedded', 'Second']);
  // Only the definition in use is judged: the loaded "both" lacks fields, the embedded does not.
  assert.deepEqual(r.incomplete.map((i) => i.key), []);
  assert.deepEqual(r.uncited.map((u) => [u.key, u.source, u.offset]), [['spare', 'loaded', -1]]);
});

test('no bibliography, or one the parser rejects: every cited key is unknown', () => {
  const text = 'A [@a] and [@b].';
  const none = checkCitations({ text, bibText: '', parser: bibtex });
  assert.deepEqual([none.error, none.unknown.map((u) => u.key)], [null, ['a', 'b']]);
  const failing = { parse() { throw new Error('boom'); } };
  const broken = checkCitations({ text, bibText: '@misc{a, title={x}}', parser: failing });
  assert.equal(broken.error, 'boom');
  assert.deepEqual(broken.unknown.map((u) => u.key), ['a', 'b']);
  assert.deepEqual(broken.citedEntries, []);
});

test('the .bib of the cited entries keeps each entry\'s own text and parses back to the same entries', () => {
  const bibText = [
    '@string{nat = {Nature}}',
    '@article{macro, author={Doe, Jane}, title={Uses a string}, journal=nat, year=2001}',
    '@article{plain, author={M{\\"u}ller, Hans and {World Health Organization}}, title={A \\& B: 50\\% of {CO}$_2$},',
    '  journal={J}, pages={1--2}, year=2020, url={http://a.b/c_d%20}}',
    '@misc{unused, title={Never cited}}',
  ].join('\n');
  const text = 'First [@plain], then [@macro], again [@plain], and [@missing].';
  const r = checkCitations({ text, bibText, parser: bibtex });
  const out = citedBibText(r.citedEntries, bibtex);
  assert.ok(out.includes('@article{plain, author={M{\\"u}ller'), 'the original text is kept');
  assert.ok(!out.includes('journal=nat'), 'a text leaning on an @string outside it is written out');
  const back = parse(out);
  assert.deepEqual(back.map((e) => e.key), ['plain', 'macro']);
  const want = parse(bibText);
  for (const e of back) assert.deepEqual(e.fields, want.find((w) => w.key === e.key).fields, e.key);
  assert.equal(citedBibText([], bibtex), '');
});

test('an entry written out from its fields parses back to the same values', () => {
  const titles = ['A & B 50% $5 #1 a_b', 'back\\slash', 'x ~ y ^ z', 'braces { } here', 'Müller — “q” CO₂'];
  for (const title of titles) {
    const entry = {
      type: 'book',
      key: 'k',
      fields: {
        title,
        author: [{ lastName: 'Dam', prefix: 'van', firstName: 'Jo' }, { name: 'World Health Organization' }],
        publisher: ['A and B', 'C'],
        url: 'http://a.b/c_d%20?x=1&y=~z',
      },
      input: '',
    };
    const [back] = parse(writeEntry(entry));
    assert.deepEqual(back.fields, entry.fields, title);
    assert.equal(entryBibText(entry, bibtex), writeEntry(entry));
  }
});
