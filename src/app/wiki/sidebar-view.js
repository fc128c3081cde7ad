// The workspace sidebar: its title, its two tabs, the file tree (one folder level per
// "list_dir" request, listed when a folder is expanded) and the backlinks pane.
import { backlinksOf, folderName, inVault } from './wikilinks.js';

const INDENT_PX = 8;
const STEP_PX = 14;
const CARET_OPEN = '▾';
const CARET_SHUT = '▸';

/**
 * listDir(dir): the host's listing (entries { name, path, isDir }; rejects on failure).
 * openFile(path) opens a document; activePath() is the active tab's path ("" without).
 * onHide runs for the hide button; onTab(tab) after a tab button selected "tree" or "links".
 */
export function createSidebar({ doc, t, listDir, openFile, activePath, onHide, onTab }) {
  const $ = (id) => doc.getElementById(id);
  const sidebar = $('sidebar');
  const title = $('sb-title');
  const tabTree = $('sb-tab-tree');
  const tabLinks = $('sb-tab-links');
  const treePane = $('sb-tree');
  const linksPane = $('sb-links');
  // Each tree render replaces the previous one; expansions of an older tree go nowhere.
  let treeGeneration = 0;

  const note = (key) => {
    const p = doc.createElement('div');
    p.className = 'sb-note';
    p.textContent = t(key);
    return p;
  };

  function setVisible(on) {
    sidebar.hidden = !on;
  }

  function setTitle(root) {
    title.textContent = root ? `📁 ${folderName(root)}` : '';
    title.title = root || '';
  }

  /** Shows the pane of "tree" or "links" and marks its tab button. */
  function showTab(tab) {
    const links = tab === 'links';
    tabTree.classList.toggle('active', !links);
    tabLinks.classList.toggle('active', links);
    treePane.hidden = links;
    linksPane.hidden = !links;
  }

  function listing(answer) {
    return Array.isArray(answer) ? answer.filter((e) => e && typeof e.name === 'string' && typeof e.path === 'string') : null;
  }

  function makeNode(entry, depth, dir, expanded) {
    const node = doc.createElement('button');
    node.type = 'button';
    node.className = 'sb-item';
    node.style.paddingInlineStart = `${INDENT_PX + STEP_PX * depth}px`;
    const caret = doc.createElement('span');
    caret.className = 'sb-caret';
    const icon = doc.createElement('span');
    icon.className = 'sb-icon';
    const name = doc.createElement('span');
    name.className = 'sb-name';
    name.textContent = entry.name;
    node.title = entry.name;
    if (depth > 0) {
      node.dataset.depth = String(depth);
      node.dataset.dir = dir;
    }
    if (entry.isDir) {
      node.classList.add('sb-dir');
      node.dataset.folder = entry.path;
      caret.textContent = expanded.has(entry.path) ? CARET_OPEN : CARET_SHUT;
      icon.textContent = '📁';
      node.addEventListener('click', () => toggleFolder(node, entry.path, depth, expanded));
    } else {
      icon.textContent = '📄';
      node.dataset.path = entry.path;
      if (entry.path === activePath()) node.classList.add('active');
      node.addEventListener('click', () => openFile(entry.path));
    }
    node.append(caret, icon, name);
    return node;
  }

  /** Lists the root's entries (expanded: the expanded set, which the tree keeps up to date). */
  async function renderTree(root, expanded) {
    const gen = ++treeGeneration;
    if (!root) {
      treePane.replaceChildren();
      return;
    }
    treePane.replaceChildren(note('sbLoading'));
    let entries = null;
    try {
      entries = listing(await listDir(root));
    } catch (err) {
      console.warn('workspace: listing failed:', root, err);
    }
    if (gen !== treeGeneration) return;
    if (!entries || entries.length === 0) {
      treePane.replaceChildren(note('sbEmpty'));
      return;
    }
    treePane.replaceChildren(...entries.map((e) => makeNode(e, 0, root, expanded)));
  }

  async function toggleFolder(node, path, depth, expanded) {
    const caret = node.querySelector('.sb-caret');
    if (expanded.has(path)) {
      expanded.delete(path);
      caret.textContent = CARET_SHUT;
      for (let next = node.nextElementSibling; next && isInside(next, depth, path); next = node.nextElementSibling) next.remove();
      return;
    }
    expanded.add(path);
    caret.textContent = CARET_OPEN;
    const gen = treeGeneration;
    let entries = null;
    try {
      entries = listing(await listDir(path));
    } catch (err) {
      console.warn('workspace: listing failed:', path, err);
    }
    // Collapsed again, or the tree was drawn anew, while the listing came.
    if (!entries || entries.length === 0 || gen !== treeGeneration || !expanded.has(path) || !node.isConnected) return;
    // A second expansion's answer must not list the children twice.
    if (node.nextElementSibling && node.nextElementSibling.dataset.dir === path) return;
    node.after(...entries.map((e) => makeNode(e, depth + 1, path, expanded)));
  }

  /** Whether a node that follows a folder's node belongs to that folder. */
  function isInside(next, depth, path) {
    return Number(next.dataset.depth || 0) > depth || next.dataset.dir === path;
  }

  /** Marks the node of the active document. */
  function markActive(path) {
    for (const node of treePane.querySelectorAll('.sb-item[data-path]')) {
      node.classList.toggle('active', Boolean(path) && node.dataset.path === path);
    }
  }

  /**
   * The backlinks of the document at `path`: index null (none or failed), root the vault.
   * rel is the document's vault-relative path ("" outside the vault).
   */
  function renderLinks({ index, root, path, rel }) {
    if (!index || !Array.isArray(index.links)) {
      linksPane.replaceChildren(note('sbEmpty'));
      return;
    }
    if (!path || !root) {
      linksPane.replaceChildren(note('sbLinksHint'));
      return;
    }
    const links = backlinksOf(index.links, rel);
    if (links.length === 0) {
      linksPane.replaceChildren(note('sbNoBacklinks'));
      return;
    }
    linksPane.replaceChildren(...links.map((link) => {
      const src = String(link.src || '');
      const item = doc.createElement('button');
      item.type = 'button';
      item.className = 'sb-bl-item';
      const from = doc.createElement('span');
      from.className = 'sb-bl-src';
      from.textContent = src.slice(src.lastIndexOf('/') + 1);
      const ctx = doc.createElement('span');
      ctx.className = 'sb-bl-ctx';
      ctx.textContent = `[[${link.target}${link.alias ? `|${link.alias}` : ''}]]`;
      item.append(from, ctx);
      item.title = inVault(root, src);
      item.addEventListener('click', () => openFile(inVault(root, src)));
      return item;
    }));
  }

  tabTree.addEventListener('click', () => onTab('tree'));
  tabLinks.addEventListener('click', () => onTab('links'));
  $('sb-close').addEventListener('click', () => onHide());

  return { setVisible, setTitle, showTab, renderTree, markActive, renderLinks };
}
