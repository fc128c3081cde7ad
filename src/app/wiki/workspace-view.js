// The workspace (vault) of this window: a folder opened in the sidebar, its index of
// documents and wikilinks from the host, and what follows from them: page links that
// resolve, the file tree and the backlinks of the active document.
import { WORKSPACE_KEY } from '../session/storage-keys.js';
import { errorText } from '../shell/errors.js';
import { guard, settle } from '../shell/guard.js';
import { createSidebar } from './sidebar-view.js';
import {
  inVault, pageResolver, readStoredWorkspace, resolveWikiPage, trimFolder, vaultRelative, wikilinkFeature,
} from './wikilinks.js';

/**
 * Offers toggleSidebar, closeWorkspace and openFolder as actions, and openWorkspace,
 * restoreWorkspace, initSidebar, jumpToWikiPage and the wikilink feature (joined to the
 * renderer here) to the parts composed after it. Refreshes the index after every save
 * ("document-saved"), follows the active tab ("tab-switched") and emits
 * "workspace-index-changed" when a new index is in.
 */
export function createWorkspace({ win, doc, bridge, state, events, storage, t, toast, tabs, render }) {
  const ws = {
    root: '',
    show: false,
    tab: 'tree',
    expanded: new Set(),
    index: null,
    // Index requests made so far; only the answer to the latest is kept.
    indexAt: 0,
  };

  const activePath = () => tabs.activeTab()?.path || '';
  const relOfActive = () => vaultRelative(activePath(), ws.root);

  const wikilinks = wikilinkFeature(() => ({
    resolve: pageResolver(ws.index, ws.root, activePath()),
    pendingTitle: t('wikiPending'),
  }));
  render.join('wikilinks', wikilinks);

  const sidebar = createSidebar({
    doc,
    t,
    listDir: (dir) => bridge.invoke('list_dir', { dir }),
    openFile: (path) => tabs.openPath(path),
    activePath,
    onHide: () => toggleWorkspace(),
    onTab: (tab) => showTab(tab),
  });

  function store() {
    storage.set(WORKSPACE_KEY, JSON.stringify({ root: ws.root, show: ws.show }));
  }

  const forget = guard('workspace', 'forgetting the stored workspace', () => win.localStorage.removeItem(WORKSPACE_KEY), { level: 'warn' });

  function renderSbTree() {
    return sidebar.renderTree(ws.root, ws.expanded);
  }

  function renderSbLinks() {
    sidebar.renderLinks({ index: ws.index, root: ws.root, path: activePath(), rel: relOfActive() });
  }

  function refreshSbActive() {
    sidebar.markActive(activePath());
  }

  function showTab(tab) {
    ws.tab = tab === 'links' ? 'links' : 'tree';
    sidebar.showTab(ws.tab);
    if (ws.tab === 'links') renderSbLinks();
  }

  /** Asks the host for a new index; an answer overtaken by a later request, or a failure, changes nothing. */
  async function refreshWikiIndex() {
    if (!ws.root || !state.bridge) return false;
    const at = ++ws.indexAt;
    let index;
    try {
      index = await bridge.invoke('scan_wiki_index', { root: ws.root });
    } catch (err) {
      console.warn('workspace: the index could not be built:', ws.root, err);
      return false;
    }
    if (at !== ws.indexAt) return false;
    ws.index = index && typeof index === 'object' ? index : null;
    if (ws.tab === 'links') renderSbLinks();
    events.emit('workspace-index-changed', {});
    render.scheduleRender();
    return true;
  }

  /** Opens a folder as the workspace (an empty one closes it); resolves whether one is open. */
  async function openWorkspace(folder) {
    const root = trimFolder(folder);
    if (!root) {
      closeWorkspace();
      return false;
    }
    ws.root = root;
    ws.expanded = new Set([root]);
    ws.show = true;
    sidebar.setVisible(true);
    sidebar.setTitle(root);
    if (ws.tab === 'links') renderSbLinks();
    settle('workspace', 'index', refreshWikiIndex(), { level: 'warn' });
    store();
    await renderSbTree();
    return true;
  }

  function closeWorkspace() {
    ws.root = '';
    ws.index = null;
    ws.expanded = new Set();
    // An index still on its way belongs to the folder just closed.
    ws.indexAt++;
    sidebar.setVisible(false);
    sidebar.setTitle('');
    renderSbTree();
    store();
    render.scheduleRender();
  }

  async function menuOpenFolder() {
    if (!state.bridge) return false;
    let folder;
    try {
      folder = await bridge.invoke('pick_folder');
    } catch (err) {
      toast(t('openFail') + errorText(err));
      return false;
    }
    return typeof folder === 'string' && folder !== '' ? openWorkspace(folder) : false;
  }

  function toggleWorkspace() {
    if (!ws.root) return menuOpenFolder();
    ws.show = !ws.show;
    sidebar.setVisible(ws.show);
    store();
    return ws.show;
  }

  /** Reopens the workspace of the last run; one whose folder is gone is forgotten. */
  async function restoreWorkspace() {
    const saved = readStoredWorkspace(storage.get(WORKSPACE_KEY));
    if (!saved || !saved.root || !state.bridge) return false;
    let exists;
    try {
      exists = await bridge.invoke('path_exists', { path: saved.root });
    } catch (err) {
      console.warn('workspace: path_exists failed:', saved.root, err);
      return false;
    }
    if (exists !== true) {
      forget();
      return false;
    }
    const opened = openWorkspace(saved.root);
    if (!saved.show) {
      ws.show = false;
      sidebar.setVisible(false);
      store();
    }
    return opened;
  }

  function initSidebar() {
    sidebar.showTab(ws.tab);
    sidebar.setVisible(Boolean(ws.root) && ws.show);
  }

  /** Opens the document a page link leads to. */
  function jumpToWikiPage(page) {
    if (!ws.root || !ws.index) {
      toast(t('wikiNoWorkspace'));
      return null;
    }
    const files = Array.isArray(ws.index.files) ? ws.index.files.map((f) => f && f.path).filter((p) => typeof p === 'string') : [];
    const rel = resolveWikiPage(files, page, relOfActive());
    if (!rel) {
      toast(t('wikiPageNotFound').replace('{p}', page));
      return null;
    }
    return tabs.openPath(inVault(ws.root, rel));
  }

  const on = (event, fn) => events.on(event, fn, { name: 'workspace' });
  on('tab-switched', () => {
    if (!ws.root) return;
    refreshSbActive();
    if (ws.tab === 'links') renderSbLinks();
  });
  on('document-saved', () => {
    if (ws.root) settle('workspace', 'index', refreshWikiIndex(), { level: 'warn' });
  });
  on('language-changed', () => {
    if (ws.root && ws.tab === 'links') renderSbLinks();
  });

  return {
    initSidebar,
    restoreWorkspace,
    openWorkspace,
    closeWorkspace,
    toggleWorkspace,
    menuOpenFolder,
    refreshWikiIndex,
    renderSbTree,
    renderSbLinks,
    refreshSbActive,
    jumpToWikiPage,
    wikilinks,
    actions: { toggleSidebar: toggleWorkspace, closeWorkspace, openFolder: menuOpenFolder },
  };
}
