// AI presets: the stored list, the upgrade of older settings, the saved form's values, and
// where keys go (the secret store only, web storage losing them only after a confirmed write).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createAiConfig } from '../../src/app/ai/ai-config.js';
import { createPresetStore } from '../../src/app/ai/settings/preset-store.js';
import {
  DEEPSEEK_BASE_URL, OPENAI_BASE_URL, indexAfterDelete, makePresetId, migratePresets, parsePresets, presetFromForm,
  presetKeyName,
} from '../../src/app/ai/settings/presets.js';

const DEFAULT_NAMES = ['默认', 'Default', 'Par défaut'];
const counterIds = () => {
  let n = 0;
  return () => `p-test-${++n}`;
};

test('preset ids: "p", the time in base 36 and four random base-36 characters', () => {
  assert.equal(makePresetId(1700000000000, () => 0.123456789), `p${(1700000000000).toString(36)}${(0.123456789).toString(36).slice(2, 6)}`);
  assert.match(makePresetId(Date.now(), () => 0), /^p[0-9a-z]+0000$/, 'a random 0 still gives four characters');
  assert.notEqual(makePresetId(), makePresetId());
});

test('stored preset text: anything but a JSON list is an empty list; records are made usable', () => {
  for (const bad of [null, '', 'not json', '{"id":"p1"}', '"text"', '42', 'null']) assert.deepEqual(parsePresets(bad), [], String(bad));
  const list = parsePresets(JSON.stringify([
    { id: 'p1', name: 'A', provider: 'anthropic', endpoint: '  https://x/v1 ', model: ' m ', temp: 9 },
    7, null, [1],
    { name: 'no id', temp: 'warm', key: 'sk-old' },
  ]), counterIds());
  assert.deepEqual(list, [
    { id: 'p1', name: 'A', provider: 'anthropic', endpoint: 'https://x/v1', model: 'm', temp: 2 },
    { id: 'p-test-1', name: 'no id', provider: '', endpoint: '', model: '', temp: 0.7, legacyKey: 'sk-old' },
  ]);
});

test('a saved form: name, trimming, provider and the temperature table', () => {
  const cases = [
    // [typed temperature, stored]
    ['5', 2], ['-1', 0], ['0', 0], ['0.0', 0], ['1.25', 1.25], ['abc', 0.7], ['', 0.7], ['  ', 0.7], ['Infinity', 0.7],
  ];
  for (const [typed, want] of cases) {
    const { preset } = presetFromForm({ temp: typed }, { id: 'p1', defaultName: 'Default' });
    assert.equal(preset.temp, want, `temperature ${JSON.stringify(typed)}`);
  }
  const { preset, key } = presetFromForm(
    { name: '  ', provider: 'other', endpoint: ' https://e/v1 ', model: ' m ', temp: '1', key: ' sk x ' },
    { id: 'p9', defaultName: '默认' },
  );
  assert.deepEqual(preset, { id: 'p9', name: '默认', provider: 'openai', endpoint: 'https://e/v1', model: 'm', temp: 1 });
  assert.equal(key, ' sk x ', 'the key is kept exactly as typed');
});

test('after a delete, the preset now at the same place is selected, else the last, else none', () => {
  assert.deepEqual([[0, 2], [1, 1], [2, 2], [0, 0]].map(([i, n]) => indexAfterDelete(i, n)), [0, 0, 1, -1]);
});

const preset = (over) => ({ id: 'p1', name: 'x', provider: 'openai', endpoint: '', model: '', temp: 0.7, ...over });
const noConfig = { endpoint: '', model: '', temp: null, key: '' };

