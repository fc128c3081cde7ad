// The preview's defences in the application's own engine, whose serialiser leaves "<"
// and ">" unescaped inside attribute values: markup smuggled through attribute text,
// placeholder tokens, styles and fixed content that try to take over the window, and
// offsets after blocks the sanitiser removes. One launch serves every case.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { useSharedApp, waitFor } from './harness.mjs';
import { typeAtEnd } from '../../helpers/editor.mjs';
import {
  ATTACK_CASES, OFFSETS_TEXT, TAKEOVER_TEXT, checkAttack, checkOffsets, checkTakeover, inspectRender,
} from '../../helpers/render-safety.mjs';

const shared = useSharedApp((sandbox) => {
  const file = join(sandbox.dir, 'attacks.md');
  writeFileSync(file, ATTACK_CASES.map((c) => c.text).join('\n'));
  return { args: [file] };
});
const page = () => shared.main;

test('an opened document full of attribute tricks shows no live markup', async () => {
  await waitFor(() => page().evaluate(() => document.querySelectorAll('#preview p[title]').length >= 2), { what: 'the opened document in the preview' });
  const handlers = await page().evaluate(() => [...document.querySelectorAll('#preview *')]
    .filter((el) => [...el.attributes].some((a) => /^on/i.test(a.name))).length);
  assert.equal(handlers, 0);
});

test('attribute text never comes back as markup in the host engine, and formulas there stay their source', async () => {
  for (const c of ATTACK_CASES) checkAttack(assert, c, await inspectRender(page(), c.text));
});

test('a payload typed into the editor renders as text', async () => {
  await page().evaluate(() => { window.tova.editor.value = 'typed: '; });
  await typeAtEnd(page(), '<b title="<table><img src=x onerror=window.__pwned=9></table>">bold</b> $z$');
  await waitFor(() => page().evaluate(() => document.querySelector('#preview b[title]') !== null && document.querySelector('#preview .katex') !== null),
    { what: 'the typed text rendered' });
  const r = await page().evaluate(() => ({
    title: document.querySelector('#preview b').getAttribute('title'),
    imgs: document.querySelectorAll('#preview img').length,
  }));
  assert.deepEqual(r, { title: '<table><img src=x onerror=window.__pwned=9></table>', imgs: 0 });
});

test('a document\'s styles and fixed content stay inside the preview in the host engine', async () => {
  checkTakeover(assert, await inspectRender(page(), TAKEOVER_TEXT));
});

test('blocks the sanitiser removes leave every other block its own offsets in the host engine', async () => {
  checkOffsets(assert, await inspectRender(page(), OFFSETS_TEXT), OFFSETS_TEXT);
});
