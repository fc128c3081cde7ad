// The AI service configuration every request uses: the mirror of the active preset in web
// storage (provider, endpoint, model, temperature) and the key from the secret store.
import { AI_KEYS, AI_SECRET_KEY } from '../session/storage-keys.js';
import { activeLabel, parsePresets } from './settings/presets.js';

export const DEFAULT_PROVIDER = 'openai';
export const DEFAULT_TEMP = 0.7;

/** A stored temperature: decimal text; absent or not a number gives the default. */
export function parseTemp(text) {
  if (text == null || String(text).trim() === '') return DEFAULT_TEMP;
  const n = Number(text);
  return Number.isFinite(n) ? n : DEFAULT_TEMP;
}

/** Complete when the endpoint, the model and the key are all non-empty. */
export function isAiConfigComplete(cfg) {
  return Boolean(cfg && cfg.endpoint && cfg.model && cfg.key);
}

/**
 * `storage` is the page's guarded web storage; `secrets` the secret store ({get, set,
 * remove} by name, each answering a promise).
 */
export function createAiConfig({ storage, secrets }) {
  /** The configuration in use, read afresh: {provider, endpoint, model, temp, key}. */
  async function readAiConfig() {
    let key = '';
    try {
      key = (await secrets.get(AI_SECRET_KEY)) || '';
    } catch (err) {
      // Without the store there is no key: the configuration is incomplete, and the
      // settings dialog tells the user why.
      console.warn('AI configuration: reading the key failed:', err && err.message ? err.message : err);
    }
    return {
      provider: storage.get(AI_KEYS.provider) || DEFAULT_PROVIDER,
      endpoint: (storage.get(AI_KEYS.endpoint) || '').trim(),
      model: (storage.get(AI_KEYS.model) || '').trim(),
      temp: parseTemp(storage.get(AI_KEYS.temp)),
      key,
    };
  }

  /** The name the panel shows: the active preset's, else the model in use, else its endpoint. */
  function readActiveName() {
    const presets = parsePresets(storage.get(AI_KEYS.presets));
    return activeLabel(presets, storage.get(AI_KEYS.active), {
      model: (storage.get(AI_KEYS.model) || '').trim(),
      endpoint: (storage.get(AI_KEYS.endpoint) || '').trim(),
    });
  }

  return { readAiConfig, isAiConfigComplete, readActiveName };
}
