// The AI settings dialog as the user meets it: the first opening's defaults, new, save
// (temperature clamped, the key in the secret store and nowhere in web storage), selecting,
// delete with confirmation, cancel, the connection test and an unreachable secret store.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, calls } from '../../helpers/page.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const zh = (page) => page.evaluate(() => window.__TOVA_I18N__.zh);
const names = (page) => page.$$eval('#ai-preset-list .ai-preset-item', (els) => els.map((e) => (e.classList.contains('active') ? `*${e.textContent}` : e.textContent)));
const stored = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);
const allWebStorage = (page) => page.evaluate(() => JSON.stringify({ ...localStorage }));
const form = (page) => page.evaluate(() => Object.fromEntries(
  ['name', 'provider', 'endpoint', 'model', 'temp', 'key'].map((f) => [f, document.getElementById(`ai-set-${f}`).value]),
));
const msg = (page) => page.$eval('#ai-settings-msg', (el) => (el.hidden ? '' : el.textContent));

async function openSettings(page) {
  await page.evaluate(() => window.tova.handleMenu('ai-settings'));
  await page.waitForFunction(() => !document.getElementById('ai-settings-mask').hidden && document.querySelector('#ai-preset-list .active, #ai-preset-list:empty'));
}

async function fill(page, values) {
  for (const [f, v] of Object.entries(values)) {
    if (f === 'provider') await page.selectOption('#ai-set-provider', v);
    else await page.fill(`#ai-set-${f}`, v);
  }
}

test('first opening, new, save, select, cancel and delete with confirmation', async () => {
  const { context, page, errors } = await openPage(browser, { clock: true });
  const s = await zh(page);
  await openSettings(page);
  assert.deepEqual(await names(page), ['*OpenAI', 'deepseek'], 'the defaults, "OpenAI" active');
  assert.deepEqual(await form(page), { name: 'OpenAI', provider: 'openai', endpoint: 'https://api.openai.com/v1', model: 'gpt-4o-mini', temp: '0.7', key: '' });
  const [openaiId] = JSON.parse(await stored(page, 'md-ai-presets')).map((p) => p.id);
  assert.equal(await stored(page, 'md-ai-active'), openaiId);

  // New: an empty form, nothing marked, the name focused; nothing stored until Save.
  await page.click('#ai-preset-new');
  assert.deepEqual(await names(page), ['OpenAI', 'deepseek']);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'ai-set-name');
  assert.deepEqual(await form(page), { name: '', provider: 'openai', endpoint: '', model: '', temp: '0.7', key: '' });
  await fill(page, { provider: 'anthropic', endpoint: ' http://127.0.0.1:9/v1 ', model: 'm-1', temp: '5', key: 'sk-page-secret' });
  await page.click('#ai-settings-save');
  await page.waitForFunction(() => document.getElementById('ai-settings-mask').hidden);
  assert.equal(await page.textContent('#toast'), s.saved);
  const saved = JSON.parse(await stored(page, 'md-ai-presets')).at(-1);
  assert.deepEqual({ ...saved, id: undefined }, { id: undefined, name: s.aiPresetDefault, provider: 'anthropic', endpoint: 'http://127.0.0.1:9/v1', model: 'm-1', temp: 2 });
  assert.deepEqual(
    [await stored(page, 'md-ai-active'), await stored(page, 'md-ai-provider'), await stored(page, 'md-ai-endpoint'), await stored(page, 'md-ai-temp')],
    [saved.id, 'anthropic', 'http://127.0.0.1:9/v1', '2'],
  );
  assert.doesNotMatch(await allWebStorage(page), /sk-page-secret/, 'the key is in no web storage entry');
  const cfg = await page.evaluate(() => window.tova.aiConfig.readAiConfig());
  assert.equal(cfg.key, 'sk-page-secret');

  // Reopening shows the saved preset with its key; a click selects at once, even if cancelled.
  await openSettings(page);
  assert.deepEqual(await names(page), ['OpenAI', 'deepseek', `*${s.aiPresetDefault}`]);
  assert.equal((await form(page)).key, 'sk-page-secret');
  await page.click('#ai-preset-list .ai-preset-item >> text=OpenAI');
  await page.waitForFunction(() => document.getElementById('ai-set-key').value === '');
  await fill(page, { model: 'typed-but-cancelled' });
  await page.keyboard.press('Escape');
  assert.equal(await page.$eval('#ai-settings-mask', (m) => m.hidden), true);
  assert.deepEqual([await stored(page, 'md-ai-active'), await stored(page, 'md-ai-model')], [openaiId, 'gpt-4o-mini']);
  assert.equal((await page.evaluate(() => window.tova.aiConfig.readAiConfig())).key, '', 'the other preset\'s key is not in use');

  // Delete asks first; the question goes back after 3 s.
  await openSettings(page);
  await page.click('#ai-preset-delete');
  assert.deepEqual(await page.$eval('#ai-preset-delete', (b) => [b.className, b.textContent]), ['confirming', s.aiPresetConfirmDelete]);
  await page.clock.runFor(3000);
  assert.deepEqual(await page.$eval('#ai-preset-delete', (b) => [b.className, b.textContent]), ['', s.aiPresetDelete]);
  assert.deepEqual(await names(page), ['*OpenAI', 'deepseek', s.aiPresetDefault]);
  // Two clicks delete "OpenAI"; the preset now first is selected.
  await page.click('#ai-preset-delete');
  await page.click('#ai-preset-delete');
  await page.waitForFunction(() => document.querySelectorAll('.ai-preset-item').length === 2);
  assert.deepEqual(await names(page), ['*deepseek', s.aiPresetDefault]);
  assert.equal(await page.evaluate(() => window.tova.secrets.get(`md-ai-key-${localStorage.getItem('md-ai-active')}`)), null);
  // Delete the rest: an empty form and no active preset, so nothing is configured.
  for (let n = 1; n >= 0; n--) {
    await page.click('#ai-preset-delete');
    await page.click('#ai-preset-delete');
    await page.waitForFunction((k) => document.querySelectorAll('.ai-preset-item').length === k, n);
  }
  assert.deepEqual(await form(page), { name: '', provider: 'openai', endpoint: '', model: '', temp: '0.7', key: '' });
  assert.equal(await stored(page, 'md-ai-active'), null);
  const empty = await page.evaluate(async () => window.tova.aiConfig.isAiConfigComplete(await window.tova.aiConfig.readAiConfig()));
  assert.equal(empty, false);
  assert.equal(await page.$eval('#ai-settings-msg', (m) => m.hidden), true, 'no message along the way');
  assert.deepEqual(errors, []);
  await context.close();
});

