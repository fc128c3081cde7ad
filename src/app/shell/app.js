// Wires the page of one window together and starts its boot sequence.
import { createAiWindow } from '../ai/ai-window.js';
import { createBridge } from '../bridge/bridge.js';
import { createEditor } from '../editor/editor-view.js';
import { createStatus } from '../editor/status-view.js';
import { installEditorSurface } from '../editor/surface.js';
import { createDrops } from '../images/drops.js';
import { createDiagrams } from '../render/diagrams.js';
import { configureMarkdown, createRenderer } from '../render/render.js';
import { createSession } from '../session/session.js';
import { createCloseGuard } from '../tabs/close-guard.js';
import { createTabs } from '../tabs/tabs-view.js';
import { createViewerWindow } from '../viewer/viewer-window.js';
import { createWorkspace } from '../wiki/workspace.js';
import { boot } from './boot.js';
import { installDragFeedback } from './drag-feedback.js';
import { installHostEvents } from './events.js';
import { installFrameLabels } from './frame-labels.js';
import { installKeys } from './keys-view.js';
import { createLanguage } from './lang-view.js';
import { installExternalLinks } from './links.js';
import { createMenuHandler } from './menu.js';
import { createState } from './state.js';
import { createStorage } from './storage.js';
import { createTheme } from './theme-view.js';
import { createToast } from './toast.js';
import { installToolbar } from './toolbar-view.js';
import { createViewModes } from './view-mode-view.js';
import { createZoom } from './zoom-view.js';

export function startPage(win, vendor) {
  const doc = win.document;
  const bridge = createBridge(win);
  const state = createState({ label: bridge.label, bridge: bridge.available });
  const ctx = { win, doc, vendor, bridge, state, storage: createStorage(win) };

  ctx.toast = createToast(doc.getElementById('toast'));
  ctx.editor = createEditor({ cm: vendor.cm, placeholder: doc.getElementById('editor') });
  configureMarkdown(vendor);
  ctx.diagrams = createDiagrams(ctx);
  ctx.session = createSession(ctx);
  ctx.tabs = createTabs(ctx);
  ctx.render = createRenderer(ctx);
  ctx.lang = createLanguage(ctx);
  ctx.t = ctx.lang.t;
  ctx.status = createStatus({ doc, editor: ctx.editor, t: ctx.t, activeTab: ctx.tabs.activeTab });
  ctx.theme = createTheme(ctx);
  ctx.viewModes = createViewModes(ctx);
  ctx.viewer = createViewerWindow(ctx);
  ctx.zoom = createZoom(ctx);
  ctx.ai = createAiWindow(ctx);
  ctx.workspace = createWorkspace(ctx);
  ctx.drops = createDrops(ctx);
  ctx.closeGuard = createCloseGuard(ctx);

  /** Flips scroll synchronisation of the two panes (not persisted). */
  const toggleSync = () => {
    state.syncScroll = !state.syncScroll;
  };
  // Actions of the menu table that exist so far; ids of the others do nothing.
  ctx.actions = {
    toggleTheme: ctx.theme.toggleTheme,
    toggleSync,
    setViewMode: ctx.viewModes.setViewMode,
    setLang: ctx.lang.setLang,
    closeWindow: ctx.closeGuard.closeWindow,
    newFile: ctx.tabs.newFile,
    openFile: ctx.tabs.openFile,
    closeFile: ctx.tabs.closeFile,
    saveFile: () => ctx.tabs.saveFile(),
    // Until a format chooser exists, "save as" keeps the document's own format.
    saveAs: () => (ctx.tabs.activeTab()?.type === 'html' ? ctx.tabs.saveAsHtml() : ctx.tabs.saveAsMarkdown()),
  };
  ctx.handleMenu = createMenuHandler(ctx.actions);
  installEditorSurface(ctx);

  installToolbar(ctx);
  installFrameLabels(ctx);
  ctx.dragFeedback = installDragFeedback(ctx);
  installExternalLinks(ctx);
  installKeys(ctx);
  installHostEvents(ctx);

  ctx.editor.addChangeListener(() => {
    if (!state.loadingText) ctx.render.scheduleRender({ edit: true });
  });
  ctx.editor.addEventListener('keyup', () => ctx.status.updateCursor());
  ctx.editor.addEventListener('click', () => ctx.status.updateCursor());

  const ready = boot(ctx);
  ready.catch((err) => console.error('boot failed:', err));

  // Handle for the developer console and the end-to-end tests.
  win.tova = Object.freeze({
    state,
    ready,
    editor: ctx.editor,
    render: (force, profile) => ctx.render.render(force, profile),
    tabs: ctx.tabs,
    handleMenu: ctx.handleMenu,
    toast: ctx.toast,
    t: ctx.t,
    setLang: ctx.lang.setLang,
    setViewMode: ctx.viewModes.setViewMode,
    toggleTheme: ctx.theme.toggleTheme,
    toggleSync,
  });
  return ctx;
}
