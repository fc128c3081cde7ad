// The interface language: labels of the page, the text direction and the host menu language.
import { guard, settle } from './guard.js';
import { LANG_KEY, LANGUAGES, labelsFor, normalizeLang, stringsFile, textDirection, translate } from './i18n.js';

/**
 * The strings of the current language: { t(key), labels(table), hasStrings(code),
 * loadStrings(code) }. The page carries the tables of the default and the fallback
 * language; another language's table is loaded when that language is chosen (until then
 * its texts come from the fallback).
 */
export function createTranslator({ win, state, libs }) {
  // Read at each use: tables loaded later join this object.
  const tables = () => win.__TOVA_I18N__ || {};
  const labelTables = win.__TOVA_LABELS__ || {};
  const t = (key) => translate(tables(), state.lang, key);
  /** One small label table ("colorBtn", "zoom", "viewer", ...) in the current language. */
  const labels = (table) => labelsFor(labelTables, table, state.lang);
  const hasStrings = (code) => !LANGUAGES.includes(code) || Object.hasOwn(tables(), code);
  /** Resolves once the language's table is in the page; rejects when it cannot be loaded. */
  const loadStrings = (code) => (hasStrings(code)
    ? Promise.resolve()
    : libs.loadScript(stringsFile(code), () => (Object.hasOwn(tables(), code) ? true : null)));
  return { t, labels, hasStrings, loadStrings };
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

  /**
   * Resolves once state.lang's string table is in the page: at once when the page carries
   * it. A table that cannot be loaded is logged, and the fallback language's texts stand in.
   */
  function loadStrings() {
    const code = state.lang;
    return settle('language', `loading the ${code} strings`, translator.loadStrings(code), { fallback: undefined });
  }

  /**
   * The language is this window's at once; its texts are put in place as soon as its table
   * is in (at once when the page carries it), unless another language was chosen meanwhile.
   * Resolves once they are.
   */
  function adopt(code, by) {
    const lang = normalizeLang(code);
    state.lang = lang;
    storage.set(LANG_KEY, lang);
    if (translator.hasStrings(lang)) {
      applyLang(by);
      return Promise.resolve();
    }
    return loadStrings().then(() => {
      if (state.lang === lang) applyLang(by);
    });
  }

  /** The user chose a language in this window: the host menu and the other windows follow. */
  function setLang(code) {
    const applied = adopt(code, 'user');
    if (state.bridge) {
      bridge.invoke('change_language', { lang: state.lang })
        .catch((err) => console.warn('change_language failed:', err));
    }
    return applied;
  }

  /** "lang-changed" from another window: adopt without telling the host again. */
  function adoptLang(code) {
    return adopt(code, 'host');
  }

  /** The language at boot: "md-lang", unknown codes becoming the default. */
  function loadStoredLang() {
    state.lang = normalizeLang(storage.get(LANG_KEY));
  }

  return {
    t, labels, addDynamicLabels, refreshDynamicLabels, applyLabels, announceLang, applyLang, setLang, adoptLang, loadStoredLang,
    loadStrings, actions: { setLang },
  };
}
