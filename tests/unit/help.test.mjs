// The help documents: every language's document has the structure of the English one,
// the build turns them into scripts the page loads when the help opens, and the page
// picks the language's document or the English one and fills in its placeholders.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import vm from 'node:vm';
import { marked } from 'marked';
import { DEFAULT_VERSION, fillHelp, helpFile, helpLanguage, HELP_URLS } from '../../src/app/help/help.js';
import { helpFilePath, helpFiles, helpScript, readHelpTexts } from '../../tools/build-html/tables.mjs';

const DOCS = new URL('../../src/app/help/docs/', import.meta.url);
const SHORTCUTS = [
  '⌘/Ctrl + N', '⌘/Ctrl + O', '⌘/Ctrl + S', '⌘/Ctrl + Shift + S', '⌘/Ctrl + W', '⌘/Ctrl + Shift + W',
  '⌘/Ctrl + F', '⌘/Ctrl + H', '⌘/Ctrl + B', '⌘/Ctrl + I', '⌘/Ctrl + E', '⌘/Ctrl + K', 'Tab',
  'Alt/Option + Drag', 'Alt/Option + Shift + ←↑↓→', 'Esc', '⌘/Ctrl + J',
];

/** The outline of a document: its second-level sections and the tables' first columns. */
function outline(text) {
  const tokens = marked.lexer(text);
  return {
    first: tokens[0],
    sections: tokens.filter((t) => t.type === 'heading').map((t) => t.depth),
    tables: tokens.filter((t) => t.type === 'table').map((t) => t.rows.length),
    shortcuts: tokens.find((t) => t.type === 'table')?.rows.map((r) => r[0].text),
  };
}

const docs = readdirSync(DOCS).filter((f) => f.endsWith('.md')).sort();

test('every help document has the English outline: product line, sections, the 17 shortcuts, placeholders', () => {
  assert.ok(docs.includes('en.md') && docs.includes('zh.md'));
  const en = outline(readFileSync(new URL('en.md', DOCS), 'utf8'));
  assert.equal(en.sections.length, 10);
  for (const file of docs) {
    const text = readFileSync(new URL(file, DOCS), 'utf8');
    const got = outline(text);
    assert.equal(got.first.type, 'paragraph', `${file}: the first line is the product line`);
    assert.match(got.first.text, /Tova/, `${file}: product line`);
    assert.deepEqual(got.sections, en.sections, `${file}: sections`);
    assert.deepEqual(got.tables, en.tables, `${file}: tables and their rows`);
    assert.deepEqual(got.shortcuts, SHORTCUTS, `${file}: shortcut keys`);
    for (const ph of ['{ver}', '{sourceLink}', '{downloadLink}']) {
      assert.equal(text.split(ph).length - 1, 1, `${file}: ${ph} once`);
    }
  }
});

test('the language\'s own document, else English', () => {
  const cases = [
    [['en', 'zh', 'fr'], 'fr', 'fr'],
    [['en', 'zh'], 'fr', 'en'],
    [['en', 'zh'], 'zh', 'zh'],
    [['zh'], 'fr', null],
    [[], 'en', null],
  ];
  for (const [available, lang, want] of cases) assert.equal(helpLanguage(available, lang), want, `${available} ${lang}`);
});

test('placeholders: the version (or the default), and the two links labelled in the language', () => {
  const text = 'v{ver} — {sourceLink} · {downloadLink}';
  const links = { source: 'Quellcode', download: 'Herunterladen' };
  assert.equal(fillHelp(text, { version: '3.0.1', links }),
    `v3.0.1 — [Quellcode](${HELP_URLS.source}) · [Herunterladen](${HELP_URLS.download})`);
  assert.match(fillHelp(text, { version: '', links }), new RegExp(`^v${DEFAULT_VERSION.replace(/\./g, '\\.')} `));
  assert.match(fillHelp(text, { version: undefined, links: {} }), /^v2\.2\.1 — \[Source code\]/);
  // A version is text: markup in it never becomes markup of the dialog.
  const html = marked.parse(fillHelp('Tova {ver}', { version: '<img src=x onerror=alert(1)>' }));
  assert.doesNotMatch(html, /<img/);
  // A label with brackets stays the link's text.
  assert.match(marked.parse(fillHelp('{sourceLink}', { links: { source: 'a]b' } })), /<a href="[^"]+">a]b<\/a>/);
});

test('the build: one script per language beside the page, the page holding only the list', () => {
  const dir = mkdtempSync(join(tmpdir(), 'tova-help-'));
  try {
    mkdirSync(join(dir, 'docs'));
    writeFileSync(join(dir, 'docs', 'en.md'), 'Tova </script> "x"\n\u2028');
    writeFileSync(join(dir, 'docs', 'zh.md'), '# 帮助');
    const help = readHelpTexts(join(dir, 'docs'));
    const files = helpFiles(help);
    assert.deepEqual(files.map((f) => f.path), ['lazy/help-en.js', 'lazy/help-zh.js']);
    // The page loads a document from where the build writes it.
    assert.equal(helpFile('en'), helpFilePath('en'));
    const sandbox = { window: {} };
    vm.createContext(sandbox);
    for (const f of files) vm.runInContext(f.text, sandbox);
    assert.deepEqual({ ...sandbox.window.TovaHelp }, help);
    assert.doesNotMatch(files[0].text, /<\/script/i);
    vm.runInContext(helpScript(help), sandbox);
    assert.equal(JSON.stringify(sandbox.window.__TOVA_HELP__), '{"languages":["en","zh"]}');

    // A file name that is not a language code is a build error naming the file.
    writeFileSync(join(dir, 'docs', 'Read Me.md'), 'x');
    assert.throws(() => readHelpTexts(join(dir, 'docs')), /Read Me\.md: a help document is named by its language code/);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
