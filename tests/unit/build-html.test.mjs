// The page build's pure helpers: policy, hashing, inline safety, assembly, fonts, tables.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { buildCsp, sha256Source } from '../../tools/build-html/csp.mjs';
import { assemblePage, assertInlineSafe, jsonForScript, MARKERS } from '../../tools/build-html/html.mjs';
import { inlineWoff2Fonts, assertNoExternalUrls } from '../../tools/build-html/css.mjs';
import { readStringTables, readHelpTexts, validateStringTable } from '../../tools/build-html/tables.mjs';
import { cmMemberProblems, textLibsEntrySource, vendorEntrySource, LIBRARIES, CM_MEMBERS } from '../../tools/build-html/vendor.mjs';

const directives = (csp) => Object.fromEntries(csp.split('; ').map((d) => {
  const [name, ...values] = d.split(' ');
  return [name, values];
}));

test('the policy without hashes is exactly the fixed table', () => {
  assert.equal(buildCsp(),
    "default-src 'self'; script-src 'self'; worker-src 'self' blob:; style-src 'self'; " +
    "style-src-attr 'unsafe-inline'; style-src-elem 'self' 'unsafe-inline'; img-src 'self' data: blob:; " +
    "font-src 'self' data:; connect-src 'self' ipc:; media-src 'self' data:; object-src 'none'; " +
    "base-uri 'self'; form-action 'none'");
});

test('hashes go to script-src and style-src only, never beside unsafe-inline', () => {
  const d = directives(buildCsp({ scriptHashes: ["'sha256-a'", "'sha256-b'", "'sha256-a'"], styleHashes: ["'sha256-c'"] }));
  assert.deepEqual(d['script-src'], ["'self'", "'sha256-a'", "'sha256-b'"]);
  assert.deepEqual(d['style-src'], ["'self'", "'sha256-c'"]);
  assert.deepEqual(d['style-src-elem'], ["'self'", "'unsafe-inline'"]);
  for (const [name, values] of Object.entries(d)) {
    if (values.includes("'unsafe-inline'")) assert.ok(!values.some((v) => v.startsWith("'sha256-")), name);
    assert.ok(!values.includes("'unsafe-eval'"), name);
  }
});

