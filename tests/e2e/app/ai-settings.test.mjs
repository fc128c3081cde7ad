// AI settings in the real application: keys go to the Secret Service (the keyring that
// scripts/test.sh starts on a private session bus) and nowhere else, an old key in web
// storage moves there, the connection test reaches a loopback service through the host,
// and without a secret service the user is told and nothing is stored.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { useXvfb, makeSandbox, launchApp, waitBooted, waitFor, invoke } from './harness.mjs';
import { startSseServer, openAiChunk, sseHead } from './sse-server.mjs';

const xvfb = useXvfb();

// The entries the application writes: QtKeychain's libsecret schema, service "Tova".
const lookup = (name) => {
  try {
    return execFileSync('secret-tool', ['lookup', 'server', 'Tova', 'user', name], { encoding: 'utf8' });
  } catch {
    return null;
  }
};

before(() => {
  try {
    execFileSync('bash', ['-c', 'echo -n probe | secret-tool store --label=tova-probe tova-probe 1 && secret-tool clear tova-probe 1']);
  } catch (err) {
    throw new Error(`these tests need an unlocked Secret Service: run them with scripts/test.sh --with-keyring (${err.message})`);
  }
});

/** Every file under dir whose bytes contain text (web storage, session backups, caches). */
function filesContaining(dir, text) {
  const hits = [];
  const walk = (d) => {
    for (const e of readdirSync(d, { withFileTypes: true })) {
      const p = join(d, e.name);
      if (e.isDirectory()) walk(p);
      else if (e.isFile() && statSync(p).size < 64 << 20 && readFileSync(p).includes(text)) hits.push(p);
    }
  };
  walk(dir);
  return hits;
}

const s = (page) => page.evaluate(() => window.__TOVA_I18N__.zh);
const maskOpen = (page) => page.evaluate(() => !document.getElementById('ai-settings-mask').hidden);
const msg = (page) => page.evaluate(() => {
  const el = document.getElementById('ai-settings-msg');
  return el.hidden ? '' : el.textContent;
});
const stored = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);

async function click(page, selector) {
  const box = await page.evaluate((sel) => {
    const r = document.querySelector(sel).getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  }, selector);
  await page.mouse.click(box.x, box.y);
}

async function type(page, field, text) {
  await click(page, `#ai-set-${field}`);
  await page.keyboard.press('Control+A');
  await page.keyboard.press('Delete');
  if (text) await page.keyboard.type(text);
}

async function openByMenu(page) {
  assert.deepEqual(await invoke(page, 'shell:test-menu-trigger', { item: 'ai-settings' }), { ok: true, value: true });
  await waitFor(async () => (await maskOpen(page)) && page.evaluate(() => document.querySelectorAll('#ai-preset-list .active').length === 1), { what: 'the settings dialog' });
}