test('upgrade of older settings: the cases, each idempotent', () => {
  const cases = [
    {
      what: 'no presets: the defaults, "OpenAI" active and keeping the configuration in use',
      presets: [], config: { endpoint: 'https://mine/v1', model: 'm1', temp: 0, key: 'sk-1' },
      names: ['OpenAI', 'deepseek'],
      check(r) {
        assert.deepEqual([r.presets[0].endpoint, r.presets[0].model, r.presets[0].temp], ['https://mine/v1', 'm1', 0]);
        assert.equal(r.activate, r.presets[0].id);
        assert.deepEqual(r.keys, [[r.presets[0].id, 'sk-1']]);
        assert.equal(r.presets[1].endpoint, DEEPSEEK_BASE_URL);
      },
    },
    {
      what: 'no presets and nothing configured: plain defaults',
      presets: [], config: noConfig, names: ['OpenAI', 'deepseek'],
      check(r) {
        assert.deepEqual([r.presets[0].endpoint, r.presets[0].temp, r.keys], [OPENAI_BASE_URL, 0.7, []]);
      },
    },
    ...['Default', '默认', 'Par défaut'].map((name) => ({
      what: `a single keyless "${name}" becomes "OpenAI" plus "deepseek"`,
      presets: [preset({ name, provider: '', model: 'own-model' })], key: '',
      names: ['OpenAI', 'deepseek'],
      check(r) {
        assert.deepEqual(r.presets[0], { id: 'p1', name: 'OpenAI', provider: 'openai', endpoint: OPENAI_BASE_URL, model: 'own-model', temp: 0.7 });
      },
    })),
    {
      what: 'a single "Default" with a key stays and gets the missing defaults appended',
      presets: [preset({ name: 'Default', endpoint: 'https://local/v1' })], key: 'sk-2',
      names: ['Default', 'OpenAI', 'deepseek'],
      check(r) {
        assert.deepEqual(r.presets[0], preset({ name: 'Default', endpoint: 'https://local/v1' }));
      },
    },
    {
      what: 'an endpoint on the OpenAI domain counts as the OpenAI preset',
      presets: [preset({ name: 'work', endpoint: 'https://api.openai.com/v1' }), preset({ id: 'p2', name: 'local' })],
      names: ['work', 'local', 'deepseek'],
    },
    {
      what: 'both defaults present (by name and by domain): nothing changes',
      presets: [preset({ name: 'OpenAI' }), preset({ id: 'p2', name: 'ds', endpoint: 'https://api.deepseek.com' })],
      names: ['OpenAI', 'ds'], unchanged: true,
    },
  ];
  for (const c of cases) {
    const makeId = counterIds();
    const keyOf = () => c.key || '';
    const r = migratePresets({ presets: c.presets, config: c.config || noConfig, keyOf, defaultNames: DEFAULT_NAMES, makeId });
    assert.deepEqual(r.presets.map((p) => p.name), c.names, c.what);
    assert.equal(r.changed, !c.unchanged, c.what);
    c.check?.(r);
    const again = migratePresets({ presets: r.presets, config: noConfig, keyOf: (id) => (r.keys.find(([k]) => k === id) || [])[1] || keyOf(id), defaultNames: DEFAULT_NAMES, makeId });
    assert.equal(again.changed, false, `${c.what}: a second run changes nothing`);
  }
});

// Web storage and a secret store that can be made to fail.
function fakes({ stored = {}, failing = false } = {}) {
  const web = new Map(Object.entries(stored));
  const held = new Map();
  const fail = () => Promise.reject(new Error('no Secret Service'));
  const secrets = {
    failing,
    get: (n) => (secrets.failing ? fail() : Promise.resolve(held.has(n) ? held.get(n) : null)),
    set: (n, v) => (secrets.failing ? fail() : Promise.resolve(void held.set(n, String(v)))),
    remove: (n) => (secrets.failing ? fail() : Promise.resolve(void held.delete(n))),
  };
  const storage = { get: (k) => (web.has(k) ? web.get(k) : null), set: (k, v) => web.set(k, String(v)) };
  const store = createPresetStore({
    storage, secrets, removeStored: (k) => web.delete(k), defaultNames: () => DEFAULT_NAMES, makeId: counterIds(),
  });
  const config = createAiConfig({ storage, secrets });
  return { web, held, secrets, store, config };
}

const webText = (web) => [...web.values()].join('\n');

