// The example documents in every language: each kind exists where it should, and every
// translation has the English document's shape (headings, lists, tables, citations,
// code, diagrams, formulas), so a language never loses or breaks a piece of the example.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { marked } from 'marked';
import { EXAMPLE_NAMES, getSampleDoc, TEMPLATES } from '../../src/app/examples/templates.js';
import { EXAMPLE_TEXTS } from '../../src/app/examples/templates/index.js';
import { scanCitations } from '../../src/app/cite/cite-scan.js';
import { extractEmbeddedBib } from '../../src/app/render/bib-blank.js';

const LANGS = ['zh', 'en', 'fr', 'de', 'ru', 'it', 'ja', 'ko', 'es', 'pt', 'ar', 'hi', 'pa', 'vi', 'id', 'ur', 'mn'];
const EVERY_LANGUAGE = ['cite', 'mermaid', 'tova'];

/** The inline tokens under a block, flattened. */
function inlineKinds(tokens = [], out = []) {
  for (const tok of tokens) {
    if (['codespan', 'image', 'link', 'strong', 'em', 'del'].includes(tok.type)) out.push(tok.type);
    if (tok.type === 'html') out.push(`html:${tok.raw.replace(/>[^]*$/, '>')}`);
    inlineKinds(tok.tokens, out);
  }
  return out;
}

/** What a translation must keep: the block structure, inline markup, code, diagrams, formulas and citations. */
function shape(text) {
  const blocks = [];
  const walk = (tokens) => {
    for (const tok of tokens) {
      if (tok.type === 'space') continue;
      if (tok.type === 'heading') blocks.push(`h${tok.depth}`, ...inlineKinds(tok.tokens));
      else if (tok.type === 'code') {
        // A diagram keeps its kind and its lines; other code stays as it is but for a string.
        const lines = tok.text.split('\n');
        blocks.push(`code:${tok.lang}:${lines.length}:${lines[0].replace(/\s+title\s.*$/, '')}`);
      } else if (tok.type === 'list') {
        blocks.push(`list:${tok.ordered}:${tok.items.map((item) => item.task ? `[${item.checked ? 'x' : ' '}]` : '-').join('')}`);
        for (const item of tok.items) walk(item.tokens);
      } else if (tok.type === 'table') {
        blocks.push(`table:${tok.header.length}x${tok.rows.length}`);
        for (const row of [tok.header, ...tok.rows]) for (const cell of row) blocks.push(...inlineKinds(cell.tokens));
      } else {
        blocks.push(tok.type, ...inlineKinds(tok.tokens));
      }
    }
  };
  walk(marked.lexer(text));
  const { text: blanked, bib } = extractEmbeddedBib(text);
  const cites = scanCitations(blanked).list.map((c) => `${c.keys.join(',')}${c.locator ? ' +locator' : ''}`);
  const display = [...text.matchAll(/\$\$([^]*?)\$\$/g)].map((m) => m[1].trim());
  const inline = [...text.replace(/\$\$[^]*?\$\$/g, '').matchAll(/\$([^$\n]+)\$/g)].map((m) => m[1]);
  return { blocks, cites, bib, display, inline };
}

test('every kind exists in every language it should, in the language\'s own words', () => {
  for (const lang of LANGS) {
    for (const kind of EVERY_LANGUAGE) {
      assert.ok(Object.prototype.hasOwnProperty.call(TEMPLATES, `${kind}-example-tpl-${lang}`), `${kind} ${lang}`);
      const text = getSampleDoc(kind, lang);
      assert.equal(text, text.trim());
      if (lang !== 'en') assert.notEqual(text, getSampleDoc(kind, 'en'), `${kind} ${lang} is translated`);
    }
  }
  assert.deepEqual(Object.keys(TEMPLATES).filter((id) => id.startsWith('wiki-')).sort(), ['wiki-example-tpl-en', 'wiki-example-tpl-zh']);
  // The wiki example is written in two languages; elsewhere the Chinese one stands in.
  assert.equal(getSampleDoc('wiki', 'ja'), getSampleDoc('wiki', 'zh'));
  assert.equal(getSampleDoc('cite', 'xx'), getSampleDoc('cite', 'zh'), 'an unknown language shows Chinese');
  assert.deepEqual(Object.keys(EXAMPLE_NAMES), ['cite', 'mermaid', 'wiki', 'tova']);
});

test('every translation has the English document\'s structure, citations, code, diagrams and formulas', () => {
  for (const kind of [...EVERY_LANGUAGE, 'wiki']) {
    const want = shape(getSampleDoc(kind, 'en'));
    for (const lang of kind === 'wiki' ? ['zh'] : LANGS) {
      const got = shape(getSampleDoc(kind, lang));
      for (const part of Object.keys(want)) assert.deepEqual(got[part], want[part], `${kind} ${lang}: ${part}`);
    }
  }
});

test('the English examples hold what each kind is for', () => {
  const cite = shape(getSampleDoc('cite', 'en'));
  assert.deepEqual(cite.cites, [
    'lecun2015deep', 'chen2017sensing,vaswani2017attention', 'lecun2015deep +locator',
    'vaswani2017attention', 'vaswani2017attention +locator', 'chen2017sensing', 'lecun2015deep,vaswani2017attention',
    'unknown2020', 'lecun2015deep,chen2017sensing +locator',
  ]);
  assert.equal((cite.bib.match(/^@\w+\{/gm) || []).length, 3);
  const mermaid = shape(getSampleDoc('mermaid', 'en'));
  assert.deepEqual(mermaid.blocks.filter((b) => b.startsWith('code:')).map((b) => b.split(':').pop()), [
    'flowchart LR', 'sequenceDiagram', 'classDiagram', 'stateDiagram-v2', 'gantt', 'pie', 'erDiagram',
  ]);
  const tova = shape(getSampleDoc('tova', 'en'));
  assert.deepEqual([tova.display.length, tova.inline], [1, ['E = mc^2']]);
  assert.ok(tova.blocks.includes('code:python:2:def greet(name):') && tova.blocks.includes('table:2x8'));
  assert.ok(tova.blocks.includes('list:false:[x][ ][ ]'), 'a task list, one done');
});

test('every language names every word of the examples, and no diagram label breaks the diagram syntax', () => {
  const en = EXAMPLE_TEXTS.en;
  const keysOf = (words) => ({ cite: Object.keys(words.cite), mermaid: Object.keys(words.mermaid), tova: Object.keys(words.tova) });
  // Headings and the introduction are prose around the diagrams, not inside them.
  const prose = new Set(['title', 'intro', 'flow', 'seq', 'cls', 'state', 'gantt', 'pie', 'er']);
  for (const lang of LANGS) {
    const words = EXAMPLE_TEXTS[lang];
    assert.deepEqual(keysOf(words), keysOf(en), lang);
    for (const [name, label] of Object.entries(words.mermaid)) {
      assert.equal(typeof label, 'string');
      assert.ok(label.trim() !== '' && label === label.trim(), `${lang} ${name}`);
      // A quote ends a quoted label; a bar ends an edge label; a colon, semicolon or hash
      // cuts a message, a transition, a task or a slice short.
      if (!prose.has(name)) assert.doesNotMatch(label, /["|:;#\n]/, `${lang} ${name}: ${label}`);
    }
  }
});
