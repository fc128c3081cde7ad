// String tables, label tables and help texts, read from src/app and turned into inline scripts.
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { exampleWordsFile } from '../../src/app/examples/templates/sample.js';
import { PAGE_LANGS, stringsFile } from '../../src/app/shell/i18n.js';
import { jsonForScript } from './html.mjs';

const LABELS_FILE = 'labels.json';
const REQUIRED_TABLES = ['zh', 'en'];

/** A string table is a flat JSON object of strings; anything else is an error naming the file. */
export function validateStringTable(name, value) {
  if (!value || typeof value !== 'object' || Array.isArray(value)) {
    throw new Error(`${name}: a string table must be a JSON object`);
  }
  for (const [key, text] of Object.entries(value)) {
    if (typeof text !== 'string') throw new Error(`${name}: value of "${key}" must be a string`);
  }
  return value;
}

/**
 * The page carries the string tables of the default and the fallback language; every other
 * table is a script beside the page (stringFiles), loaded when its language is chosen. The
 * tables join one object whichever comes first: the head script may start a table's load
 * before this script runs. The name of the default AI preset is read in every language at
 * once (a preset still carrying the default name of another language is renamed), so those
 * texts come along as a list.
 */
export function i18nScript(tables, labels) {
  const inline = Object.fromEntries(PAGE_LANGS.filter((code) => tables[code]).map((code) => [code, tables[code]]));
  const presetNames = [...new Set(Object.keys(tables).sort().map((code) => tables[code].aiPresetDefault).filter(Boolean))];
  return `window.__TOVA_I18N__=Object.assign(window.__TOVA_I18N__||{},${jsonForScript(inline)});`
    + `window.__TOVA_PRESET_NAMES__=${jsonForScript(presetNames)};`
    + `window.__TOVA_LABELS__=${jsonForScript(labels)};`;
}

/** The scripts of the string tables the page does not carry: each adds its table to window.__TOVA_I18N__. */
export function stringFiles(tables) {
  return Object.keys(tables).filter((code) => !PAGE_LANGS.includes(code)).sort().map((code) => ({
    path: stringsFile(code),
    text: `(window.__TOVA_I18N__||(window.__TOVA_I18N__={}))[${jsonForScript(code)}]=${jsonForScript(tables[code])};\n`,
  }));
}

/**
 * The page holds only the list of languages that have a help document; each document is a
 * script of its own beside the page (lazy/help-<code>.js), loaded when the help opens.
 */
export function helpScript(help) {
  return `window.__TOVA_HELP__=${jsonForScript({ languages: Object.keys(help).sort() })};`;
}

/** Where a language's help document goes, relative to the page (the page loads it from there). */
export function helpFilePath(code) {
  return `lazy/help-${code}.js`;
}

/** The scripts of the help documents: each registers its text as window.TovaHelp[code]. */
export function helpFiles(help) {
  return Object.keys(help).sort().map((code) => ({
    path: helpFilePath(code),
    text: `(window.TovaHelp||(window.TovaHelp={}))[${jsonForScript(code)}]=${jsonForScript(help[code])};\n`,
  }));
}

/**
 * The scripts of the example documents' words in the languages the page does not carry:
 * each registers its words as window.TovaExamples[code].
 */
export function exampleFiles(wordsByLang) {
  return Object.keys(wordsByLang).filter((code) => !PAGE_LANGS.includes(code)).sort().map((code) => ({
    path: exampleWordsFile(code),
    text: `(window.TovaExamples||(window.TovaExamples={}))[${jsonForScript(code)}]=${jsonForScript(wordsByLang[code])};\n`,
  }));
}

function readJson(file) {
  try {
    return JSON.parse(readFileSync(file, 'utf8'));
  } catch (err) {
    throw new Error(`${file}: ${err.message}`);
  }
}

function sortedFiles(dir, ext) {
  if (!existsSync(dir)) return [];
  return readdirSync(dir).filter((f) => f.endsWith(ext)).sort();
}

/** Reads every <code>.json and labels.json of dir; missing files give empty tables and a warning. */
export function readStringTables(dir, warn) {
  const tables = {};
  for (const file of sortedFiles(dir, '.json')) {
    if (file === LABELS_FILE) continue;
    tables[basename(file, '.json')] = validateStringTable(file, readJson(join(dir, file)));
  }
  for (const code of REQUIRED_TABLES) {
    if (!tables[code]) warn(`string table ${code}.json is missing in ${dir}; using an empty table`);
  }
  let labels = {};
  const labelsFile = join(dir, LABELS_FILE);
  if (existsSync(labelsFile)) {
    labels = readJson(labelsFile);
    if (!labels || typeof labels !== 'object' || Array.isArray(labels)) {
      throw new Error(`${labelsFile}: the label tables must be a JSON object`);
    }
  } else {
    warn(`${LABELS_FILE} is missing in ${dir}; using empty label tables`);
  }
  return { tables, labels };
}

// A help document's name is a language code: it becomes part of a file name the page scheme serves.
const HELP_NAME = /^[a-z]{2,3}$/;

/** Help documents by language code (the file name without ".md"); an absent folder gives {}. */
export function readHelpTexts(dir) {
  const help = {};
  for (const file of sortedFiles(dir, '.md')) {
    const code = basename(file, '.md');
    if (!HELP_NAME.test(code)) throw new Error(`${join(dir, file)}: a help document is named by its language code (such as en.md)`);
    help[code] = readFileSync(join(dir, file), 'utf8');
  }
  return help;
}
