// The help documents: one per interface language, each with the English document's
// structure, so the help dialog shows every language the same sections, the same
// shortcut table and the same syntax examples.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { marked } from 'marked';

const DOCS = resolve(dirname(fileURLToPath(import.meta.url)), '../../src/app/help/docs');
const LANGS = ['zh', 'en', 'fr', 'de', 'ru', 'it', 'ja', 'ko', 'es', 'pt', 'ar', 'hi', 'pa', 'vi', 'id', 'ur', 'mn'];
const read = (lang) => readFileSync(join(DOCS, `${lang}.md`), 'utf8');
// The English document comes with the help dialog; until it is there, there is nothing to compare with.
const noEnglish = !existsSync(join(DOCS, 'en.md')) && 'the English help document is not in this tree';

/** Inline markup under a token, flattened: code spans keep their text, the rest their kind. */
function inline(tokens = [], out = []) {
  for (const tok of tokens) {
    if (tok.type === 'codespan') out.push(tok);
    else if (['strong', 'em', 'link', 'image'].includes(tok.type)) out.push(tok.type);
    inline(tok.tokens, out);
  }
  return out;
}

// Syntax that a translation must copy as it is: mathematics, citations, escapes.
const VERBATIM = /[$\\@]/;

/**
 * The document as its sections: each with its block kinds, list and table sizes, inline
 * markup, the code spans that hold syntax, and the placeholders the dialog fills in.
 */
function sections(text) {
  const out = [{ heading: null, blocks: [], marks: [], syntax: [], placeholders: [], firstColumn: [] }];
  for (const tok of marked.lexer(text)) {
    if (tok.type === 'space') continue;
    if (tok.type === 'heading') {
      out.push({ heading: `h${tok.depth}`, blocks: [], marks: [], syntax: [], placeholders: [], firstColumn: [] });
      continue;
    }
    const sec = out[out.length - 1];
    const marks = [];
    if (tok.type === 'list') {
      sec.blocks.push(`list:${tok.ordered}:${tok.items.length}`);
      for (const item of tok.items) inline(item.tokens, marks);
    } else if (tok.type === 'table') {
      sec.blocks.push(`table:${tok.header.length}x${tok.rows.length}`);
      for (const row of [tok.header, ...tok.rows]) for (const cell of row) inline(cell.tokens, marks);
      if (tok.rows.every((row) => !/[`*]/.test(row[0].text))) sec.firstColumn.push(tok.rows.map((row) => row[0].text));
    } else {
      sec.blocks.push(tok.type);
      inline(tok.tokens, marks);
    }
    sec.marks.push(...marks.map((m) => (typeof m === 'string' ? m : 'code')));
    sec.syntax.push(...marks.filter((m) => typeof m !== 'string' && VERBATIM.test(m.text)).map((m) => m.text));
    sec.placeholders.push(...(tok.raw.match(/\{[a-zA-Z]+\}/g) || []));
  }
  // Word order differs between languages: what counts is which marks a section holds.
  for (const sec of out) {
    sec.marks.sort();
    sec.syntax.sort();
  }
  return out;
}

/** Formulas outside code: a dollar sign touching text on its inner side. */
const formulas = (text) => text.replace(/`+[^`]*`+/g, '').match(/\$[^\s$](?:[^$]*[^\s$])?\$/g) || [];

test('a help document for every interface language', { skip: noEnglish }, () => {
  const present = readdirSync(DOCS).filter((f) => f.endsWith('.md')).map((f) => f.replace(/\.md$/, '')).sort();
  assert.deepEqual(present, [...LANGS].sort());
  for (const lang of LANGS) {
    const text = read(lang);
    assert.ok(text.startsWith('**Tova** · ') && text.includes('/ˈtoʊ.və/'), `${lang}: the name and its pronunciation first`);
    if (lang !== 'en') assert.notEqual(text, read('en'));
  }
});

test('every help document has the English one\'s sections, tables, lists, syntax and placeholders', { skip: noEnglish }, () => {
  const want = sections(read('en'));
  assert.equal(want.length, 11, 'the name line and ten sections');
  assert.deepEqual(want[3].firstColumn[0].length, 17, 'the shortcut table');
  for (const lang of LANGS) {
    const got = sections(read(lang));
    assert.equal(got.length, want.length, `${lang}: sections`);
    got.forEach((sec, i) => {
      for (const part of ['heading', 'blocks', 'marks', 'syntax', 'placeholders', 'firstColumn']) {
        assert.deepEqual(sec[part], want[i][part], `${lang}, section ${i}: ${part}`);
      }
    });
    assert.deepEqual(formulas(read(lang)), formulas(read('en')), `${lang}: formulas`);
  }
});
