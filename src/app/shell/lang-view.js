// The interface language: labels of the page, the text direction and the host menu language.
import { guard } from './guard.js';
import { LANG_KEY, labelsFor, normalizeLang, textDirection, translate } from './i18n.js';

/** The strings of the current language: { t(key), labels(table) }. Needs only the tables and state.lang. */
export function createTranslator({ win, state }) {
  const tables = win.__TOVA_I18N__ || {};
  const labelTables = win.__TOVA_LABELS__ || {};
  const t = (key) => translate(tables, state.lang, key);
  /** One small label table ("colorBtn", "zoom", "viewer", ...) in the current language. */
  const labels = (table) => labelsFor(labelTables, table, state.lang);
  return { t, labels };
}

/** Emits "language-changed"; the parts whose texts depend on the language subscribe. */
export function createLanguage({ doc, state, storage, bridge, events, translator }) {
  const { t, labels } = translator;
  const relabelers = [];

  /** Registers a function that re-labels controls whose text depends on state. */
  function addDynamicLabels(fn) {
    relabelers.push(fn);
  }

  function refreshDynamicLabels() {
    for (const fn of relabelers) guard('language', 're-labelling', fn)();
  }

  /** Puts state.lang's texts into the page: language and direction, labels, dynamic labels. */
  function applyLabels() {
    const root = doc.documentElement;
    root.lang = state.lang;
    root.dir = textDirection(state.lang);
    for (const el of doc.querySelectorAll('[data-i18n]')) el.textContent = t(el.dataset.i18n);
    for (const el of doc.querySelectorAll('[data-i18n-title]')) {
      el.title = t(el.dataset.i18nTitle);
      // An icon button has no text of its own: its tooltip is also its name.
      if (el.tagName === 'BUTTON' && !el.textContent.trim()) el.setAttribute('aria-label', el.title);
    }
    for (const el of doc.querySelectorAll('[data-i18n-ph]')) el.placeholder = t(el.dataset.i18nPh);
    refreshDynamicLabels();
  }

  /** Tells the page's parts that state.lang is in place; by: who chose it ('boot', 'user' or 'host'). */
  function announceLang(by = 'boot') {
    events.emit('language-changed', { lang: state.lang, by });
  }

  /** Applies state.lang to the page and tells its parts. */
  function applyLang(by = 'boot') {
    applyLabels();
    announceLang(by);
  }

  function adopt(code, by) {
    state.lang = normalizeLang(code);
    storage.set(LANG_KEY, state.lang);
    applyLang(by);
  }

  /** The user chose a language in this window: the host menu and the other windows follow. */
  function setLang(code) {
    adopt(code, 'user');
    if (state.bridge) {
      bridge.invoke('change_language', { lang: state.lang })
        .catch((err) => console.warn('change_language failed:', err));
    }
  }

  /** "lang-changed" from another window: adopt without telling the host again. */
  function adoptLang(code) {
    adopt(code, 'host');
  }

  /** The language at boot: "md-lang", unknown codes becoming the default. */
  function loadStoredLang() {
    state.lang = normalizeLang(storage.get(LANG_KEY));
  }

  return {
    t, labels, addDynamicLabels, refreshDynamicLabels, applyLabels, announceLang, applyLang, setLang, adoptLang, loadStoredLang,
    actions: { setLang },
  };
}
