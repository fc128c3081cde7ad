// Language lookup: interface strings, the small label tables and text direction.

export const LANGUAGES = Object.freeze([
  'zh', 'en', 'fr', 'de', 'ru', 'it', 'ja', 'ko', 'es', 'pt', 'ar', 'hi', 'pa', 'vi', 'id', 'ur', 'mn',
]);
export const DEFAULT_LANG = 'zh';
/**
 * Texts a language lacks (the string tables of most languages leave a few keys out) and
 * members missing from the small label tables come from English: a reader of French or
 * Hindi is far more likely to read English than Chinese.
 */
export const FALLBACK_LANG = 'en';
/** Adding a right-to-left language means adding its code here and nothing else. */
export const RTL_LANGUAGES = new Set(['ar', 'ur']);
export const LANG_KEY = 'md-lang';
/**
 * The string tables the page itself carries: the default language and the fallback. Every
 * other language's table is a script beside the page, loaded when that language is chosen.
 */
export const PAGE_LANGS = Object.freeze([DEFAULT_LANG, FALLBACK_LANG]);

/** Where the string table of a language the page does not carry is loaded from, relative to the page. */
export function stringsFile(code) {
  return `lazy/strings-${code}.js`;
}

export function normalizeLang(code) {
  return LANGUAGES.includes(code) ? code : DEFAULT_LANG;
}

export function textDirection(code) {
  return RTL_LANGUAGES.has(code) ? 'rtl' : 'ltr';
}

function ownText(table, key) {
  if (!table || !Object.prototype.hasOwnProperty.call(table, key)) return undefined;
  const text = table[key];
  return typeof text === 'string' ? text : undefined;
}

/** Text of key in lang, else the English text, else the Chinese text, else the key itself. */
export function translate(tables, lang, key) {
  return ownText(tables?.[lang], key)
    ?? ownText(tables?.[FALLBACK_LANG], key)
    ?? ownText(tables?.[DEFAULT_LANG], key)
    ?? key;
}

/** Replaces the first occurrence of each {name} by its value, literally. */
export function fillPlaceholders(text, values) {
  let out = text;
  for (const [name, value] of Object.entries(values)) out = out.replace(`{${name}}`, () => String(value));
  return out;
}

/**
 * One language's entry of a small label table ("colorBtn", "zoom", "viewer", ...);
 * members missing in that language come from English.
 */
export function labelsFor(labelTables, table, lang) {
  const byLang = labelTables?.[table];
  if (!byLang || typeof byLang !== 'object') return {};
  return { ...(byLang[FALLBACK_LANG] || {}), ...(byLang[lang] || {}) };
}
