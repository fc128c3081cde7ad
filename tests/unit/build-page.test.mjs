// The real page build: deterministic, self-contained, and every inline piece admitted by hash.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import vm from 'node:vm';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { buildPage, writePage } from '../../tools/build-html/build.mjs';
import { LAZY_MEMBERS, libraryFiles } from '../../src/app/libs/libraries.js';
import { sha256Source } from '../../tools/build-html/csp.mjs';
import { PAGE_SCRIPTS } from '../../src/app/shell/page-scripts.js';
import { LANGUAGES, PAGE_LANGS, stringsFile } from '../../src/app/shell/i18n.js';
import { exampleWordsFile } from '../../src/app/examples/templates/sample.js';
import { EXAMPLE_TEXTS } from '../../src/app/examples/templates/index.js';

const readTable = (code) => JSON.parse(readFileSync(new URL(`../../src/app/i18n/${code}.json`, import.meta.url), 'utf8'));

let built;
const build = async () => (built ??= await buildPage({ warn: () => {} }));

test('the page build is deterministic and every inline script and style is hashed', async () => {
  const first = await build();
  const second = await buildPage({ warn: () => {} });
  assert.ok(first.html === second.html, 'two builds of the same sources differ');
  assert.deepEqual(first.files, second.files, 'two builds of the libraries differ');

  const { html, csp } = first;
  const scripts = [...html.matchAll(/<script(?: id="([\w-]+)")?>([\s\S]*?)<\/script>/g)];
  assert.deepEqual(scripts.map((m) => m[1] ?? 'head'), ['head', 'tova-early-preview', 'tova-i18n', 'tova-help']);
  const styles = [...html.matchAll(/<style>([\s\S]*?)<\/style>/g)];
  assert.equal(styles.length, 1);
  // The host fills the empty data element with the window's document; the early preview reads it.
  const slot = html.indexOf('<script type="application/json" id="tova-first-document"></script>');
  assert.ok(slot > html.indexOf('<body>') && slot < scripts[1].index, 'the document slot comes before the early preview');

  const directive = (name) => csp.split('; ').find((d) => d.startsWith(`${name} `)).split(' ').slice(1);
  assert.deepEqual(directive('script-src').slice(1).sort(), scripts.map((m) => sha256Source(m[2])).sort());
  assert.deepEqual(directive('style-src').slice(1), [sha256Source(styles[0][1])]);

  const metaAt = html.indexOf('<meta http-equiv="Content-Security-Policy"');
  assert.ok(metaAt > 0 && metaAt < scripts[0].index && metaAt < styles[0].index, 'the policy precedes every inline piece');
  assert.ok(scripts[0].index < styles[0].index && styles[0].index < html.indexOf('<body>'), 'head script, then style, in the head');
  const markup = html.replace(/<(script|style)\b[^>]*>[\s\S]*?<\/\1>/g, '');
  // By address, only the preloads of its own two larger scripts, from the head on.
  const preloads = [...markup.matchAll(/<link rel="preload" as="script" href="([^"]+)">/g)];
  assert.deepEqual(preloads.map((m) => m[1]), [...PAGE_SCRIPTS]);
  assert.ok(preloads.every((m) => m.index < markup.indexOf('<body>')), 'the preloads are in the head');
  const rest = markup.replace(/<link rel="preload" as="script" href="[^"]+">/g, '');
  assert.ok(!/<(?:script|img|link|iframe)\b[^>]*\s(?:src|href)=/i.test(rest), 'the page loads nothing else by address');
  for (const path of PAGE_SCRIPTS) assert.ok(first.files.some((f) => f.path === path), `${path} is built beside the page`);

  const sandbox = { window: {} };
  vm.runInNewContext(scripts[2][2] + scripts[3][2], sandbox);
  assert.equal(typeof sandbox.window.__TOVA_I18N__, 'object');
  assert.equal(typeof sandbox.window.__TOVA_LABELS__, 'object');
  assert.equal(typeof sandbox.window.__TOVA_HELP__, 'object');
});

