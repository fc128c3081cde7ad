// The menu table: which page action each native menu id (or shortcut) runs.
import { guard } from './guard.js';

const FORMAT_IDS = ['bold', 'italic', 'code', 'link', 'h1', 'h2', 'h3', 'quote', 'ul', 'ol', 'task', 'formula', 'image', 'table', 'hr'];
const EXAMPLE_IDS = { 'cite-example': 'cite', 'mermaid-example': 'mermaid', 'wiki-example': 'wiki', 'tova-example': 'tova' };
const VIEW_IDS = { 'view-split': 'split', 'view-editor': 'editor', 'view-preview': 'preview' };
export const LANG_PREFIX = 'lang-';

const TABLE = new Map([
  ['new', ['newFile']],
  ['open', ['openFile']],
  ['open-folder', ['openFolder']],
  ['close-file', ['closeFile']],
  ['save', ['saveFile']],
  ['save-as', ['saveAs']],
  ['convert-md', ['convertToMarkdown']],
  ['convert-html', ['convertToHtml']],
  ['close', ['closeWindow']],
  ['help', ['openHelp']],
  ['find', ['openSearch', false]],
  ['replace', ['openSearch', true]],
  ['toggle-theme', ['toggleTheme']],
  ['sync-scroll', ['toggleSync']],
  ['load-bib', ['loadBib']],
  ['clear-bib', ['unloadBib']],
  ['toggle-sidebar', ['toggleSidebar']],
  ['close-workspace', ['closeWorkspace']],
  ['ai-settings', ['ai-settings']],
  ...FORMAT_IDS.map((id) => [id, ['format', id]]),
  ...Object.entries(EXAMPLE_IDS).map(([id, kind]) => [id, ['openExample', kind]]),
  ...Object.entries(VIEW_IDS).map(([id, mode]) => [id, ['setViewMode', mode]]),
]);

/** { action, args } for a menu id, or null for ids the page does not handle. */
export function resolveMenu(id) {
  if (typeof id !== 'string') return null;
  if (id.startsWith(LANG_PREFIX) && id.length > LANG_PREFIX.length) {
    return { action: 'setLang', args: [id.slice(LANG_PREFIX.length)] };
  }
  const entry = TABLE.get(id);
  return entry ? { action: entry[0], args: entry.slice(1) } : null;
}

/**
 * handleMenu(id) over an action registry. Actions of features that are not present
 * are simply absent, so their ids do nothing. Returns whether an action ran.
 */
export function createMenuHandler(actions, log = console) {
  return function handleMenu(id) {
    const entry = resolveMenu(id);
    const fn = entry && actions[entry.action];
    if (typeof fn !== 'function') return false;
    guard('menu', `action "${id}"`, fn, { log })(...entry.args);
    return true;
  };
}
