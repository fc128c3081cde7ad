// The AI settings dialog: the preset list, the form of the preset being edited, saving,
// deleting with confirmation and the connection test. Offered as the action "ai-settings".
import { DEFAULT_PROVIDER, DEFAULT_TEMP } from '../ai-config.js';
import { createPresetStore } from './preset-store.js';
import { indexAfterDelete, makePresetId, presetFromForm } from './presets.js';

export const CONFIRM_DELETE_MS = 3000;
const TEST_SELECTED = 'hello';
const TEST_INSTRUCTION = 'Reply with exactly: ok';

/** Every translation of the default preset name (the page carries them all, whichever tables it loaded). */
function defaultNamesFrom(win, t) {
  const all = Array.isArray(win.__TOVA_PRESET_NAMES__) ? win.__TOVA_PRESET_NAMES__ : [];
  const names = all.filter((n) => typeof n === 'string' && n);
  return [...new Set([...names, t('aiPresetDefault')])];
}

export function createAiSettings({ win, doc, bridge, storage, secrets, t, toast }) {
  const $ = (id) => doc.getElementById(id);
  const mask = $('ai-settings-mask');
  const list = $('ai-preset-list');
  const msg = $('ai-settings-msg');
  const field = {
    name: $('ai-set-name'),
    provider: $('ai-set-provider'),
    endpoint: $('ai-set-endpoint'),
    model: $('ai-set-model'),
    temp: $('ai-set-temp'),
    key: $('ai-set-key'),
  };
  const btn = {
    add: $('ai-preset-new'),
    test: $('ai-test-btn'),
    del: $('ai-preset-delete'),
    cancel: $('ai-settings-cancel'),
    save: $('ai-settings-save'),
  };

  const removeStored = (key) => {
    try {
      win.localStorage.removeItem(key);
    } catch (err) {
      console.warn(`web storage: removing "${key}" failed`, err);
    }
  };
  const store = createPresetStore({ storage, removeStored, secrets, defaultNames: () => defaultNamesFrom(win, t) });

  // The dialog's editing state: the preset the form shows (null after "New" or with none).
  let editingId = null;
  let confirmTimer = null;
  let opening = null;
  let busy = false;
  const test = { active: false, job: null, reply: '', failed: false, counter: 0 };

  const isOpen = () => !mask.hidden;

  function say(text) {
    msg.textContent = text;
    msg.hidden = !text;
    if (text) toast(text);
  }

  function storeFailed(err) {
    const detail = err && err.message ? err.message : String(err);
    console.warn('AI settings: the secret store failed:', detail);
    say(t('aiKeyStoreFail') + detail);
  }

  function fillForm(p) {
    field.name.value = p ? p.name : '';
    field.provider.value = (p && p.provider) || DEFAULT_PROVIDER;
    field.endpoint.value = p ? p.endpoint : '';
    field.model.value = p ? p.model : '';
    field.temp.value = String(p ? p.temp : DEFAULT_TEMP);
    field.key.value = '';
  }

  function renderList(presets = store.load()) {
    list.replaceChildren(...presets.map((p) => {
      const item = doc.createElement('div');
      item.className = 'ai-preset-item';
      if (p.id === editingId) item.classList.add('active');
      item.textContent = p.name || t('aiPresetDefault');
      item.title = p.name;
      item.dataset.id = p.id;
      return item;
    }));
  }

  /** Shows a stored preset in the form and makes it the one in use. */
  async function selectPreset(p) {
    editingId = p.id;
    fillForm(p);
    renderList();
    try {
      const key = await store.select(p);
      if (editingId === p.id) field.key.value = key;
    } catch (err) {
      storeFailed(err);
    }
  }

  function clearForm() {
    editingId = null;
    fillForm(null);
    renderList();
  }

  function resetDelete() {
    clearTimeout(confirmTimer);
    confirmTimer = null;
    btn.del.classList.remove('confirming');
    btn.del.textContent = t('aiPresetDelete');
  }

  function close() {
    resetDelete();
    mask.hidden = true;
  }

  async function open() {
    say('');
    resetDelete();
    try {
      await store.migrate();
    } catch (err) {
      storeFailed(err);
    }
    const presets = store.load();
    const active = presets.find((p) => p.id === store.activeId()) || presets[0];
    mask.hidden = false;
    if (active) await selectPreset(active);
    else clearForm();
  }

  /** Runs the upgrade of older settings, selects the active preset and shows the dialog. */
  function openSettings() {
    if (!opening) opening = open().finally(() => { opening = null; });
    return opening;
  }

  async function save() {
    if (busy) return;
    busy = true;
    const id = editingId || makePresetId();
    const { preset, key } = presetFromForm({
      name: field.name.value,
      provider: field.provider.value,
      endpoint: field.endpoint.value,
      model: field.model.value,
      temp: field.temp.value,
      key: field.key.value,
    }, { id, defaultName: t('aiPresetDefault') });
    try {
      await store.save(preset, key);
    } catch (err) {
      storeFailed(err);
      return;
    } finally {
      busy = false;
    }
    editingId = id;
    renderList();
    close();
    say('');
    toast(t('saved'));
  }

  async function deleteConfirmed() {
    const id = editingId || store.activeId();
    const presets = store.load();
    const index = presets.findIndex((p) => p.id === id);
    if (index < 0) return;
    busy = true;
    let rest;
    try {
      rest = await store.remove(id);
    } catch (err) {
      storeFailed(err);
      return;
    } finally {
      busy = false;
    }
    const next = indexAfterDelete(index, rest.length);
    if (next >= 0) await selectPreset(rest[next]);
    else clearForm();
  }

  function onDelete() {
    if (busy) return;
    if (!confirmTimer) {
      btn.del.classList.add('confirming');
      btn.del.textContent = t('aiPresetConfirmDelete');
      confirmTimer = setTimeout(resetDelete, CONFIRM_DELETE_MS);
      return;
    }
    resetDelete();
    deleteConfirmed();
  }

  function endTest() {
    test.active = false;
    test.job = null;
    test.reply = '';
    test.failed = false;
    btn.test.disabled = false;
    btn.test.textContent = t('aiTest');
  }

  /** Sends a short request with the form's values; stores nothing. */
  async function runTest() {
    if (test.active) return;
    const endpoint = field.endpoint.value.trim();
    const model = field.model.value.trim();
    const key = field.key.value;
    if (!endpoint || !model || !key) {
      say(t('aiTestFillFirst'));
      return;
    }
    say('');
    btn.test.disabled = true;
    btn.test.textContent = t('aiTesting');
    test.active = true;
    test.reply = '';
    test.failed = false;
    test.counter += 1;
    test.job = `ai-test-${test.counter}`;
    try {
      // The answer comes after the job's stream has ended: every token is in by then.
      await bridge.invoke('ai_rewrite', {
        jobId: test.job,
        provider: field.provider.value,
        endpoint,
        apiKey: key,
        model,
        temperature: 0,
        selected: TEST_SELECTED,
        instruction: TEST_INSTRUCTION,
        contextBefore: '',
        contextAfter: '',
        history: [],
      });
      // A failure reported by "ai-error" stays: the call itself still answers after it.
      if (!test.failed) say(test.reply.trim() ? t('aiTestOk') : t('aiTestEmpty'));
    } catch (err) {
      say(t('aiTestFail') + (err && err.message ? err.message : String(err)));
    } finally {
      endTest();
    }
  }

  const ofTest = (payload) => test.active && payload && payload.job_id === test.job;
  bridge.listen('ai-token', (p) => {
    if (ofTest(p) && typeof p.delta === 'string') test.reply += p.delta;
  });
  bridge.listen('ai-error', (p) => {
    if (!ofTest(p)) return;
    test.failed = true;
    say(t('aiTestFail') + (p.message || ''));
  });

  list.addEventListener('click', (ev) => {
    const item = ev.target.closest('.ai-preset-item');
    if (!item || busy) return;
    const p = store.load().find((x) => x.id === item.dataset.id);
    if (p) selectPreset(p);
  });
  btn.add.addEventListener('click', () => {
    clearForm();
    field.name.focus();
  });
  btn.save.addEventListener('click', save);
  btn.del.addEventListener('click', onDelete);
  btn.test.addEventListener('click', runTest);
  btn.cancel.addEventListener('click', close);
  mask.addEventListener('click', (ev) => {
    if (ev.target === mask) close();
  });
  doc.addEventListener('keydown', (ev) => {
    if (ev.key !== 'Escape' || !isOpen()) return;
    ev.preventDefault();
    close();
  });

  return {
    actions: { 'ai-settings': () => openSettings() },
    openSettings,
    isOpen,
    /** True while the connection test runs: the panel's handlers leave its events alone. */
    isTesting: () => test.active,
  };
}
