// Large texts reach the page by a one-time token served from the page scheme instead of one
// JSON string through the bridge: the opened text is exact, the token serves one fetch only,
// and the scheme answers nothing else under that folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { useSharedApp, waitFor, invoke } from './harness.mjs';
import { generateLargeDoc } from '../../helpers/large-doc-gen.mjs';
import { waitRendersQuiet } from '../../helpers/page.mjs';

// ASCII from the generator, then characters whose bytes are wrong if the text is decoded
// with anything but UTF-8.
const BIG = `${generateLargeDoc(1_200_000)}\n\n终章 — ünïcödé ✓ 𝛼\n`;
const sha256 = (text) => createHash('sha256').update(text, 'utf8').digest('hex');

let bigFile;

const shared = useSharedApp((sandbox) => {
  const docs = join(sandbox.dir, 'docs');
  mkdirSync(docs);
  bigFile = join(docs, 'big.md');
  writeFileSync(bigFile, BIG);
  return { args: [bigFile] };
});

/** Length and SHA-256 of a text in the page (the editor's by default). */
const DIGEST = async (value) => {
  const hash = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(value));
  return { length: value.length, hash: [...new Uint8Array(hash)].map((b) => b.toString(16).padStart(2, '0')).join('') };
};

function digestIn(page) {
  return page.evaluate(`(${DIGEST})(window.tova.editor.value)`);
}

/** A GET of `url` from the page: status, content type and the digest of the text, or the network error. */
function getFromPage(page, url) {
  return page.evaluate(`new Promise((resolve) => {
    const xhr = new XMLHttpRequest();
    xhr.open('GET', ${JSON.stringify(url)});
    xhr.onload = async () => resolve({ status: xhr.status, type: xhr.getResponseHeader('content-type'), ...(await (${DIGEST})(xhr.responseText)) });
    xhr.onerror = () => resolve({ failed: true, status: xhr.status });
    xhr.send();
  })`);
}

test('a large file given on the command line opens with its exact text', async () => {
  const main = shared.main;
  await waitFor(() => main.evaluate((n) => window.tova.editor.value.length === n, BIG.length), {
    timeout: 30000, what: 'the large file in the editor',
  });
  assert.deepEqual(await digestIn(main), { length: BIG.length, hash: sha256(BIG) });
  assert.equal(await main.evaluate(() => window.tova.tabs.activeTab().dirty), false);
  // The renders of the opened document are over before the next case asks anything.
  await waitRendersQuiet(main, 1000);
});

test('a large text is handed out by an unguessable token, once, as UTF-8 plain text', async () => {
  const main = shared.main;
  const first = await invoke(main, 'read_file_text', { path: bigFile });
  assert.equal(first.ok, true, first.error);
  assert.equal(first.value.text, undefined, 'a large text does not travel through the channel');
  assert.match(first.value.token, /^[0-9a-f]{64}$/);
  assert.equal(first.value.bytes, Buffer.byteLength(BIG));
  const url = `tova://app/text/${first.value.token}`;
  const got = await getFromPage(main, url);
  assert.equal(got.status, 200);
  assert.match(got.type, /^text\/plain; ?charset=utf-8$/i);
  assert.deepEqual({ length: got.length, hash: got.hash }, { length: BIG.length, hash: sha256(BIG) });

  const second = await invoke(main, 'read_file_text', { path: bigFile });
  assert.notEqual(second.value.token, first.value.token);

  // Used, unknown, or not exactly the issued form: nothing is served, and a wrong request
  // does not spend the other token.
  const other = second.value.token;
  for (const wrong of [
    url,
    `tova://app/text/${'0'.repeat(64)}`,
    `tova://app/text/${other.toUpperCase()}`,
    `tova://app/text/${other}?again`,
    `tova://app/text/${other}/`,
    `tova://app/text/x/../${other}x`,
    'tova://app/text/',
    `tova://other/text/${other}`,
  ]) {
    const refused = await getFromPage(main, wrong);
    assert.ok(refused.failed || refused.status === 404, `${wrong}: ${JSON.stringify({ ...refused, text: undefined })}`);
  }
  const still = await getFromPage(main, `tova://app/text/${other}`);
  assert.equal(still.status, 200);
  assert.equal(still.hash, sha256(BIG));

  // Small texts come inline; restricted and missing files fail as read_file_at does.
  const small = join(shared.sandbox.dir, 'docs', 'small.md');
  writeFileSync(small, '# Small\n');
  assert.deepEqual(await invoke(main, 'read_file_text', { path: small }), { ok: true, value: { text: '# Small\n' } });
  const ssh = join(shared.sandbox.home, '.ssh');
  mkdirSync(ssh, { recursive: true });
  const key = join(ssh, 'id_big');
  writeFileSync(key, 'k'.repeat(400_000));
  for (const path of [key, join(shared.sandbox.dir, 'docs', 'missing.md')]) {
    const refused = await invoke(main, 'read_file_text', { path });
    assert.equal(refused.ok, false);
    assert.deepEqual(refused, await invoke(main, 'read_file_at', { path }));
  }
  assert.equal((await invoke(main, 'read_file_text', { path: key })).error, `拒绝访问受限路径: ${key}`);
});

test('opening a large GBK file by path decodes it as read_file_at does, without falling back', async () => {
  const main = shared.main;
  const gbk = join(shared.sandbox.dir, 'docs', 'gbk-big.md');
  const line = Buffer.from([0xd6, 0xd0, 0xce, 0xc4, 0x0a]); // "中文\n" in GBK
  writeFileSync(gbk, Buffer.concat(Array.from({ length: 80_000 }, () => line)));
  const expected = '中文\n'.repeat(80_000);
  const warned = await main.evaluate(async (p) => {
    const seen = [];
    const warn = console.warn;
    console.warn = (...args) => { seen.push(args.map(String).join(' ')); warn.apply(console, args); };
    try {
      await window.tova.tabs.openPath(p);
    } finally {
      console.warn = warn;
    }
    return seen.filter((s) => s.includes('read_file_text'));
  }, gbk);
  assert.deepEqual(warned, []);
  assert.equal(await main.evaluate(() => window.tova.tabs.activeTab().path), gbk);
  assert.deepEqual(await digestIn(main), { length: expected.length, hash: sha256(expected) });
});