test('keys live in the keyring only: the old key moves, a saved key survives a restart, the test connects', async () => {
  const secret = `sk-app-${process.pid}-${Date.now()}`;
  const server = await startSseServer(async (req, body, res) => {
    sseHead(res);
    res.write(openAiChunk('ok'));
    res.end('data: [DONE]\n\n');
  });
  const sandbox = makeSandbox();
  const opts = { sandbox, display: xvfb.display, env: { TOVA_TEST_HOOKS: '1' } };
  let app = await launchApp(opts);
  try {
    let page = await app.pageFor('main');
    await waitBooted(page);
    const t = await s(page);

    // An older version's key in web storage moves to the keyring when the settings open.
    const legacy = `sk-old-${process.pid}-${Date.now()}`;
    await page.evaluate((k) => localStorage.setItem('md-ai-key', k), legacy);
    await openByMenu(page);
    assert.equal(await stored(page, 'md-ai-key'), null, 'removed from web storage');
    assert.equal(lookup('md-ai-key'), legacy, 'in the keyring as the key in use');
    const openaiId = await stored(page, 'md-ai-active');
    assert.equal(lookup(`md-ai-key-${openaiId}`), legacy, 'and as the key of the "OpenAI" preset');

    // A new preset typed in the dialog: the connection test goes through the host to the service.
    await click(page, '#ai-preset-new');
    await type(page, 'name', 'loopback');
    await type(page, 'endpoint', `${server.url}/v1`);
    await type(page, 'model', 'm-loop');
    await type(page, 'key', secret);
    await click(page, '#ai-test-btn');
    await waitFor(async () => (await msg(page)) === t.aiTestOk, { what: 'the connection test' });
    assert.equal(server.requests.length, 1);
    assert.equal(server.requests[0].headers.authorization, `Bearer ${secret}`);
    assert.equal(await stored(page, 'md-ai-model'), 'gpt-4o-mini', 'the test stores nothing');

    await click(page, '#ai-settings-save');
    await waitFor(async () => !(await maskOpen(page)), { what: 'the dialog to close' });
    const id = await stored(page, 'md-ai-active');
    assert.equal(lookup(`md-ai-key-${id}`), secret);
    assert.equal(lookup('md-ai-key'), secret);
    const everything = await page.evaluate(() => JSON.stringify({ ...localStorage }));
    assert.doesNotMatch(everything, new RegExp(secret), 'in no web storage entry');
    // The session backup is written when the window closes; the key must not be there either.
    await app.stop();
    assert.deepEqual(filesContaining(sandbox.home, secret), [], 'in no file of the profile or the session');

    // A second launch reads it back from the keyring.
    app = await launchApp(opts);
    page = await app.pageFor('main');
    await waitBooted(page);
    const cfg = await page.evaluate(() => window.tova.aiConfig.readAiConfig());
    assert.deepEqual(cfg, { provider: 'openai', endpoint: `${server.url}/v1`, model: 'm-loop', temp: 0.7, key: secret });

    // Deleting the preset deletes its key.
    await openByMenu(page);
    await click(page, '#ai-preset-delete');
    await click(page, '#ai-preset-delete');
    await waitFor(async () => lookup(`md-ai-key-${id}`) === null, { what: 'the key to leave the keyring' });
    assert.equal(await msg(page), '');
  } finally {
    await app.stop();
    sandbox.cleanup();
    await server.close();
    // The keyring is the test run's own; the key in use is cleared for the other files.
    execFileSync('bash', ['-c', 'secret-tool clear server Tova user md-ai-key || true']);
  }
});

test('without a secret service the user is told, and nothing is stored', async () => {
  const sandbox = makeSandbox();
  const app = await launchApp({
    sandbox, display: xvfb.display, env: { TOVA_TEST_HOOKS: '1', DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(sandbox.dir, 'no-bus')}` },
  });
  try {
    const page = await app.pageFor('main');
    await waitBooted(page);
    const t = await s(page);
    await page.evaluate(() => localStorage.setItem('md-ai-key', 'sk-legacy-kept'));
    assert.deepEqual(await invoke(page, 'shell:test-menu-trigger', { item: 'ai-settings' }), { ok: true, value: true });
    await waitFor(async () => (await msg(page)).startsWith(t.aiKeyStoreFail), { what: 'the message' });
    assert.ok((await msg(page)).length > t.aiKeyStoreFail.length, 'the store\'s own reason follows');
    assert.equal(await stored(page, 'md-ai-key'), 'sk-legacy-kept', 'the old key stays until the store takes it');

    await type(page, 'name', 'n');
    await type(page, 'endpoint', 'https://e.invalid/v1');
    await type(page, 'model', 'm');
    await type(page, 'key', 'sk-never-stored');
    await page.evaluate(() => { document.getElementById('ai-settings-msg').hidden = true; });
    await click(page, '#ai-settings-save');
    await waitFor(async () => (await msg(page)).startsWith(t.aiKeyStoreFail), { what: 'the message after saving' });
    assert.equal(await maskOpen(page), true, 'the dialog stays open');
    assert.equal(await stored(page, 'md-ai-presets'), null);
    assert.doesNotMatch(await page.evaluate(() => JSON.stringify({ ...localStorage })), /sk-never-stored/);
  } finally {
    await app.stop();
    sandbox.cleanup();
  }
});
