// The window's documents as tabs: switching, loading into the editor, dirty tracking,
// new and close, the empty state and the window title. Opening and saving files live in
// documents.js; the object returned carries both.
import { createConfirmDialogs } from './confirm-view.js';
import { createDocuments } from './documents.js';
import { installDocLinks } from './doc-links-view.js';
import { installLocalFiles } from './local-files-view.js';
import {
  APP_TITLE, fileTypeOf, findTabByPath, makeTab, nextActiveIndex, windowTitle,
} from './model.js';
import { createStrip } from './strip-view.js';

/**
 * Emits "tab-leaving" before the active tab changes, "tab-switched" once another tab's
 * text is in the editor and "tab-closed" after a close; marks the active tab dirty on
 * "text-edited" and renames untitled tabs on "language-changed". Parts that join later:
 * join('exporter', { placeImagesOnSave }) (see documents.js); "save as" in any format is the
 * exporter's action.
 */
export function createTabs({ doc, state, t, editor, bridge, events, toast }) {
  const main = doc.getElementById('main');

  const activeTab = () => state.tabs.find((tab) => tab.id === state.activeId) ?? null;
  const tabById = (id) => state.tabs.find((tab) => tab.id === id) ?? null;

  function createTab(fields) {
    const tab = makeTab(state.nextTabId++, fields);
    state.tabs.push(tab);
    return tab;
  }

  /** The tabs of a restored session, built elsewhere and taken as they are (during boot only). */
  function adoptTabs(records, activeId, nextId) {
    state.tabs.push(...records);
    state.nextTabId = Math.max(state.nextTabId, nextId);
    if (state.tabs.some((tab) => tab.id === activeId)) state.activeId = activeId;
  }

  function setFileName(name) {
    const tab = activeTab();
    const shown = name || t('untitled');
    if (tab) tab.name = shown;
    doc.title = windowTitle(shown);
    renderTabs();
  }

  function updateEmptyState() {
    const empty = state.tabs.length === 0;
    main.classList.toggle('no-tabs', empty);
    if (!empty) return;
    state.activeId = null;
    doc.title = APP_TITLE;
    if (editor.length > 0) putText(null);
    doc.getElementById('preview').replaceChildren();
  }

  const strip = createStrip({ doc, state, t, events }, {
    onSwitch: (id) => switchTab(id),
    onClose: (id) => {
      closeTab(id).catch((err) => console.error('closing a tab failed:', err));
    },
  });

  function renderTabs() {
    strip.renderStrip();
    updateEmptyState();
  }

  /** Replaces the editor text as a load, not an edit: the dirty flag stays as it is. */
  function putText(tab) {
    state.loadingText = true;
    try {
      editor.value = tab ? tab.content : '';
    } finally {
      state.loadingText = false;
    }
  }

  /** Forgets the editor's undo history, so that undo never crosses a load. */
  function resetHistory() {
    editor.resetHistory();
  }

  function restoreSelection(tab) {
    editor.setSelectionRange(tab.selStart, tab.selEnd);
  }

  /** The boot sequence's load of the active tab: text, selection and a fresh undo history. */
  function putActiveText() {
    const tab = activeTab();
    putText(tab);
    if (tab) restoreSelection(tab);
    resetHistory();
    return tab;
  }

  function storeEditorIntoActive() {
    const tab = activeTab();
    if (!tab) return;
    tab.content = editor.value;
    tab.scrollTop = editor.scrollTop;
    tab.selStart = editor.selectionStart;
    tab.selEnd = editor.selectionEnd;
  }

  /** Puts a tab's text, selection, undo history and scroll position in place (null: none). */
  function loadTab(tab) {
    putText(tab);
    if (!tab) {
      resetHistory();
      return;
    }
    restoreSelection(tab);
    resetHistory();
    doc.title = windowTitle(tab.name);
    editor.scrollTop = tab.scrollTop;
  }

  function switchTab(id) {
    if (id === state.activeId) return;
    const target = tabById(id);
    if (!target) return;
    // During boot the sequence itself loads the active tab once everything is ready.
    if (state.booting) {
      state.activeId = id;
      return;
    }
    events.emit('tab-leaving', { tab: activeTab(), closing: false });
    storeEditorIntoActive();
    state.activeId = id;
    loadTab(target);
    renderTabs();
    events.emit('tab-switched', { tab: target, reason: 'switch' });
  }

  /** An edit of the active tab's text; loads never call this. */
  function markDirty() {
    const tab = activeTab();
    if (!tab || tab.dirty) return;
    tab.dirty = true;
    renderTabs();
  }
  // Before any other subscriber: whoever reacts to an edit sees the tab dirty.
  events.on('text-edited', ({ load }) => {
    if (!load) markDirty();
  }, { order: -10, name: 'tabs' });

  function newFile() {
    const tab = createTab({ name: t('untitled') });
    switchTab(tab.id);
    editor.focus();
    return tab;
  }

  const dialogs = createConfirmDialogs({ doc, t });

  /** Closes a tab, asking first when it has unsaved edits; resolves whether it was closed. */
  async function closeTab(id) {
    const tab = tabById(id);
    if (!tab) return false;
    if (tab.dirty) {
      const choice = await dialogs.confirmCloseDialog();
      if (choice === 'save') {
        if (!state.tabs.includes(tab)) return false;
        switchTab(tab.id);
        if (!(await docs.saveFile(tab)) || tab.dirty) return false;
      } else if (choice !== 'discard') {
        return false;
      }
    }
    // The list may have changed while the dialog was open.
    const index = state.tabs.indexOf(tab);
    if (index < 0) return false;
    const wasActive = state.activeId === tab.id;
    if (wasActive) events.emit('tab-leaving', { tab, closing: true });
    state.tabs.splice(index, 1);
    releaseFiles(tab);
    let next = null;
    if (wasActive) {
      next = state.tabs[nextActiveIndex(state.tabs.length, index)] ?? null;
      state.activeId = next ? next.id : null;
      loadTab(next);
    }
    renderTabs();
    if (wasActive) events.emit('tab-switched', { tab: next, reason: 'close' });
    events.emit('tab-closed', { tab });
    return true;
  }

  /** The host forgets this window's hold on a closed tab's file, and its draft images go. */
  function releaseFiles(tab) {
    if (!state.bridge) return;
    if (tab.path) {
      bridge.invoke('unregister_file', { path: tab.path })
        .catch((err) => console.warn('unregister_file failed:', tab.path, err));
    } else if (tab.imgDir) {
      bridge.invoke('remove_dir', { path: tab.imgDir })
        .catch((err) => console.warn('removing the draft image folder failed:', tab.imgDir, err));
    }
  }

  const closeFile = () => (state.activeId === null ? Promise.resolve(false) : closeTab(state.activeId));

  /** "focus-file": switch to the tab holding exactly that path; never opens one. */
  function focusFile(path) {
    const tab = findTabByPath(state.tabs, path);
    if (tab) switchTab(tab.id);
  }

  const core = {
    activeTab, createTab, adoptTabs, fileTypeOf, setFileName, updateEmptyState, renderTabs, putActiveText,
    storeEditorIntoActive, loadTab, switchTab, markDirty, newFile, closeTab, closeFile, focusFile,
    putText, resetHistory,
    confirmCloseDialog: dialogs.confirmCloseDialog,
    confirmOverwriteDialog: dialogs.confirmOverwriteDialog,
  };
  // Untitled tabs take the new language's name for "untitled"; before anyone reads the title.
  events.on('language-changed', () => setFileName(activeTab()?.name), { order: -10, name: 'tabs' });

  const parts = { exporter: null };
  /** A part that joins the documents later (the exporter). */
  function join(name, part) {
    if (!(name in parts)) throw new Error(`tabs: unknown part ${name}`);
    parts[name] = part;
  }

  const docs = createDocuments({ doc, state, t, editor, bridge, events, toast, parts }, core);
  installLocalFiles({ doc, toast, t }, docs);
  installDocLinks({ doc, bridge }, docs);
  const actions = {
    newFile,
    openFile: docs.openFile,
    closeFile,
    saveFile: () => docs.saveFile(),
  };
  return Object.freeze({ ...core, ...docs, join, actions });
}