test('connection test: fill-first, a streamed reply, no reply and a reported failure', async () => {
  const { context, page, errors } = await openPage(browser, { bridge: { answers: { ai_rewrite: { hold: null } } } });
  const s = await zh(page);
  await openSettings(page);
  await fill(page, { key: '' });
  await page.click('#ai-test-btn');
  assert.equal(await msg(page), s.aiTestFillFirst);
  assert.equal((await calls(page)).filter(([c]) => c === 'ai_rewrite').length, 0, 'no request without a key');

  await fill(page, { endpoint: ' http://127.0.0.1:9/v1 ', model: ' m-t ', key: 'sk-t', temp: '1.5' });
  const runs = [
    [[['ai-token', 'o'], ['ai-token', 'k']], s.aiTestOk],
    [[['ai-token', '  ']], s.aiTestEmpty],
    [[['ai-error', 'AI 服务返回 401 Unauthorized: bad key']], `${s.aiTestFail}AI 服务返回 401 Unauthorized: bad key`],
  ];
  for (const [events, want] of runs) {
    await page.click('#ai-test-btn');
    assert.deepEqual(await page.$eval('#ai-test-btn', (b) => [b.disabled, b.textContent]), [true, s.aiTesting]);
    const [, args] = (await calls(page)).filter(([c]) => c === 'ai_rewrite').at(-1);
    assert.deepEqual({ ...args, jobId: undefined }, {
      jobId: undefined, provider: 'openai', endpoint: 'http://127.0.0.1:9/v1', apiKey: 'sk-t', model: 'm-t', temperature: 0,
      selected: 'hello', instruction: 'Reply with exactly: ok', contextBefore: '', contextAfter: '', history: [],
    });
    assert.match(args.jobId, /^ai-test-\d+$/);
    await page.evaluate(({ job, events: evs }) => {
      window.__emit('ai-token', { job_id: 'someone-else', delta: 'x' });
      for (const [name, text] of evs) window.__emit(name, name === 'ai-token' ? { job_id: job, delta: text } : { job_id: job, message: text });
      window.__release('ai_rewrite');
    }, { job: args.jobId, events });
    await page.waitForFunction(() => !document.getElementById('ai-test-btn').disabled);
    assert.equal(await msg(page), want);
    assert.equal(await page.textContent('#ai-test-btn'), s.aiTest);
  }
  assert.equal(await stored(page, 'md-ai-model'), 'gpt-4o-mini', 'the test stores nothing');
  assert.deepEqual(errors, []);
  await context.close();
});

test('an unreachable secret store: a clear message, and nothing is stored', async () => {
  const failure = { error: 'the secret store failed: The name org.freedesktop.secrets was not provided by any .service files' };
  const answers = { 'shell:secret-get': failure, 'shell:secret-set': failure, 'shell:secret-delete': failure };
  const { context, page } = await openPage(browser, { bridge: { answers }, storage: { 'md-ai-key': 'sk-legacy' } });
  const s = await zh(page);
  await page.evaluate(() => window.tova.handleMenu('ai-settings'));
  await page.waitForFunction(() => !document.getElementById('ai-settings-msg').hidden);
  assert.equal(await msg(page), s.aiKeyStoreFail + failure.error);
  assert.equal(await stored(page, 'md-ai-key'), 'sk-legacy', 'an old key stays where it is until the store takes it');
  await fill(page, { name: 'n', endpoint: 'https://e/v1', model: 'm', key: 'sk-new' });
  await page.evaluate(() => { document.getElementById('ai-settings-msg').hidden = true; });
  await page.click('#ai-settings-save');
  await page.waitForFunction(() => !document.getElementById('ai-settings-msg').hidden);
  assert.equal(await msg(page), s.aiKeyStoreFail + failure.error);
  assert.equal(await page.$eval('#ai-settings-mask', (m) => m.hidden), false, 'the dialog stays open');
  assert.equal(await stored(page, 'md-ai-presets'), null);
  assert.doesNotMatch(await allWebStorage(page), /sk-new/);
  await context.close();
});