test('every library the page loads at first use is built beside it and registers what the page expects', async () => {
  const { html, files: built } = await build();
  // The help documents, string tables and example words beside them are scripts too, but no libraries.
  const files = built.filter((f) => !/^lazy\/(?:help|strings|examples)-/.test(f.path) && !PAGE_SCRIPTS.includes(f.path));
  const expected = Object.keys(LAZY_MEMBERS).flatMap(libraryFiles).sort();
  assert.deepEqual(files.map((f) => f.path).sort(), expected);
  for (const { path, text } of files.filter((f) => f.path.endsWith('.js'))) {
    const name = path.slice('lazy/'.length, -'.js'.length);
    assert.ok(!html.includes(text.slice(0, 2000)), `${name} is not also inlined in the page`);
    // Registration only: running a whole library needs a browser.
    const registers = new RegExp(`(?:\\.${name}|\\["${name}"\\])\\s*=\\s*Object\\.freeze\\(\\{`);
    assert.ok(registers.test(text.slice(-4000)), `${name} registers itself at its end`);
  }
  for (const { path, text } of files.filter((f) => f.path.endsWith('.css'))) {
    assert.ok(!/url\((?!["']?data:)/.test(text), `${path} reaches nothing outside itself`);
  }
});

test('writing the page puts the libraries beside it and removes those of an earlier build', async (t) => {
  const dir = mkdtempSync(join(tmpdir(), 'tova-build-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  mkdirSync(join(dir, 'lazy'));
  writeFileSync(join(dir, 'lazy', 'gone.js'), 'old');
  writePage(join(dir, 'index.html'), { html: '<p>page</p>', files: [{ path: 'lazy/a.js', text: 'A' }, { path: 'lazy/a.css', text: 'B' }] });
  assert.equal(readFileSync(join(dir, 'index.html'), 'utf8'), '<p>page</p>');
  assert.deepEqual(readdirSync(join(dir, 'lazy')).sort(), ['a.css', 'a.js']);
  assert.equal(readFileSync(join(dir, 'lazy', 'a.js'), 'utf8'), 'A');
  assert.ok(!existsSync(join(dir, 'lazy', 'gone.js')));
});

test('the page carries the Chinese and English texts; every other language has its strings and examples in scripts beside it', async () => {
  const { html, files } = await build();
  const others = LANGUAGES.filter((code) => !PAGE_LANGS.includes(code));
  const paths = new Set(files.map((f) => f.path));
  for (const code of others) {
    assert.ok(paths.has(stringsFile(code)) && paths.has(exampleWordsFile(code)), code);
  }
  for (const code of PAGE_LANGS) assert.ok(!paths.has(stringsFile(code)) && !paths.has(exampleWordsFile(code)), code);

  // The head script may run a table's script before the page's own tables: both orders give every table.
  const inline = [...html.matchAll(/<script id="tova-i18n">([\s\S]*?)<\/script>/g)][0][1];
  const fr = files.find((f) => f.path === stringsFile('fr')).text;
  for (const order of [[inline, fr], [fr, inline]]) {
    const sandbox = { window: {} };
    vm.runInNewContext(order.join('\n'), sandbox);
    const tables = sandbox.window.__TOVA_I18N__;
    assert.deepEqual(Object.keys(tables).sort(), ['en', 'fr', 'zh']);
    assert.deepEqual(JSON.parse(JSON.stringify(tables.fr)), JSON.parse(readFileSync(new URL('../../src/app/i18n/fr.json', import.meta.url), 'utf8')));
    // Every language's name of the default AI preset, whichever tables are loaded.
    assert.equal(sandbox.window.__TOVA_PRESET_NAMES__.length, new Set(LANGUAGES.map((c) => readTable(c).aiPresetDefault)).size);
  }

  const sandbox = { window: {} };
  vm.runInNewContext(files.find((f) => f.path === exampleWordsFile('ja')).text, sandbox);
  assert.deepEqual(JSON.parse(JSON.stringify(sandbox.window.TovaExamples.ja)), EXAMPLE_TEXTS.ja);
  assert.ok(!html.includes(JSON.stringify(EXAMPLE_TEXTS.ja.cite.title).slice(1, -1)), 'Japanese examples are not in the page');
});