test('a hash is the base64 SHA-256 of the UTF-8 text', () => {
  assert.equal(sha256Source(''), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  const text = 'window.x="编辑器"';
  assert.equal(sha256Source(text), `'sha256-${createHash('sha256').update(Buffer.from(text, 'utf8')).digest('base64')}'`);
});

test('inline text that would end or confuse its element is refused', () => {
  const cases = [
    ['script', 'a="</script>"', true],
    ['script', 'a="</SCRIPT "', true],
    ['script', 'a="<!--<script>"', true],
    ['script', 'a="<script/x"', true],
    ['script', 'a=/<script(?=\\s)/', false],
    ['script', 'a="<\\/script>"; b="<!-- -->"', false],
    ['style', 'a{content:"</style>"}', true],
    ['style', 'a{content:"</script>"}', false],
  ];
  for (const [kind, text, bad] of cases) {
    if (bad) assert.throws(() => assertInlineSafe(kind, 'x', text), /inline/, text);
    else assert.doesNotThrow(() => assertInlineSafe(kind, 'x', text), text);
  }
});

test('data for a script is ASCII and cannot close the element', () => {
  const out = jsonForScript({ k: '</script><b>&\u2028中' });
  assert.match(out, /^[\x20-\x7e]*$/);
  assert.ok(!out.includes('<') && !out.includes('>'));
  assert.deepEqual(JSON.parse(out), { k: '</script><b>&\u2028中' });
});

const TEMPLATE = `<!doctype html><html><head><meta charset="utf-8">${MARKERS.csp}${MARKERS.firstPaint}${MARKERS.style}</head>` +
  `<body><p>x</p>${MARKERS.scripts}</body></html>`;

test('assembly inlines every piece in order and hashes exactly what it inlined', () => {
  const scripts = [{ id: 'v', text: 'var a="$&$1";' }, { id: 'p', text: 'go()' }];
  const { html, csp } = assemblePage({ template: TEMPLATE, firstPaint: 'fp()', styles: ['a{b:c}'], scripts });
  const order = ['http-equiv="Content-Security-Policy"', '<script>fp()</script>', '<style>a{b:c}</style>', '<p>x</p>',
    '<script id="v">var a="$&$1";</script>', '<script id="p">go()</script>'].map((s) => html.indexOf(s));
  assert.ok(order.every((i, n) => i >= 0 && (n === 0 || i > order[n - 1])), `order ${order}`);
  const d = directives(csp);
  for (const text of ['fp()', 'var a="$&$1";', 'go()']) assert.ok(d['script-src'].includes(sha256Source(text)), text);
  assert.ok(d['style-src'].includes(sha256Source('a{b:c}')));
  assert.ok(html.includes(`content="${csp}"`));
});

test('assembly fails on a missing or repeated marker and on unsafe pieces', () => {
  const base = { firstPaint: '', styles: [], scripts: [] };
  assert.throws(() => assemblePage({ ...base, template: TEMPLATE.replace(MARKERS.style, '') }), /style.*missing/);
  assert.throws(() => assemblePage({ ...base, template: TEMPLATE + MARKERS.scripts }), /twice/);
  assert.throws(() => assemblePage({ ...base, template: TEMPLATE, scripts: [{ id: 'v', text: '"</script>"' }] }), /v: inline script/);
});

test('font faces keep only their woff2 source, inlined; other addresses are refused', () => {
  const css = '@font-face{font-family:A;src:url(fonts/A.woff2) format("woff2"),url(fonts/A.woff) format("woff")}' +
    '.k{font-family:A}@font-face{font-family:B;src:url("fonts/B.woff2") format("woff2")}';
  const read = [];
  const out = inlineWoff2Fonts(css, (rel) => { read.push(rel); return Buffer.from(rel); });
  assert.deepEqual(read, ['fonts/A.woff2', 'fonts/B.woff2']);
  assert.ok(out.includes(`src:url(data:font/woff2;base64,${Buffer.from('fonts/A.woff2').toString('base64')}) format("woff2")}`));
  assert.ok(!out.includes('.woff)') && out.includes('.k{font-family:A}'));
  assert.throws(() => inlineWoff2Fonts('@font-face{src:url(a.ttf)}', () => Buffer.alloc(0)), /without a woff2/);
  assert.throws(() => assertNoExternalUrls('a{background:url(x.png)}'), /url\(x.png\)/);
  assert.doesNotThrow(() => assertNoExternalUrls('a{background:url("data:image/png;base64,AA")}'));
});

test('string tables must be flat objects of strings', () => {
  assert.deepEqual(validateStringTable('zh.json', { a: 'x' }), { a: 'x' });
  for (const bad of [[], 'x', null, { a: 1 }, { a: { b: 'c' } }]) {
    assert.throws(() => validateStringTable('zh.json', bad), /zh\.json/);
  }
});

test('missing tables give empty tables with warnings; present ones are read by code', (t) => {
  const dir = mkdtempSync(join(tmpdir(), 'tova-i18n-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  const warnings = [];
  assert.deepEqual(readStringTables(join(dir, 'none'), (w) => warnings.push(w)), { tables: {}, labels: {} });
  assert.equal(warnings.length, 3);

  mkdirSync(join(dir, 'i18n'));
  writeFileSync(join(dir, 'i18n/zh.json'), '{"new":"新建"}');
  writeFileSync(join(dir, 'i18n/fr.json'), '{"new":"Nouveau"}');
  writeFileSync(join(dir, 'i18n/labels.json'), '{"zoom":{"en":{"in":"Zoom in"}}}');
  warnings.length = 0;
  const { tables, labels } = readStringTables(join(dir, 'i18n'), (w) => warnings.push(w));
  assert.deepEqual(Object.keys(tables), ['fr', 'zh']);
  assert.equal(tables.zh.new, '新建');
  assert.equal(labels.zoom.en.in, 'Zoom in');
  assert.deepEqual(warnings.length, 1, 'only en.json is missing');
  assert.match(warnings[0], /en\.json/);

  writeFileSync(join(dir, 'i18n/en.json'), '{"new": ');
  assert.throws(() => readStringTables(join(dir, 'i18n'), () => {}), /en\.json/);

  mkdirSync(join(dir, 'help'));
  writeFileSync(join(dir, 'help/zh.md'), '# 帮助');
  assert.deepEqual(readHelpTexts(join(dir, 'help')), { zh: '# 帮助' });
  assert.deepEqual(readHelpTexts(join(dir, 'nothing')), {});
});

test('the editor namespace lists only members its modules export, each once, and holds every member the editor reads', () => {
  assert.deepEqual(cmMemberProblems({ a: ['X', 'Y'], b: ['X'] }, { a: { X: 1 }, b: { X: 1 } }), [
    'Y is not exported by a', 'X is listed for a and b',
  ]);
  const entry = textLibsEntrySource();
  for (const [, , mod] of LIBRARIES) assert.ok(entry.includes(JSON.stringify(mod)), mod);
  assert.ok(vendorEntrySource().includes('...window.TovaTextLibs'), 'the vendor namespace carries the text libraries');
  // Every member the editor's modules take from the namespace (cm.X, or const { X, Y } = cm).
  const listed = new Set(Object.values(CM_MEMBERS).flat());
  const dir = new URL('../../src/app/editor/', import.meta.url);
  for (const file of readdirSync(dir).filter((f) => f.endsWith('.js'))) {
    const source = readFileSync(new URL(file, dir), 'utf8');
    const used = [...source.matchAll(/\bcm\.([A-Za-z_]\w*)/g)].map((m) => m[1]);
    for (const m of source.matchAll(/const \{([^}]*)\} = cm;/g)) used.push(...m[1].split(',').map((n) => n.trim()).filter(Boolean));
    for (const name of used) assert.ok(listed.has(name), `${file} uses cm.${name}, which the vendor bundle leaves out`);
  }
});
