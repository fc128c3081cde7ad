// The boot sequence of every window role: viewer, AI panel, file window and main window.
import { isAiPanelLabel, isExportLabel, isViewerLabel } from '../bridge/label.js';
import { settle } from './guard.js';

export const RERENDER_AFTER_MS = 400;

/** A boot-time command whose failure leaves the empty value. */
function quietly(promise, fallback = null) {
  return settle('boot', 'command', promise, { fallback, level: 'warn' });
}

/** Runs the sequence over the composed parts; resolves to the window's role once the page is ready. */
export async function boot({
  win, state, bridge, libs, editor, theme, lang, viewer, ai, tabs, session, zoom, diagrams, workspace, render, headless,
}) {
  const finish = (role) => {
    state.booting = false;
    state.booted = true;
    return role;
  };

  // The boot's questions to the host are independent: asked together, they cost one round
  // trip instead of three while the theme and language are applied.
  // The host's bridge asks them as the document is created (askEarly takes those answers).
  const asked = {
    iconPath: quietly(bridge.askEarly('app_icon_path')),
    viewerContent: quietly(bridge.askEarly('take_viewer_content')),
    windowFile: isViewerLabel(state.label) || isAiPanelLabel(state.label) ? null : quietly(bridge.askEarly('take_window_file')),
  };
  quietly(bridge.invoke('app_version')).then((v) => {
    if (typeof v === 'string') state.appVersion = v;
  });
  theme.applyStoredTheme();
  lang.loadStoredLang();
  // At once for the languages the page carries; another's table was asked for by the head script.
  await lang.loadStrings();
  // What does not depend on the document is put in place while the host answers: the
  // labels, and the font sizes (before the text: the editor's line height is measured from
  // its font). A document in place later is told of the language (title, counters).
  const documentWindow = !isViewerLabel(state.label) && !isAiPanelLabel(state.label);
  if (documentWindow) {
    lang.applyLabels();
    zoom.loadStoredZoom();
  }

  const iconPath = await asked.iconPath;
  if (typeof iconPath === 'string') state.appIconPath = iconPath;

  const viewerContent = await asked.viewerContent;
  if (typeof viewerContent === 'string' && viewerContent !== '') {
    state.viewerWindow = true;
    viewer.initViewerWindow(viewerContent);
    return finish('viewer');
  }
  if (isViewerLabel(state.label)) {
    // A viewer window without content stays blank; it never restores a session.
    state.viewerWindow = true;
    viewer.markViewerWindow();
    return finish('viewer');
  }

  if (isAiPanelLabel(state.label)) {
    lang.applyLang();
    await ai.initAiPanelWindow();
    return finish('ai-panel');
  }

  if (isExportLabel(state.label)) {
    // A conversion: the host's file is opened and written out; no session, no workspace.
    const job = await headless.takeJob().catch((err) => {
      console.error('conversion: no job:', err);
      return null;
    });
    if (!job) return finish('export');
    const opened = await tabs.openPath(job.input);
    state.booting = false;
    tabs.putActiveText();
    lang.announceLang('boot');
    diagrams.initMermaid();
    await headless.run(job, opened);
    return finish('export');
  }

  const path = await asked.windowFile;
  if (typeof path === 'string' && path !== '') {
    state.fileWindow = true;
    await tabs.openPath(path);
  } else if (!(await session.restoreSession())) {
    await session.openWelcome();
  }

  state.booting = false;
  const tab = tabs.putActiveText();

  lang.announceLang('boot');
  diagrams.initMermaid();
  workspace.initSidebar();
  // The workspace is read while the document is shown; the preview does not wait for it
  // (links it resolves render again when its index arrives).
  const workspaceRestored = settle('boot', 'workspace', workspace.restoreWorkspace(), { level: 'warn' });

  // A fresh editor is at the top: writing 0 would only force a layout.
  if (tab && tab.scrollTop) editor.scrollTop = tab.scrollTop;
  tabs.renderTabs();
  if (state.lang !== 'zh' && state.bridge) {
    bridge.invoke('change_language', { lang: state.lang }).catch((err) => console.warn('change_language failed:', err));
  }

  // The editor text is drawn first, the heavier preview on the next frame.
  render.renderNextFrame();
  // Once more when the formula library has come by then (its fonts may have changed the lines' heights).
  win.setTimeout(() => {
    if (libs.get('katex')) render.render();
  }, RERENDER_AFTER_MS);
  await workspaceRestored;
  // A review the session kept opens in a panel again once the window stands.
  if (!state.fileWindow) ai.resumeReviews();
  return finish(state.fileWindow ? 'file' : 'main');
}
