// Where presets and their keys are kept: the list, the active id and the mirror of the
// active preset in web storage, every key in the secret store. Keys never reach web
// storage; ones an older version left there move to the secret store, and leave web
// storage only after the store confirmed the write.
import { AI_KEYS, AI_SECRET_KEY } from '../../session/storage-keys.js';
import { DEFAULT_PROVIDER } from '../ai-config.js';
import { makePresetId, migratePresets, parsePresets, presetKeyName, serializePresets } from './presets.js';

/**
 * `storage`: guarded web storage ({get, set}); `removeStored(key)`: removes a web-storage
 * entry; `secrets`: the secret store ({get, set, remove} by name, each a promise, rejecting
 * when the store cannot be reached); `defaultNames()`: every translation of the default
 * preset name.
 */
export function createPresetStore({ storage, removeStored, secrets, defaultNames = () => [], makeId = makePresetId }) {
  const load = () => parsePresets(storage.get(AI_KEYS.presets), makeId);
  const store = (presets) => storage.set(AI_KEYS.presets, serializePresets(presets));
  const activeId = () => storage.get(AI_KEYS.active) || '';

  function setActiveId(id) {
    if (id) storage.set(AI_KEYS.active, id);
    else removeStored(AI_KEYS.active);
  }

  async function keyOf(id) {
    return (await secrets.get(presetKeyName(id))) || '';
  }

  /** Stores a preset's key; an empty key removes the entry. */
  function storeKey(name, key) {
    return key ? secrets.set(name, key) : secrets.remove(name);
  }

  /** Moves keys that an older version kept in web storage into the secret store. */
  async function moveLegacyKeys() {
    const raw = load();
    const withKeys = raw.filter((p) => p.legacyKey !== undefined);
    const legacyActive = storage.get(AI_SECRET_KEY);
    for (const p of withKeys) if (p.legacyKey) await secrets.set(presetKeyName(p.id), p.legacyKey);
    if (legacyActive) await secrets.set(AI_SECRET_KEY, legacyActive);
    // Every write above is confirmed: only now may web storage lose the keys.
    if (withKeys.length) store(raw);
    if (legacyActive !== null) removeStored(AI_SECRET_KEY);
  }

  /** The configuration in use as the migration reads it. */
  async function configInUse() {
    const tempText = storage.get(AI_KEYS.temp);
    const temp = tempText == null || tempText.trim() === '' ? null : Number(tempText);
    return {
      endpoint: (storage.get(AI_KEYS.endpoint) || '').trim(),
      model: (storage.get(AI_KEYS.model) || '').trim(),
      temp: Number.isFinite(temp) ? temp : null,
      key: (await secrets.get(AI_SECRET_KEY)) || '',
    };
  }

  /**
   * Upgrades older settings; running it again changes nothing. Rejects (changing nothing
   * more) when the secret store cannot be reached.
   */
  async function migrate() {
    await moveLegacyKeys();
    const presets = load();
    const config = presets.length === 0 ? await configInUse() : null;
    const singleKey = presets.length === 1 ? await keyOf(presets[0].id) : '';
    const result = migratePresets({
      presets, config, keyOf: () => singleKey, defaultNames: defaultNames(), makeId,
    });
    if (!result.changed) return;
    for (const [id, key] of result.keys) await secrets.set(presetKeyName(id), key);
    store(result.presets);
    if (result.activate) {
      const active = result.presets.find((p) => p.id === result.activate);
      setActiveId(active.id);
      writeMirrorFields(active);
    }
  }

  function writeMirrorFields(preset) {
    storage.set(AI_KEYS.provider, preset.provider || DEFAULT_PROVIDER);
    storage.set(AI_KEYS.endpoint, preset.endpoint);
    storage.set(AI_KEYS.model, preset.model);
    storage.set(AI_KEYS.temp, String(preset.temp));
  }

  /**
   * Makes `preset` active and the configuration in use, with `key`. The key is written
   * first: if that fails the old key is taken away too, so that a key never travels to
   * another preset's endpoint.
   */
  async function writeMirror(preset, key) {
    try {
      await storeKey(AI_SECRET_KEY, key);
    } catch (err) {
      secrets.remove(AI_SECRET_KEY).catch(() => {});
      throw err;
    }
    setActiveId(preset.id);
    writeMirrorFields(preset);
  }

  /** Selects a stored preset: answers its key. */
  async function select(preset) {
    let key;
    try {
      key = await keyOf(preset.id);
    } catch (err) {
      setActiveId(preset.id);
      writeMirrorFields(preset);
      secrets.remove(AI_SECRET_KEY).catch(() => {});
      throw err;
    }
    await writeMirror(preset, key);
    return key;
  }

  /**
   * Saves `preset` (updated in place when its id is stored, else appended) with `key`.
   * The keys are written first; if the secret store fails nothing else is stored.
   */
  async function save(preset, key) {
    const presets = load();
    const known = presets.some((p) => p.id === preset.id);
    await storeKey(presetKeyName(preset.id), key);
    try {
      await storeKey(AI_SECRET_KEY, key);
    } catch (err) {
      if (!known) secrets.remove(presetKeyName(preset.id)).catch(() => {});
      throw err;
    }
    store(known ? presets.map((p) => (p.id === preset.id ? preset : p)) : [...presets, preset]);
    setActiveId(preset.id);
    writeMirrorFields(preset);
  }

  /**
   * Deletes the preset `id` and its key; answers the remaining list. When the key cannot be
   * deleted the preset stays.
   */
  async function remove(id) {
    await secrets.remove(presetKeyName(id));
    const rest = load().filter((p) => p.id !== id);
    store(rest);
    if (activeId() === id) {
      setActiveId('');
      // The configuration in use held a copy of the deleted key.
      await secrets.remove(AI_SECRET_KEY);
    }
    return rest;
  }

  return { load, activeId, keyOf, migrate, select, save, remove, setActiveId };
}
