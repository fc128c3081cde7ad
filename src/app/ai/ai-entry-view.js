// The document window's side of the AI panel: opening it for the selection or the cursor
// (toolbar button, Ctrl/Cmd+J, the editor's context menu), marking the target in the
// editor, and applying the results a panel sends back as one undo step.
import { buildHandOver, readResult } from './ai-records.js';

/**
 * openInPage(target): shows the in-page panel for {start, end} (standalone mode only).
 * panelOpen(): whether the in-page panel is shown; closeInPage(): closes it.
 */
export function createAiEntry({ win, doc, state, bridge, editor, t, toast, aiConfig, runAction, openInPage, panelOpen, closeInPage }) {
  const menu = doc.getElementById('ai-ctx');
  const menuItem = doc.getElementById('ai-ctx-item');
  let captured = null;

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
    if (!state.bridge) {
      openInPage({ start, end });
      return;
    }
    const payload = JSON.stringify(buildHandOver(editor.value, start, end));
    const dark = doc.documentElement.classList.contains('dark');
    try {
      await bridge.invoke('open_ai_panel', { payload, dark });
    } catch (err) {
      toast(t('aiErrPrefix') + String(err));
    }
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
    const length = editor.length;
    const start = Math.max(0, Math.min(length, result.start));
    const end = Math.max(start, Math.min(length, result.end));
    editor.history.applyReplacement(start, end, result.text);
    // Later inserts from the panel go after the new text: the mark shows that place.
    editor.setAiTarget({ start: start + result.text.length, end: start + result.text.length });
    toast(t('aiApplied'));
    return true;
  }

  /** The panel has gone: its mark leaves the editor. */
  function clearTarget() {
    editor.setAiTarget(null);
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

  return { openAiPanel, applyAiResult, clearTarget };
}
