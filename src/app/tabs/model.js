// Tab records and path helpers (no DOM).

export const TITLE_SUFFIX = ' — Tova';
export const APP_TITLE = 'Tova';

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
