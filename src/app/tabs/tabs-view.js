// The window's documents as tabs: the strip, switching, loading into the editor,
// opening a path given by the host and the window title.
import { errorText } from '../shell/errors.js';
import { APP_TITLE, fileTypeOf, findTabByPath, makeTab, splitPath, windowTitle } from './model.js';

/** ctx: { doc, state, editor, bridge, t, toast, status, render } (render and status may be set later). */
export function createTabs(ctx) {
  const { doc, state } = ctx;
  const strip = doc.getElementById('tabs');
  const main = doc.getElementById('main');

  const activeTab = () => state.tabs.find((tab) => tab.id === state.activeId) ?? null;

  function createTab(fields) {
    const tab = makeTab(state.nextTabId++, fields);
    state.tabs.push(tab);
    return tab;
  }

  function setFileName(name) {
    const tab = activeTab();
    const shown = name || ctx.t('untitled');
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
    putText(null);
    doc.getElementById('preview').replaceChildren();
  }

  function renderTabs() {
    const items = state.tabs.map((tab) => {
      const el = doc.createElement('div');
      el.className = tab.id === state.activeId ? 'tab active' : 'tab';
      el.title = tab.path || tab.name;
      if (tab.dirty) {
        const dot = doc.createElement('span');
        dot.className = 'tab-dirty';
        el.append(dot);
      }
      const name = doc.createElement('span');
      name.className = 'tab-name';
      name.textContent = tab.name;
      const close = doc.createElement('button');
      close.type = 'button';
      close.className = 'tab-close';
      close.textContent = '×';
      close.title = ctx.t('closeFile');
      el.append(name, close);
      el.addEventListener('click', (ev) => {
        if (!ev.target.closest('.tab-close')) switchTab(tab.id);
      });
      return el;
    });
    strip.replaceChildren(...items);
    updateEmptyState();
  }

  /** Puts a tab's text (none: empty) into the editor as a load, not an edit, and forgets the undo history. */
  function putText(tab) {
    state.loadingText = true;
    try {
      ctx.editor.value = tab ? tab.content : '';
    } finally {
      state.loadingText = false;
    }
    if (tab && (tab.selStart || tab.selEnd)) ctx.editor.setSelectionRange(tab.selStart, tab.selEnd);
    ctx.editor.resetUndo();
    return tab;
  }

  const putActiveText = () => putText(activeTab());

  function storeEditorIntoActive() {
    const tab = activeTab();
    if (!tab) return;
    tab.content = ctx.editor.value;
    tab.scrollTop = ctx.editor.scrollTop;
    tab.selStart = ctx.editor.selectionStart;
    tab.selEnd = ctx.editor.selectionEnd;
  }

  function loadTab(tab) {
    putText(tab);
    ctx.status.updateStats();
    if (!tab) return;
    doc.title = windowTitle(tab.name);
    // The text shows first; the heavier preview follows on the next frame.
    ctx.render.renderNextFrame();
    ctx.editor.scrollTop = tab.scrollTop;
    ctx.status.updateCursor();
  }

  function switchTab(id) {
    if (id === state.activeId) return;
    const target = state.tabs.find((tab) => tab.id === id);
    if (!target) return;
    // During boot the sequence itself loads the active tab once everything is ready.
    if (state.booting) {
      state.activeId = id;
      return;
    }
    ctx.render.cancel();
    storeEditorIntoActive();
    state.activeId = id;
    loadTab(target);
    renderTabs();
  }

  function markDirty() {
    const tab = activeTab();
    if (!tab || tab.dirty) return;
    tab.dirty = true;
    renderTabs();
  }

  /** Opens a file by path in a new tab, or switches to the tab that has it. */
  async function openPath(path) {
    try {
      const content = await ctx.bridge.invoke('read_file_at', { path });
      const existing = findTabByPath(state.tabs, path);
      if (existing) {
        switchTab(existing.id);
        return existing;
      }
      const { dir, base } = splitPath(path);
      const tab = createTab({ name: base, path, dir, content: content ?? '', type: fileTypeOf(base) });
      switchTab(tab.id);
      ctx.toast(ctx.t('opened') + base);
      return tab;
    } catch (err) {
      ctx.toast(ctx.t('openFail') + errorText(err));
      return null;
    }
  }

  /** "focus-file": switch to the tab holding exactly that path; never opens one. */
  function focusFile(path) {
    const tab = findTabByPath(state.tabs, path);
    if (tab) switchTab(tab.id);
  }

  return {
    activeTab, createTab, setFileName, updateEmptyState, renderTabs, putActiveText,
    storeEditorIntoActive, loadTab, switchTab, markDirty, openPath, focusFile,
  };
}
