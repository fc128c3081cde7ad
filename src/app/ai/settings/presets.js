// AI service presets: the stored list, its defaults, the upgrade of older settings and the
// values a saved form gives. Pure: no DOM, no storage, no secret store.
import { DEFAULT_PROVIDER, DEFAULT_TEMP, parseTemp } from '../ai-config.js';

export const PROVIDERS = Object.freeze(['openai', 'anthropic']);
export const TEMP_MIN = 0;
export const TEMP_MAX = 2;

export const OPENAI_NAME = 'OpenAI';
export const OPENAI_BASE_URL = 'https://api.openai.com/v1';
export const OPENAI_DOMAIN = 'openai.com';
export const OPENAI_MODEL = 'gpt-4o-mini';
export const DEEPSEEK_NAME = 'deepseek';
export const DEEPSEEK_BASE_URL = 'https://api.deepseek.com';
export const DEEPSEEK_DOMAIN = 'deepseek.com';
export const DEEPSEEK_MODEL = 'deepseek-v4-flash';

/** The secret-store entry that holds one preset's key. */
export function presetKeyName(id) {
  return `md-ai-key-${id}`;
}

/** "p", the time in base 36, and four base-36 characters from a random number. */
export function makePresetId(now = Date.now(), random = Math.random) {
  const tail = random().toString(36).slice(2, 6).padEnd(4, '0');
  return `p${Math.floor(now).toString(36)}${tail}`;
}

/** A temperature as typed: not a number gives the default; the result lies in [0, 2]. */
export function clampTemp(value) {
  const n = typeof value === 'number' ? value : parseTemp(value);
  if (!Number.isFinite(n)) return DEFAULT_TEMP;
  return Math.min(TEMP_MAX, Math.max(TEMP_MIN, n));
}

const text = (v) => (typeof v === 'string' ? v : v == null ? '' : String(v));

/**
 * One stored record made safe to use. A `key` field left by an older version is kept in
 * `legacyKey` (undefined when there was none) so that it can be moved out.
 */
function normalizeRecord(raw, makeId) {
  const rec = {
    id: typeof raw.id === 'string' && raw.id !== '' ? raw.id : makeId(),
    name: text(raw.name),
    provider: text(raw.provider),
    endpoint: text(raw.endpoint).trim(),
    model: text(raw.model).trim(),
    temp: clampTemp(raw.temp),
  };
  if (Object.prototype.hasOwnProperty.call(raw, 'key')) rec.legacyKey = text(raw.key);
  return rec;
}

/** The stored list: text that is not JSON, or a value that is not a list, is an empty list. */
export function parsePresets(stored, makeId = makePresetId) {
  if (typeof stored !== 'string' || stored === '') return [];
  let value;
  try {
    value = JSON.parse(stored);
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  return value.filter((r) => r && typeof r === 'object' && !Array.isArray(r)).map((r) => normalizeRecord(r, makeId));
}

/** The list as stored: the record fields only, never a key. */
export function serializePresets(presets) {
  return JSON.stringify(presets.map(({ id, name, provider, endpoint, model, temp }) => ({ id, name, provider, endpoint, model, temp })));
}

export function openAiPreset(id) {
  return { id, name: OPENAI_NAME, provider: 'openai', endpoint: OPENAI_BASE_URL, model: OPENAI_MODEL, temp: DEFAULT_TEMP };
}

export function deepSeekPreset(id) {
  return { id, name: DEEPSEEK_NAME, provider: 'openai', endpoint: DEEPSEEK_BASE_URL, model: DEEPSEEK_MODEL, temp: DEFAULT_TEMP };
}

/**
 * The upgrade of the stored presets, run each time the settings open; running it again
 * changes nothing. Inputs: `presets` (parsed), `config` (the configuration in use:
 * {endpoint, model, temp: number or null when not stored, key}), `keyOf(id)` (a preset's
 * key, '' when none), `defaultNames` (every translation of the default preset name).
 * Answers {presets, changed, activate (an id to make active, or null), keys ([id, key]
 * pairs to store)}.
 */
export function migratePresets({ presets, config, keyOf, defaultNames, makeId = makePresetId }) {
  if (presets.length === 0) {
    // A user of a version without presets keeps the settings in use.
    const openai = openAiPreset(makeId());
    if (config.endpoint) openai.endpoint = config.endpoint;
    if (config.model) openai.model = config.model;
    if (config.temp != null && Number.isFinite(config.temp)) openai.temp = clampTemp(config.temp);
    return {
      presets: [openai, deepSeekPreset(makeId())],
      changed: true,
      activate: openai.id,
      keys: config.key ? [[openai.id, config.key]] : [],
    };
  }
  const names = new Set(defaultNames);
  if (presets.length === 1 && names.has(presets[0].name) && !keyOf(presets[0].id)) {
    const only = presets[0];
    const renamed = {
      ...only,
      name: OPENAI_NAME,
      provider: only.provider || 'openai',
      endpoint: only.endpoint || OPENAI_BASE_URL,
      model: only.model || OPENAI_MODEL,
    };
    return { presets: [renamed, deepSeekPreset(makeId())], changed: true, activate: null, keys: [] };
  }
  const out = [...presets];
  const missing = (name, domain) => !presets.some((p) => p.name === name || p.endpoint.includes(domain));
  if (missing(OPENAI_NAME, OPENAI_DOMAIN)) out.push(openAiPreset(makeId()));
  if (missing(DEEPSEEK_NAME, DEEPSEEK_DOMAIN)) out.push(deepSeekPreset(makeId()));
  return { presets: out, changed: out.length !== presets.length, activate: null, keys: [] };
}

/**
 * The record a saved form gives: name trimmed (empty: `defaultName`), provider one of the
 * known ones, endpoint and model trimmed, temperature parsed and clamped. The key is kept
 * exactly as typed and returned apart from the record.
 */
export function presetFromForm(form, { id, defaultName }) {
  const name = text(form.name).trim() || defaultName;
  const provider = PROVIDERS.includes(form.provider) ? form.provider : DEFAULT_PROVIDER;
  return {
    preset: { id, name, provider, endpoint: text(form.endpoint).trim(), model: text(form.model).trim(), temp: clampTemp(form.temp) },
    key: text(form.key),
  };
}

/** The index to select after removing the preset at `index` from a list that now has `length` entries; -1 for none. */
export function indexAfterDelete(index, length) {
  if (length === 0) return -1;
  return Math.min(Math.max(index, 0), length - 1);
}

/** What the panel shows as the configuration's name: the active preset's, else the model, else the endpoint. */
export function activeLabel(presets, activeId, config) {
  const active = presets.find((p) => p.id === activeId);
  if (active && active.name) return active.name;
  return (config && (config.model || config.endpoint)) || '';
}
