// Wires the page of one window together and starts its boot sequence.
import { createAiWindow } from '../ai/ai-window.js';
import { createBridge } from '../bridge/bridge.js';
import { createEditor } from '../editor/editor-view.js';
import { createEditorSurface } from '../editor/surface.js';
import { createPageEvents } from '../events/page-events.js';
import { createDrops } from '../images/drops.js';
import { createDiagrams } from '../render/diagrams.js';
import { createRenderer } from '../render/render.js';
import { createScrollSync } from '../scrollsync/scroll-sync.js';
import { createSession } from '../session/session.js';
import { createStatus } from '../status/status-view.js';
import { createCloseGuard } from '../tabs/close-guard.js';
import { createTabs } from '../tabs/tabs-view.js';
import { createViewerWindow } from '../viewer/viewer-window.js';
import { createWorkspace } from '../wiki/workspace.js';
import { createActionTable } from './actions.js';
import { boot } from './boot.js';
import { installDragFeedback } from './drag-feedback.js';
import { installHostEvents } from './events.js';
import { installFrameLabels } from './frame-labels.js';
import { settle } from './guard.js';
import { installKeys } from './keys-view.js';
import { createLanguage, createTranslator } from './lang-view.js';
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
  const events = createPageEvents();
  const ctx = { win, doc, vendor, bridge, state, events, storage: createStorage(win) };

  // Everything a module needs exists before it is created; modules that offer menu and
  // toolbar actions go through `use`, which collects them into the action table.
  const { use, run: runAction, actions } = createActionTable();
  ctx.actions = actions;
  ctx.translator = createTranslator({ win, state });
  ctx.t = ctx.translator.t;
  ctx.toast = createToast(doc.getElementById('toast'));
  ctx.editor = createEditor({ cm: vendor.cm, placeholder: doc.getElementById('editor') });
  ctx.diagrams = createDiagrams(ctx);
  ctx.session = createSession(ctx);
  ctx.tabs = use(createTabs(ctx));
  ctx.render = createRenderer(ctx);
  ctx.lang = use(createLanguage(ctx));
  ctx.status = createStatus({ doc, editor: ctx.editor, events, t: ctx.t, activeTab: ctx.tabs.activeTab });
  ctx.theme = use(createTheme(ctx));
  ctx.viewModes = use(createViewModes(ctx));
  ctx.scrollSync = use(createScrollSync({ state }));
  ctx.viewer = createViewerWindow(ctx);
  ctx.zoom = createZoom(ctx);
  ctx.ai = createAiWindow(ctx);
  ctx.workspace = createWorkspace(ctx);
  ctx.drops = createDrops(ctx);
  ctx.closeGuard = use(createCloseGuard(ctx));
  const surface = use(createEditorSurface({
    win, doc, state, editor: ctx.editor, tabs: ctx.tabs, lang: ctx.lang, runAction,
  }));
  ctx.format = surface.formatting;
  ctx.nav = surface.nav;
  ctx.handleMenu = createMenuHandler(actions);

  installToolbar(ctx);
  installFrameLabels(ctx);
  ctx.dragFeedback = installDragFeedback(ctx);
  installExternalLinks(ctx);
  installKeys(ctx);
  installHostEvents(ctx);

  ctx.editor.addChangeListener(() => events.emit('text-edited', { load: state.loadingText }));

  const ready = boot(ctx);
  settle('shell', 'boot', ready);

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
    toggleSync: ctx.scrollSync.toggleSync,
  });
  return ctx;
}
