// Opening and saving documents through the host's file commands; in standalone mode the
// page's own file chooser and downloads stand in for them.
import { errorText } from '../shell/errors.js';
import { chooseLocalFile, downloadText } from './local-files-view.js';
import {
  changedOnDisk, fileTypeOf, findTabByPath, htmlFileName, isDocLink, splitPath, stripDocExt, windowTitle,
} from './model.js';
import { guard } from '../shell/guard.js';

const MD_TYPE = 'text/markdown;charset=utf-8';
const HTML_TYPE = 'text/html;charset=utf-8';

/**
 * tabs: the tab operations of tabs-view.js; parts.exporter (optional, read at call time)
 * places a document's images when it is saved elsewhere. Emits "document-renamed",
 * "document-saved" and "preview-outdated".
 */
export function createDocuments({ doc, state, t, editor, bridge, events, toast, parts }, tabs) {
  const invoke = (cmd, args) => bridge.invoke(cmd, args);
  const isActive = (tab) => tab.id === state.activeId;

  /** The text that a save writes: the editor's for the active tab, the record's otherwise. */
  const textOf = (tab) => (isActive(tab) ? editor.value : tab.content);

  async function fileMtime(path, ask = invoke) {
    try {
      const m = await ask('file_mtime', { path });
      return typeof m === 'number' ? m : null;
    } catch (err) {
      console.warn('file_mtime failed:', path, err);
      return null;
    }
  }

  /** Takes the file's modification time as the tab's baseline; an unknown time keeps the old one. */
  async function recordMtime(tab) {
    if (!state.bridge || !tab.path) return;
    const m = await fileMtime(tab.path);
    if (m !== null) tab.mtime = m;
  }

  function openAsTab({ name, path = '', content }) {
    const shown = name || t('untitled');
    const tab = tabs.createTab({
      name: shown, path, dir: path ? splitPath(path).dir : '', content: content ?? '', type: fileTypeOf(shown),
    });
    tabs.switchTab(tab.id);
    toast(t('opened') + shown);
    return tab;
  }

  /** Asks the host whether another window holds the file; it then shows it there. */
  const heldElsewhere = async (path, ask = invoke) => (await ask('claim_file', { path })) === true;

  /** The open dialog (the file chooser in standalone mode); resolves the tab shown, or null. */
  async function openFile() {
    if (!state.bridge) {
      chooseLocalFile(doc);
      return null;
    }
    try {
      const picked = await invoke('pick_and_read');
      if (!picked) return null;
      const path = typeof picked.path === 'string' ? picked.path : '';
      if (path && (await heldElsewhere(path))) return null;
      const existing = path ? findTabByPath(state.tabs, path) : null;
      if (existing) {
        tabs.switchTab(existing.id);
        return existing;
      }
      const tab = openAsTab({ name: picked.name, path, content: picked.content });
      await recordMtime(tab);
      return tab;
    } catch (err) {
      toast(t('openFail') + errorText(err));
      return null;
    }
  }

  /** A file read by the page itself (standalone mode): a new tab without a path. */
  const openLocalText = (name, content) => openAsTab({ name, content });

  /**
   * Opens a file by path in a new tab, or switches to the tab that has it. The host is
   * asked for the file's owner, text and time together; text and time are dropped when
   * another window holds the file.
   */
  async function openPath(path) {
    // The window's own file was asked for as the page loaded: those answers are taken.
    const ask = (cmd, args) => bridge.askEarly(cmd, args);
    try {
      const claimed = heldElsewhere(path, ask);
      const reading = bridge.readText(path, { early: true });
      const stamped = state.bridge ? fileMtime(path, ask) : Promise.resolve(null);
      reading.catch(() => {});
      if (await claimed) return null;
      const content = await reading;
      let tab = findTabByPath(state.tabs, path);
      if (tab) {
        tabs.switchTab(tab.id);
      } else {
        tab = openAsTab({ name: splitPath(path).base, path, content });
        const m = await stamped;
        if (m !== null) tab.mtime = m;
      }
      invoke('register_file', { path }).catch((err) => console.warn('register_file failed:', path, err));
      return tab;
    } catch (err) {
      toast(t('openFail') + errorText(err));
      return null;
    }
  }

  /** A link in the preview to another document: opened in its own tab, never in place. */
  async function openLinkInNewTab(href) {
    if (!state.bridge || !isDocLink(href)) return null;
    let path = null;
    try {
      path = await invoke('resolve_doc_link', { baseDir: tabs.activeTab()?.dir || '', href });
    } catch (err) {
      console.warn('resolve_doc_link failed:', href, err);
      return null;
    }
    if (typeof path !== 'string' || path === '') return null;
    return openPath(path);
  }

  /**
   * After writing `content`: a tab stays dirty only if it was edited while the write was
   * under way. A tab left during the write holds its newer text in its record: keep that.
   */
  function settleDirty(tab, content, unsaved = false) {
    const now = textOf(tab);
    if (isActive(tab) || now === content) tab.content = content;
    tab.dirty = unsaved || now !== content;
  }

  function showIdentity(tab) {
    tabs.renderTabs();
    events.emit('document-renamed', { tab });
    if (isActive(tab)) doc.title = windowTitle(tab.name);
  }

  /** Gives a tab the identity of the file it was saved as; the host records this window as its holder. */
  function adoptPath(tab, path, type) {
    const oldPath = tab.path;
    const { dir, base } = splitPath(path);
    // Another folder or format changes what the preview shows (relative images, the HTML path).
    const looksChanged = tab.type !== type || tab.dir !== dir;
    Object.assign(tab, { path, dir, name: base, type });
    if (oldPath && oldPath !== path) {
      invoke('unregister_file', { path: oldPath }).catch((err) => console.warn('unregister_file failed:', oldPath, err));
    }
    invoke('register_file', { path }).catch((err) => console.warn('register_file failed:', path, err));
    if (looksChanged) events.emit('preview-outdated', { tab });
  }

  async function reloadFromDisk(tab) {
    let text;
    try {
      text = (await bridge.readText(tab.path)) ?? '';
    } catch (err) {
      toast(t('openFail') + errorText(err));
      return;
    }
    tab.content = text;
    tab.dirty = false;
    if (isActive(tab)) {
      const { selectionStart, selectionEnd, scrollTop } = editor;
      tabs.putText(tab);
      editor.setSelectionRange(selectionStart, selectionEnd);
      tabs.resetHistory();
      editor.scrollTop = scrollTop;
    }
    await recordMtime(tab);
    tabs.renderTabs();
    events.emit('preview-outdated', { tab });
    toast(t('reloaded'));
  }

  async function writeTab(tab) {
    const content = textOf(tab);
    try {
      await invoke('write_file_at', { path: tab.path, content });
    } catch (err) {
      toast(t('saveFail') + errorText(err));
      return false;
    }
    settleDirty(tab, content);
    // The save's own change of the file is never taken for another program's.
    await recordMtime(tab);
    tabs.renderTabs();
    toast(t('saved'));
    events.emit('document-saved', { tab });
    return true;
  }

  /**
   * Saves a tab (the active one by default); resolves whether the file was written.
   * A file changed on disk since its baseline is never overwritten without asking.
   */
  async function saveFile(tab = tabs.activeTab()) {
    if (!tab) return false;
    if (!state.bridge || !tab.path) return tab.type === 'html' ? saveAsHtml(tab) : saveAsMarkdown(tab);
    if (changedOnDisk(tab.mtime, await fileMtime(tab.path))) {
      const choice = await tabs.confirmOverwriteDialog();
      if (choice === 'reload') await reloadFromDisk(tab);
      if (choice !== 'overwrite') return false;
    }
    return writeTab(tab);
  }

  /**
   * Image placement for a document's new location; missing placement counts as success.
   * saved.text is what was written; the placement replaces it when it writes the file again,
   * and sets saved.notice to a message for the user.
   */
  async function placeImages(tab, oldPath, newPath, saved) {
    const { exporter } = parts;
    const place = exporter && exporter.placeImagesOnSave;
    if (typeof place !== 'function') return true;
    const placed = guard('export', 'placing images', place, { fallback: false });
    return (await placed.call(exporter, tab, oldPath, newPath, saved)) !== false;
  }

  function download(tab, name, content, type) {
    downloadText(doc, name, content, type);
    settleDirty(tab, content);
    tabs.renderTabs();
    toast(t('downloaded') + name);
    return true;
  }

  /** Save as Markdown under a new name; resolves whether everything (images included) was placed. */
  async function saveAsMarkdown(tab = tabs.activeTab()) {
    if (!tab) return false;
    const content = textOf(tab);
    if (!state.bridge) return download(tab, tab.name || t('untitled'), content, MD_TYPE);
    const oldPath = tab.path;
    let path;
    try {
      path = await invoke('save_as', { content, defaultName: tab.name });
    } catch (err) {
      toast(t('saveFail') + errorText(err));
      return false;
    }
    if (typeof path !== 'string' || path === '') return false;
    return adoptSavedMarkdown(tab, content, oldPath, path);
  }

  /** Writes the tab's text as Markdown to a chosen path and takes that identity; resolves as saveAsMarkdown. */
  async function saveMarkdownAt(tab, path) {
    const content = textOf(tab);
    try {
      await invoke('write_file_at', { path, content });
    } catch (err) {
      toast(t('saveFail') + errorText(err));
      return false;
    }
    return adoptSavedMarkdown(tab, content, tab.path, path);
  }

  /** After `content` was written to `path`: the images placed, then the file's identity taken. */
  async function adoptSavedMarkdown(tab, content, oldPath, path) {
    const saved = { text: content };
    const placed = await placeImages(tab, oldPath, path, saved);
    adoptPath(tab, path, 'md');
    settleDirty(tab, saved.text, !placed);
    await recordMtime(tab);
    showIdentity(tab);
    // A renamed image folder is worth more than "saved", which it implies.
    toast(placed ? saved.notice || t('saved') : `${t('saveFail')} images`);
    return placed;
  }

  /** Save as an HTML file; resolves whether it was written. */
  async function saveAsHtml(tab = tabs.activeTab()) {
    if (!tab) return false;
    const content = textOf(tab);
    const name = tab.name || t('untitled');
    if (!state.bridge) return download(tab, htmlFileName(name), content, HTML_TYPE);
    let path;
    try {
      path = await invoke('pick_save_path', { defaultName: stripDocExt(name), format: 'html' });
      if (typeof path !== 'string' || path === '') return false;
      await invoke('write_file_at', { path, content });
    } catch (err) {
      toast(t('saveFail') + errorText(err));
      return false;
    }
    adoptPath(tab, path, 'html');
    settleDirty(tab, content);
    await recordMtime(tab);
    showIdentity(tab);
    toast(t('saved'));
    return true;
  }

  return {
    recordMtime, openFile, openLocalText, openPath, openLinkInNewTab, saveFile, saveAsMarkdown, saveMarkdownAt, saveAsHtml,
  };
}
