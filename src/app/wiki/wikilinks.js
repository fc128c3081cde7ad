// Wikilinks: "[[#Heading]]" to a heading of the same document and "[[Page]]" to
// another document of the workspace, each with an optional "|shown text"; resolving a
// page against the workspace index, finding a heading, and the backlinks of a document.
import { escapeHtml } from '../render/escape.js';
import { makeToken } from '../render/tokens.js';
import { restoreTokensInTree } from '../render/tree-tokens.js';

export const WIKI_TAG = 'WIKI';

// Group 1: the target; 2: the alias. The character before the brackets (none at the
// text's start) must not be "!", "\" or "[", nor belong to the previous match:
// scanWikilinks checks it, so that the engine's search can start at the brackets.
const WIKILINK = /\[\[([^[\]\n|]+)(?:\|([^[\]\n]*))?\]\](?!\()/g;
const EXCLAMATION = 0x21;
const BACKSLASH = 0x5c;
const OPEN_BRACKET = 0x5b;

/**
 * Replaces every wikilink of src by its token, within its line. Returns { src, list }:
 * records { heading, page, alias } (heading or page null; alias null when absent or
 * empty) in text order; a token's index is its record's place in the list.
 */
export function scanWikilinks(src) {
  const list = [];
  const pattern = new RegExp(WIKILINK.source, 'g');
  let out = '';
  let last = 0;
  // Where the previous match ended, a link or not: the character before a link lies beyond it.
  let end = 0;
  for (let m = pattern.exec(src); m; m = pattern.exec(src)) {
    const at = m.index;
    const before = at > 0 ? src.charCodeAt(at - 1) : -1;
    if (at > 0 && (at - 1 < end || before === EXCLAMATION || before === BACKSLASH || before === OPEN_BRACKET)) {
      pattern.lastIndex = at + 1;
      continue;
    }
    end = pattern.lastIndex;
    const target = m[1].trim();
    if (target === '' || target === '#') continue;
    const alias = m[2] ? m[2] : null;
    list.push(target.startsWith('#')
      ? { heading: target.slice(1).trim(), page: null, alias }
      : { heading: null, page: target, alias });
    // The text between links is joined to the tokens as it goes (see scanCitations).
    out += src.slice(last, at) + makeToken(WIKI_TAG, list.length - 1);
    last = end;
  }
  return { src: last === 0 ? src : out + src.slice(last), list };
}

/**
 * A wikilink's markup. resolve(page) answers whether the workspace has the page (null
 * when there is no index: every page link is pending then); pendingTitle is the tooltip
 * of a page link that cannot be followed.
 */
export function wikilinkHtml(record, { resolve = null, pendingTitle = '' } = {}) {
  if (record.heading !== null) {
    const text = escapeHtml(record.alias ?? record.heading);
    return `<a class="wiki-link" data-wiki-h="${escapeHtml(encodeURIComponent(record.heading))}">${text}</a>`;
  }
  const text = escapeHtml(record.alias ?? record.page);
  if (resolve && resolve(record.page)) {
    return `<a class="wiki-link wiki-page" data-wiki-p="${escapeHtml(encodeURIComponent(record.page))}">${text}</a>`;
  }
  return `<span class="wiki-pending" title="${escapeHtml(pendingTitle)}">${text}</span>`;
}

/** The text a wikilink shows: its alias, else its heading or page. */
export const wikilinkText = (record) => record.alias ?? record.heading ?? record.page;

/**
 * Puts the wikilinks of `list` back into the sanitised tree under root: markup in
 * ordinary text, the shown text inside attribute values and text-only elements; a token
 * without a record disappears. Options as for wikilinkHtml.
 */
export function renderWikilinks(root, list, options = {}) {
  const at = (i) => (i < list.length ? list[i] : null);
  restoreTokensInTree(root, WIKI_TAG, {
    html: (i) => (at(i) ? wikilinkHtml(at(i), options) : null),
    text: (i) => (at(i) ? wikilinkText(at(i)) : null),
  });
}

/**
 * The wikilink feature for a Markdown pipeline: scanWikilinks, and renderWikilinks over
 * the options options() answers at render time (the workspace's resolver then).
 */
export function wikilinkFeature(options = () => ({})) {
  return Object.freeze({
    scanWikilinks,
    renderWikilinks: (root, list) => renderWikilinks(root, list, options()),
  });
}

const withoutMd = (name) => name.replace(/\.md$/i, '');
const withoutMarkdownExt = (name) => name.replace(/\.(md|markdown)$/i, '');
const baseName = (path) => path.slice(path.lastIndexOf('/') + 1);
const folderOf = (path) => (path.includes('/') ? path.slice(0, path.lastIndexOf('/')) : '');

/**
 * The workspace file a page link leads to, or null: files are vault-relative
 * "/"-separated paths in index order, curRel the current document's relative path.
 * The base name must match (case ignored); a candidate in the current folder wins,
 * then a lone candidate, then the shortest path (the earlier one among equals).
 */
export function resolveWikiPage(files, target, curRel = '') {
  if (!files || files.length === 0 || !target) return null;
  const wanted = withoutMd(target).toLowerCase();
  const candidates = files.filter((f) => withoutMarkdownExt(baseName(f)).toLowerCase() === wanted);
  if (candidates.length === 0) return null;
  const here = folderOf(curRel || '');
  const inFolder = candidates.find((f) => folderOf(f) === here);
  if (inFolder) return inFolder;
  if (candidates.length === 1) return candidates[0];
  return candidates.reduce((best, f) => (f.length < best.length ? f : best));
}

const HEADING_LINE = /^#{1,6}[ \t]+(.*)$/;
const escapeRegExp = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/**
 * The offset of the start of the heading line for `heading`, or -1: the exact text
 * first, then ignoring case, then the heading text equal once trimmed and lower-cased,
 * then containing it.
 */
export function findHeadingOffset(text, heading) {
  // White space alone would otherwise be "contained" in the first heading of all.
  if (!heading || !heading.trim()) return -1;
  for (const flags of ['m', 'im']) {
    const m = new RegExp(`^#{1,6}[ \\t]+${escapeRegExp(heading)}[ \\t]*$`, flags).exec(text);
    if (m) return m.index;
  }
  const wanted = heading.trim().toLowerCase();
  const lines = [];
  let at = 0;
  for (const line of text.split('\n')) {
    const m = HEADING_LINE.exec(line);
    if (m) lines.push({ at, title: m[1].replace(/\s+$/, '').trim().toLowerCase() });
    at += line.length + 1;
  }
  const equal = lines.find((l) => l.title === wanted);
  if (equal) return equal.at;
  const containing = lines.find((l) => l.title.includes(wanted));
  return containing ? containing.at : -1;
}

/**
 * The document's path relative to the vault root ("/"-separated), or "" outside it. A
 * sibling folder whose name merely begins with the root's ("/v2" beside "/v") is outside.
 */
export function vaultRelative(path, root) {
  if (!path || !root || !path.startsWith(root)) return '';
  if (!/[/\\]$/.test(root) && path.length > root.length && !'/\\'.includes(path[root.length])) return '';
  return path.slice(root.length).replace(/^[/\\]+/, '').replace(/\\/g, '/');
}

/** The index's links that point at the document with vault-relative path rel, in index order. */
export function backlinksOf(links, rel) {
  if (!rel) return [];
  const relLower = rel.toLowerCase();
  const relNoExt = withoutMarkdownExt(relLower);
  const nameNoExt = withoutMarkdownExt(baseName(relLower));
  return (links || []).filter((link) => {
    const target = withoutMd(String(link.target || '')).toLowerCase();
    return target === nameNoExt || target === relNoExt || target === relLower;
  });
}

// The names pages can be linked by (base name without extension, lower case), per index
// record: built once per index, not once per link and render.
const pageNames = new WeakMap();

function pageNamesOf(index) {
  let names = pageNames.get(index);
  if (!names) {
    names = new Set();
    for (const f of index.files) {
      const path = f && f.path;
      if (typeof path === 'string') names.add(withoutMarkdownExt(baseName(path)).toLowerCase());
    }
    pageNames.set(index, names);
  }
  return names;
}

/**
 * resolve(page) for wikilinkHtml over an index record: whether the page resolves from
 * the document at `path` in the vault at `root`. Null without an index (all pending).
 * Whether a page resolves does not depend on the linking document's folder (that only
 * picks among several candidates), so it is a look-up of the page's name.
 */
export function pageResolver(index, _root, _path) {
  if (!index || !Array.isArray(index.files)) return null;
  const names = pageNamesOf(index);
  return (page) => Boolean(page) && names.has(withoutMd(page).toLowerCase());
}

/** A folder path without its trailing separators (a lone "/" stays). */
export function trimFolder(path) {
  const trimmed = String(path || '').replace(/[/\\]+$/, '');
  return trimmed === '' && path ? String(path)[0] : trimmed;
}

/** A vault-relative path under the root, as an absolute path. */
export function inVault(root, rel) {
  return /[/\\]$/.test(root) ? root + rel : `${root}/${rel}`;
}

/** The last component of a folder path. */
export function folderName(path) {
  const trimmed = trimFolder(path);
  return trimmed.slice(Math.max(trimmed.lastIndexOf('/'), trimmed.lastIndexOf('\\')) + 1) || trimmed;
}

/** The remembered workspace from its stored text, { root, show }; null when absent or unreadable. */
export function readStoredWorkspace(text) {
  if (typeof text !== 'string' || text === '') return null;
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!value || typeof value !== 'object' || typeof value.root !== 'string') return null;
  return { root: value.root, show: value.show !== false };
}
