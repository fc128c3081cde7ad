// Tab records, path helpers and the small rules of the document life cycle (no DOM).

export const TITLE_SUFFIX = ' — Tova';
export const APP_TITLE = 'Tova';
/** Version of the built-in example templates; raised when a template changes materially. */
export const SAMPLE_VERSION = 2;

export function fileTypeOf(name) {
  return /\.(html?|xhtml)$/i.test(name || '') ? 'html' : 'md';
}

/** Directory and base name, split at the last "/" or "\" (host paths on Windows use backslashes). */
export function splitPath(path) {
  const i = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return i < 0 ? { dir: '', base: path } : { dir: path.slice(0, i), base: path.slice(i + 1) };
}

export function makeTab(id, fields = {}) {
  const name = fields.name ?? '';
  return {
    id,
    name,
    path: fields.path ?? '',
    dir: fields.dir ?? '',
    content: fields.content ?? '',
    type: fields.type ?? fileTypeOf(name),
    dirty: false,
    scrollTop: 0,
    selStart: 0,
    selEnd: 0,
    bibText: '',
    sample: fields.sample ?? null,
    imgDir: null,
    imgSub: null,
  };
}

export function findTabByPath(tabs, path) {
  return tabs.find((tab) => tab.path !== '' && tab.path === path) ?? null;
}

export function windowTitle(name) {
  return name + TITLE_SUFFIX;
}

/** Tooltip of a tab in the strip: its path, or its name when it has none. */
export function tabTooltip(tab) {
  return tab.path || tab.name;
}

/**
 * Which tab becomes active after the tab at `index` was removed, as an index into the
 * remaining `count` tabs: the one now at the same position, else the last; -1 when none is left.
 */
export function nextActiveIndex(count, index) {
  if (count <= 0) return -1;
  return Math.min(Math.max(index, 0), count - 1);
}

/** The tabs with unsaved edits, in tab order. */
export function dirtyTabs(tabs) {
  return tabs.filter((tab) => tab.dirty);
}

/** A file changed on disk since its baseline: both times known and different. */
export function changedOnDisk(baseline, current) {
  return typeof baseline === 'number' && typeof current === 'number' && baseline !== current;
}

const DOC_EXT = /\.(md|markdown|tex|pdf|html?|txt)$/i;

/** A document name without one final document extension ("a.md" → "a", "a.md.txt" → "a.md"). */
export function stripDocExt(name) {
  return name.replace(DOC_EXT, '');
}

/** File name of an HTML download or the proposed name of an HTML save. */
export function htmlFileName(name) {
  return `${stripDocExt(name)}.html`;
}

/**
 * Whether a link in the preview may lead to another document: not a web address,
 * not mail, not an in-page fragment and not empty.
 */
export function isDocLink(href) {
  const h = String(href ?? '').trim();
  if (h === '' || h.startsWith('#')) return false;
  return !/^(https?:\/\/|mailto:)/i.test(h);
}