test('keys an older version left in web storage move to the secret store, then leave web storage', async () => {
  const legacy = [{ id: 'pa', name: 'A', endpoint: 'https://a/v1', model: 'ma', temp: 0.5, key: 'sk-rec-a' }, { id: 'pb', name: 'B', key: '' }];
  const f = fakes({ stored: { 'md-ai-presets': JSON.stringify(legacy), 'md-ai-key': 'sk-active', 'md-ai-active': 'pa' } });
  await f.store.migrate();
  assert.equal(f.held.get(presetKeyName('pa')), 'sk-rec-a');
  assert.equal(f.held.get('md-ai-key'), 'sk-active');
  assert.equal(f.held.has(presetKeyName('pb')), false, 'an empty key stores nothing');
  assert.equal(f.web.has('md-ai-key'), false);
  assert.doesNotMatch(webText(f.web), /sk-|"key"/, 'no key is left in web storage');
  assert.deepEqual(f.store.load().map((p) => p.name), ['A', 'B', 'OpenAI', 'deepseek']);
  const before = webText(f.web);
  await f.store.migrate();
  assert.equal(webText(f.web), before, 'a second run changes nothing');
});

test('a version without presets: its settings and key become the active "OpenAI" preset', async () => {
  const f = fakes({ stored: { 'md-ai-endpoint': 'https://mine/v1', 'md-ai-model': 'm1', 'md-ai-temp': '0', 'md-ai-key': 'sk-old' } });
  await f.store.migrate();
  const [openai] = f.store.load();
  assert.equal(f.store.activeId(), openai.id);
  assert.deepEqual([openai.endpoint, openai.model, openai.temp], ['https://mine/v1', 'm1', 0]);
  assert.equal(f.held.get(presetKeyName(openai.id)), 'sk-old');
  const cfg = await f.config.readAiConfig();
  assert.deepEqual(cfg, { provider: 'openai', endpoint: 'https://mine/v1', model: 'm1', temp: 0, key: 'sk-old' }, 'temperature 0 is used as 0');
  assert.equal(f.config.isAiConfigComplete(cfg), true);
  assert.equal(f.config.readActiveName(), 'OpenAI');
});

test('an unreachable secret store: the failure is reported and web storage keeps its keys', async () => {
  const stored = { 'md-ai-presets': JSON.stringify([{ id: 'pa', name: 'A', key: 'sk-rec-a' }]), 'md-ai-key': 'sk-active' };
  const f = fakes({ stored, failing: true });
  await assert.rejects(f.store.migrate(), /no Secret Service/);
  assert.deepEqual(Object.fromEntries(f.web), stored, 'nothing moved, nothing lost');

  const g = fakes({ failing: true });
  await assert.rejects(g.store.save({ id: 'p1', name: 'n', provider: 'openai', endpoint: 'https://e', model: 'm', temp: 1 }, 'sk-new'), /no Secret Service/);
  assert.equal(g.web.size, 0, 'a save that could not store its key stores nothing');
  const cfg = await g.config.readAiConfig();
  assert.equal(g.config.isAiConfigComplete(cfg), false);
});

test('save, select and delete keep each key with its preset; deleting the last leaves nothing in use', async () => {
  const f = fakes();
  await f.store.migrate();
  const [openai, deepseek] = f.store.load();
  await f.store.save({ ...openai, model: 'gpt-x' }, 'sk-openai');
  await f.store.save({ ...deepseek }, 'sk-deep');
  assert.equal((await f.config.readAiConfig()).key, 'sk-deep');
  assert.equal(await f.store.select(f.store.load()[0]), 'sk-openai');
  assert.deepEqual(await f.config.readAiConfig(), { provider: 'openai', endpoint: OPENAI_BASE_URL, model: 'gpt-x', temp: 0.7, key: 'sk-openai' });
  assert.doesNotMatch(webText(f.web), /sk-/);

  await f.store.remove(openai.id);
  assert.equal(f.held.has(presetKeyName(openai.id)), false, 'deleting a preset deletes its key');
  assert.equal(f.held.has('md-ai-key'), false, 'and the copy in use');
  await f.store.remove(deepseek.id);
  assert.deepEqual([f.store.load(), f.store.activeId(), f.held.size], [[], '', 0]);
  assert.equal(f.config.isAiConfigComplete(await f.config.readAiConfig()), false);
});
