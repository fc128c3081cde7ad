// The document window's side of the AI panel: opening it for the selection or the cursor
// (toolbar button, Ctrl/Cmd+J, the editor's context menu), marking the target in the
// editor, applying the results a panel sends back as one undo step, and keeping each
// panel's pending review with the tab it was made for, so that the session carries it
// and a restart brings it back into a panel.
import { MAIN_LABEL, isAiPanelLabel } from '../bridge/label.js';
import { extractEmbeddedBib } from '../render/bib-blank.js';
import { hasBibText } from '../cite/bib-db.js';
import { guard, settle } from '../shell/guard.js';
import { isStale, readReview } from './ai-hunks.js';
import { buildHandOver, readResult } from './ai-records.js';

/**
 * openInPage(target): shows the in-page panel for {start, end} and, optionally,
 * libraryKeys and a resumed review ({orig, ctxBefore, ctxAfter, proposal, decisions,
 * stale}) (standalone mode only). panelOpen(): whether the in-page panel is shown;
 * closeInPage(): closes it. citations: the citation feature (buildBibDB); saveDraft():
 * schedules a session write.
 */
export function createAiEntry({
  win, doc, state, events, bridge, editor, libs, citations, saveDraft, t, toast, aiConfig, runAction, openInPage, panelOpen, closeInPage,
}) {
  const menu = doc.getElementById('ai-ctx');
  const menuItem = doc.getElementById('ai-ctx-item');
  let captured = null;
  // Which tab each panel works for (panel window label, "" for the in-page panel).
  const panelTabs = new Map();
  // Tabs whose review came from the session and has not been shown in a panel yet.
  const restoredReviews = new Set();
  // The panel window the editor's AI mark is for (null: none, or the in-page panel).
  let markedPanel = null;
  // The host tells only a panel's new owner that another document window has reused it,
  // so the document windows tell each other: the one that opened it says so.
  const owners = state.bridge && !isAiPanelLabel(state.label) && typeof win.BroadcastChannel === 'function'
    ? new win.BroadcastChannel('tova-ai-panel-owner')
    : null;

  const activeTab = () => state.tabs.find((tab) => tab.id === state.activeId) ?? null;
  const tabById = (id) => state.tabs.find((tab) => tab.id === id) ?? null;

  /** The keys of the tab's library (loaded and embedded), for the warnings of hunks that cite. */
  async function libraryKeysOf(tab, text) {
    const { bib } = extractEmbeddedBib(text);
    if (!citations || !hasBibText(tab, bib)) return [];
    await settle('ai', 'bibliography parser', libs.load('bibtex'), { level: 'warn' });
    const db = citations.buildBibDB(tab, bib);
    return db ? [...db.keys()] : [];
  }

  /**
   * The panel `label` now works for `tab`. A panel that worked for another tab (the main
   * AI window takes each new target) has dropped that tab's review with its conversation.
   */
  function bindPanel(label, tab, { resumed = false } = {}) {
    const before = panelTabs.get(label);
    if (before !== undefined && tab && before !== tab.id) dropReview(label, before);
    if (tab) panelTabs.set(label, tab.id);
    // The panel that shows a resumed review holds it from now on.
    if (tab && resumed && tab.aiReview) tab.aiReviewFrom = label;
  }

  function dropReview(label, tabId) {
    const tab = tabById(tabId);
    if (tab && tab.aiReview && tab.aiReviewFrom === label) {
      tab.aiReview = null;
      saveDraft();
    }
  }

  /** A panel's pending review (or null: it has none any more), kept with its tab. */
  function storeReview(label, value) {
    const tabId = panelTabs.get(label);
    const tab = tabId === undefined ? null : tabById(tabId);
    if (!tab) return;
    if (value === null) {
      dropReview(label, tab.id);
      return;
    }
    const review = readReview(value);
    if (!review) return;
    tab.aiReview = review;
    tab.aiReviewFrom = label;
    restoredReviews.delete(tab.id);
    saveDraft();
  }

  function hideMenu() {
    menu.hidden = true;
  }

  /** Opens the AI panel for the captured context-menu selection, or else the editor's selection. */
  async function openAiPanel() {
    if (state.label.startsWith('ai-panel-')) return;
    const fromMenu = captured;
    captured = null;
    if (state.viewMode === 'preview') {
      toast(t('aiPreviewOnly'));
      return;
    }
    const cfg = await aiConfig.readAiConfig();
    if (!aiConfig.isAiConfigComplete(cfg)) {
      toast(t('aiNotConfigured'));
      runAction('ai-settings');
      return;
    }
    const length = editor.length;
    const clamp = (n) => Math.max(0, Math.min(length, n));
    let start = editor.selectionStart;
    let end = editor.selectionEnd;
    if (fromMenu && fromMenu.end > fromMenu.start) ({ start, end } = fromMenu);
    start = clamp(start);
    end = clamp(Math.max(start, end));
    editor.setAiTarget({ start, end });
    const tab = activeTab();
    const text = editor.value;
    const libraryKeys = start === end ? [] : await libraryKeysOf(tab, text);
    // The record stays the plain target unless the document has a library.
    const extra = libraryKeys.length ? { libraryKeys } : {};
    if (!state.bridge) {
      bindPanel('', tab);
      openInPage({ start, end, ...extra });
      return;
    }
    await openPanelWindow({ ...buildHandOver(text, start, end), ...extra }, tab);
  }

  async function openPanelWindow(record, tab, options) {
    const payload = JSON.stringify(record);
    const dark = doc.documentElement.classList.contains('dark');
    try {
      const label = await bridge.invoke('open_ai_panel', { payload, dark });
      if (typeof label === 'string') {
        bindPanel(label, tab, options);
        markedPanel = label;
        owners?.postMessage({ panel: label, owner: state.label });
      }
    } catch (err) {
      toast(t('aiErrPrefix') + String(err));
    }
  }

  /**
   * Shows the tab's pending review in a panel again (after a restart). A review whose
   * original no longer stands at its offsets is shown as stale and cannot be applied.
   * The tab must be the active one.
   */
  async function resumeReview(tab) {
    restoredReviews.delete(tab.id);
    const review = tab.aiReview;
    if (!review || state.label.startsWith('ai-panel-')) return;
    const text = editor.value;
    const stale = isStale(review, text);
    if (!stale) editor.setAiTarget({ start: review.start, end: review.end });
    const libraryKeys = await libraryKeysOf(tab, text);
    const resumed = { proposal: review.proposal, decisions: review.decisions, stale };
    const record = {
      start: review.start, end: review.end, selText: review.orig, ctxBefore: review.ctxBefore, ctxAfter: review.ctxAfter,
      ...(libraryKeys.length ? { libraryKeys } : {}), review: resumed,
    };
    if (!state.bridge) {
      bindPanel('', tab, { resumed: true });
      openInPage({ start: review.start, end: review.end, libraryKeys, review: { ...resumed, orig: review.orig, ctxBefore: review.ctxBefore, ctxAfter: review.ctxAfter } });
      return;
    }
    await openPanelWindow(record, tab, { resumed: true });
  }

  /**
   * After the main window's start: the reviews the session brought back wait for their
   * tabs; the active tab's opens in a panel at once, the others when their tab is shown.
   */
  function resumeReviews() {
    if (state.label !== MAIN_LABEL) return;
    for (const tab of state.tabs) if (tab.aiReview) restoredReviews.add(tab.id);
    const tab = activeTab();
    if (tab && restoredReviews.has(tab.id)) settle('ai', 'resume review', resumeReview(tab));
  }

  /**
   * A result record from a panel: replaces the range (or inserts at the position) as one
   * undo step, selects the new text and focuses the editor. A wrong shape is ignored.
   * Answers whether the document changed.
   */
  function applyAiResult(record) {
    const result = readResult(record);
    if (!result) {
      console.warn('AI panel: a result record of the wrong shape was ignored', record);
      return false;
    }
    if (result.review) {
      storeReview(result.review.label, result.review.review);
      return false;
    }
    const length = editor.length;
    const start = Math.max(0, Math.min(length, result.start));
    const end = Math.max(start, Math.min(length, result.end));
    // A resumed review is applied only over the very text it was made for.
    if (result.expect !== undefined && editor.value.slice(start, end) !== result.expect) {
      toast(t('aiErrPrefix') + t('aiReviewStale'));
      return false;
    }
    editor.history.applyReplacement(start, end, result.text);
    // Later inserts from the panel go after the new text: the mark shows that place.
    editor.setAiTarget({ start: start + result.text.length, end: start + result.text.length });
    toast(t('aiApplied'));
    return true;
  }

  /** The panel has gone: its mark leaves the editor. */
  function clearTarget() {
    markedPanel = null;
    editor.setAiTarget(null);
  }

  /**
   * Another document window has taken the panel (the main AI window takes each new
   * target): this window's mark for it and the review it kept from it go, as on closing.
   */
  function panelTaken(message) {
    const { panel, owner } = message || {};
    if (typeof panel !== 'string' || owner === state.label) return;
    const tabId = panelTabs.get(panel);
    if (tabId !== undefined) {
      dropReview(panel, tabId);
      panelTabs.delete(panel);
    }
    if (markedPanel === panel) clearTarget();
  }

  const open = () => {
    openAiPanel().catch((err) => console.error('AI panel: opening failed', err));
  };

  for (const btn of doc.querySelectorAll('.toolbar [data-act="ai-rewrite"]')) btn.addEventListener('click', open);
  menuItem.addEventListener('click', () => {
    hideMenu();
    open();
  });

  editor.addEventListener('keydown', (ev) => {
    if (ev.isComposing) return;
    if ((ev.ctrlKey || ev.metaKey) && !ev.altKey && !ev.shiftKey && (ev.key === 'j' || ev.key === 'J' || ev.code === 'KeyJ')) {
      ev.preventDefault();
      open();
    } else if (ev.key === 'Escape' && panelOpen()) {
      ev.preventDefault();
      closeInPage();
    }
  });
  editor.addEventListener('contextmenu', (ev) => {
    const start = editor.selectionStart;
    const end = editor.selectionEnd;
    // Without a selection the platform's own menu stays.
    if (end <= start) return;
    ev.preventDefault();
    captured = { start, end };
    menu.hidden = false;
    const box = menu.getBoundingClientRect();
    menu.style.left = `${Math.max(0, Math.min(ev.clientX, win.innerWidth - box.width))}px`;
    menu.style.top = `${Math.max(0, Math.min(ev.clientY, win.innerHeight - box.height))}px`;
  });
  editor.addEventListener('scroll', hideMenu, { passive: true });
  doc.addEventListener('mousedown', (ev) => {
    if (!menu.hidden && !menu.contains(ev.target)) hideMenu();
  }, true);
  win.addEventListener('blur', hideMenu);

  bridge.listen('apply-ai-edit', (payload) => applyAiResult(payload));
  bridge.listen('ai-panel-closed', () => clearTarget());
  owners?.addEventListener('message', guard('ai', 'panel owner', (ev) => panelTaken(ev.data), { level: 'warn' }));
  events.on('tab-switched', ({ tab }) => {
    if (tab && restoredReviews.has(tab.id)) settle('ai', 'resume review', resumeReview(tab));
  }, { name: 'ai' });

  return { openAiPanel, applyAiResult, clearTarget, storeReview, resumeReviews };
}
