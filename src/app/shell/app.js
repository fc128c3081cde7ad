// Wires the page of one window together and starts its boot sequence.
import { createAiConfig } from '../ai/ai-config.js';
import { createAiWindow } from '../ai/ai-window-view.js';
import { createSecretStore } from '../ai/secret-store.js';
import { createAiSettings } from '../ai/settings/settings-view.js';
import { createBridge } from '../bridge/bridge.js';
import { createCitations } from '../cite/cite-view.js';
import { createCiteCheck } from '../cite/integrity-view.js';
import { createEditor } from '../editor/editor-view.js';
import { createEditorSurface } from '../editor/surface.js';
import { createPageEvents } from '../events/page-events.js';
import { createExampleTexts } from '../examples/example-texts-view.js';
import { createExamples } from '../examples/examples.js';
import { createExporter } from '../export/export-view.js';
import { createHeadless } from '../export/headless-view.js';
import { createLatexExport } from '../export/latex/latex-export-view.js';
import { createHelp } from '../help/help-view.js';
import { createPreflight } from '../export/preflight/preflight-view.js';
import { createLibraries } from '../libs/libraries-view.js';
import { createMathFit } from '../mathwrap/math-fit-view.js';
import { createDrops } from '../images/drops.js';
import { createImages } from '../images/images-view.js';
import { createDiagrams } from '../render/diagrams.js';
import { createRenderer } from '../render/render.js';
import { createScrollSync } from '../scrollsync/scroll-sync.js';
import { createLargeDoc } from '../largedoc/large-doc-view.js';
import { createSearch } from '../search/search-view.js';
import { createSession } from '../session/session.js';
import { createStatus } from '../status/status-view.js';
import { createCloseGuard } from '../tabs/close-guard.js';
import { createTabs } from '../tabs/tabs-view.js';
import { createViewerWindow } from '../viewer/viewer-window-view.js';
import { installWikiLinks } from '../wiki/wiki-links-view.js';
import { createWorkspace } from '../wiki/workspace-view.js';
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
import { installToolbarOverflow } from './toolbar-overflow-view.js';
import { createViewModes } from './view-mode-view.js';
import { createZoom } from './zoom-view.js';

/**
 * Composes the page of one window. Every part gets what it needs by name and from parts
 * created before it; what several parts react to travels as page events (events/page-events.js),
 * and parts that answer the renderer join it with render.join. Modules that offer menu and
 * toolbar actions go through `use`, which collects them into the action table. A new
 * subsystem is one folder and one line here.
 */
export function startPage(win, vendor) {
  const doc = win.document;
  const bridge = createBridge(win);
  const state = createState({ label: bridge.label, bridge: bridge.available });
  const events = createPageEvents();
  const storage = createStorage(win);
  const { use, run: runAction, actions } = createActionTable();
  const libs = createLibraries({ win, doc });
  const translator = createTranslator({ win, state, libs });
  const { t } = translator;
  const toast = createToast(doc.getElementById('toast'));
  const editor = createEditor({ cm: vendor.cm, placeholder: doc.getElementById('editor') });
  const base = { win, doc, vendor, libs, bridge, state, events, storage, t, toast, editor };

  const diagrams = createDiagrams(base);
  const tabs = use(createTabs(base));
  const exampleTexts = createExampleTexts(base);
  const session = createSession({ ...base, tabs, exampleTexts });
  const render = createRenderer({ ...base, diagrams, activeTab: tabs.activeTab });
  const mathFit = createMathFit(base);
  const lang = use(createLanguage({ ...base, translator }));
  createStatus({ ...base, activeTab: tabs.activeTab });
  const theme = use(createTheme({ ...base, lang }));
  const viewModes = use(createViewModes({ ...base, render, lang }));
  use(createSearch(base));
  const citations = use(createCitations({ ...base, tabs, render }));
  use(createCiteCheck({ ...base, tabs }));
  const viewer = createViewerWindow({ ...base, lang });
  use(createHelp({ ...base, lang }));
  const zoom = createZoom({ ...base, lang, viewer });
  const secrets = createSecretStore({ ...base });
  const aiConfig = createAiConfig({ storage, secrets });
  use(createAiSettings({ ...base, secrets }));
  const ai = createAiWindow({
    ...base, diagrams, lang, aiConfig, runAction, citations: citations.feature, saveDraft: session.saveDraft,
  });
  const workspace = use(createWorkspace({ ...base, tabs, render }));
  const exporter = use(createExporter({
    ...base, tabs, render, diagrams, mathFit, features: { citations: citations.feature, wikilinks: workspace.wikilinks },
  }));
  const images = use(createImages({ ...base, tabs }));
  const drops = createDrops({ ...base, tabs, images, workspace });
  use(createExamples({ ...base, tabs, workspace, exampleTexts }));
  const preflight = createPreflight({ ...base, render, diagrams, features: { citations: citations.feature, wikilinks: workspace.wikilinks } });
  exporter.join('preflight', preflight);
  const latex = use(createLatexExport({ ...base, tabs, diagrams, preflight }));
  // "Save as" LaTeX checks the written file with the TeX engine when one is installed.
  exporter.join('latex', { exportLatex: (tab, path, task) => latex.exportLatex({ tab, path, task, compile: true }) });
  const closeGuard = use(createCloseGuard({ ...base, tabs, session }));
  const surface = use(createEditorSurface({ ...base, tabs, lang, runAction }));
  installWikiLinks({ ...base, workspace, nav: surface.nav });
  const scrollSync = use(createScrollSync({ ...base, nav: surface.nav }));
  render.join('scrollSync', scrollSync);
  const largeDoc = createLargeDoc({ ...base, render, scrollSync });
  exporter.join('largeDoc', largeDoc);
  const handleMenu = createMenuHandler(actions);
  const headless = createHeadless({ ...base, tabs, exporter, latex, convertToMarkdown: actions.convertToMarkdown });

  installToolbar({ ...base, handleMenu, actions });
  installFrameLabels({ ...base, lang });
  installToolbarOverflow({ ...base, lang });
  const dragFeedback = installDragFeedback({ ...base, drops });
  installExternalLinks(base);
  installKeys({ ...base, zoom, handleMenu, actions });
  installHostEvents({ ...base, handleMenu, drops, dragFeedback, tabs, lang, closeGuard });

  editor.addChangeListener(() => events.emit('text-edited', { load: state.loadingText }));

  const ready = boot({
    ...base, theme, lang, viewer, ai, tabs, session, zoom, diagrams, workspace, render, headless,
  });
  settle('shell', 'boot', ready);

  // Handle for the developer console and the end-to-end tests.
  win.tova = Object.freeze({
    state,
    ready,
    libs,
    editor,
    render: (force, profile) => render.render(force, profile),
    tabs,
    exporter,
    handleMenu,
    toast,
    t,
    setLang: lang.setLang,
    setViewMode: viewModes.setViewMode,
    toggleTheme: theme.toggleTheme,
    toggleSync: scrollSync.toggleSync,
    scrollSync,
    // The save-as format chooser calls it with the chosen path.
    exportLatex: latex.exportLatex,
    largeDoc,
    secrets,
    aiConfig,
  });
}
