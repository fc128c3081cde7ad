// The AI rewrite panel of this window. A document window opens it for its selection or
// cursor: in the desktop host as an AI panel window, standalone as a floating panel in the
// page. An AI panel window shows only the panel; the root class "ai-panel-win" (set before
// the first paint) hides everything else.
import { isAiPanelLabel } from '../bridge/label.js';
import { settle } from '../shell/guard.js';
import { createAiEntry } from './ai-entry-view.js';
import { createJobIds } from './ai-jobs.js';
import { createPanelLayout } from './ai-layout-view.js';
import { createAiPanel } from './ai-panel-view.js';
import { dragPosition, placePanel } from './ai-place.js';
import { contextAround, readHandOver, reviewRecord } from './ai-records.js';

export const AI_PANEL_ROOT_CLASS = 'ai-panel-win';
const MAIN_MENU_SET = '设为主AI窗口';
const MAIN_MENU_IS = '✓ 主AI窗口（点击取消）';

export function createAiWindow({
  win, doc, vendor, libs, diagrams, bridge, state, events, storage, t, toast, lang, editor, aiConfig, runAction, citations, saveDraft,
}) {
  const inWindow = isAiPanelLabel(state.label);
  const pop = doc.getElementById('ai-pop');
  const resizer = doc.getElementById('ai-resizer');
  const labelRow = pop.querySelector('.ai-zone-label');
  const jobs = createJobIds(state.label);
  let entry = null;

  const layoutRef = { current: null };
  const layoutHooks = {
    contentChanged: () => layoutRef.current?.contentChanged(),
    streamed: () => layoutRef.current?.streamed(),
    relayoutInput: () => layoutRef.current?.relayoutInput(),
    forgetHandHeight: () => layoutRef.current?.forgetHandHeight(),
  };

  /** Hides the floating panel; its mark leaves the editor. Closing (not applying) also collapses the selection to its end. */
  function hideInPage({ collapse }) {
    const end = editor.selectionEnd;
    entry.clearTarget();
    if (collapse) editor.setSelectionRange(end, end);
    pop.hidden = true;
  }

  const panel = createAiPanel({
    win, doc, vendor, libs, diagrams, bridge, storage, t, toast, lang, aiConfig, jobs,
    host: {
      inWindow,
      context(model) {
        if (inWindow) return { before: model.aiCtxBefore, after: model.aiCtxAfter };
        if (!model.selRange) return { before: '', after: '' };
        const { ctxBefore, ctxAfter } = contextAround(editor.value, model.selRange.start, model.selRange.end);
        return { before: ctxBefore, after: ctxAfter };
      },
      async apply(record) {
        if (inWindow) return bridge.invoke('apply_ai_edit', { payload: JSON.stringify(record) });
        const done = entry.applyAiResult(record);
        // The applied text stays selected.
        if (done) hideInPage({ collapse: false });
        return done;
      },
      review(review) {
        if (inWindow) return bridge.invoke('apply_ai_edit', { payload: JSON.stringify(reviewRecord(state.label, review)) });
        return entry.storeReview('', review);
      },
      close() {
        if (inWindow) bridge.window.close();
        else hideInPage({ collapse: true });
      },
      layout: layoutHooks,
    },
  });
  const layout = createPanelLayout({ win, doc, bridge, el: panel.el, resizer, active: inWindow });
  layoutRef.current = layout;

  /** The floating panel under its target, inside the viewport. */
  function placeInPage({ start, end }) {
    const view = editor.view;
    const a = view.coordsAtPos(start);
    const b = view.coordsAtPos(end, -1) || a;
    const lineBox = editor.getBoundingClientRect();
    let target;
    if (a && start !== end) {
      target = { left: a.left, top: Math.min(a.top, b.top), bottom: Math.max(a.bottom, b.bottom) };
    } else if (a) {
      target = { left: a.left, top: a.top, bottom: a.bottom };
    } else {
      target = { left: lineBox.left, top: lineBox.top, bottom: lineBox.top };
    }
    const box = pop.getBoundingClientRect();
    const spot = placePanel(target, { width: box.width, height: box.height }, { width: win.innerWidth, height: win.innerHeight });
    pop.style.left = `${spot.left}px`;
    pop.style.top = `${spot.top}px`;
  }

  /** The floating panel for {start, end}; `libraryKeys` and a resumed `review` as a hand-over record has them. */
  function openInPage({ start, end, libraryKeys = [], review = null }) {
    const text = editor.value;
    const target = start !== end
      ? { selRange: { start, end }, cursorPos: 0, origSelText: review ? review.orig : text.slice(start, end), ctxBefore: '', ctxAfter: '', libraryKeys, review }
      : { selRange: null, cursorPos: start, origSelText: '', ctxBefore: '', ctxAfter: '' };
    pop.hidden = false;
    panel.applyTarget(target);
    placeInPage({ start, end });
  }

  entry = createAiEntry({
    win, doc, state, events, bridge, editor, libs, citations, saveDraft, t, toast, aiConfig, runAction,
    openInPage,
    panelOpen: () => !inWindow && !pop.hidden,
    closeInPage: () => panel.closePop(),
  });

  // The label row moves the panel: the floating one inside the viewport, a panel window as a whole.
  labelRow.addEventListener('pointerdown', (ev) => {
    if (ev.button !== 0 || (ev.target instanceof Element && ev.target.closest('button'))) return;
    if (inWindow) {
      ev.preventDefault();
      bridge.window.startDragging();
      return;
    }
    ev.preventDefault();
    const box = pop.getBoundingClientRect();
    const dx = ev.clientX - box.left;
    const dy = ev.clientY - box.top;
    const move = (e) => {
      const spot = dragPosition(e.clientX - dx, e.clientY - dy, { width: win.innerWidth, height: win.innerHeight });
      pop.style.left = `${spot.left}px`;
      pop.style.top = `${spot.top}px`;
    };
    const up = () => {
      win.removeEventListener('pointermove', move);
      win.removeEventListener('pointerup', up);
    };
    win.addEventListener('pointermove', move);
    win.addEventListener('pointerup', up);
  });

  /** The one-item menu of a panel window that makes it (or stops it being) the main AI window. */
  function showMainMenu(ev) {
    ev.preventDefault();
    doc.querySelector('.ai-main-menu')?.remove();
    const menu = doc.createElement('div');
    menu.className = 'ai-main-menu';
    const item = doc.createElement('button');
    item.type = 'button';
    item.textContent = MAIN_MENU_SET;
    menu.append(item);
    menu.style.left = `${ev.clientX}px`;
    menu.style.top = `${ev.clientY}px`;
    doc.body.append(menu);
    let isMain = false;
    bridge.invoke('is_ai_panel_main', { label: state.label }).then((answer) => {
      if (answer === true) {
        isMain = true;
        item.textContent = MAIN_MENU_IS;
      }
    }, (err) => console.warn('is_ai_panel_main failed:', err));
    item.addEventListener('click', () => {
      menu.remove();
      bridge.invoke('set_ai_panel_main', { label: state.label, isMain: !isMain })
        .catch((err) => console.warn('set_ai_panel_main failed:', err));
    });
    const away = (e) => {
      if (menu.contains(e.target)) return;
      menu.remove();
      doc.removeEventListener('mousedown', away, true);
    };
    doc.addEventListener('mousedown', away, true);
  }

  /** Sets this page up as an AI panel window once it has booted in that role. */
  async function initAiPanelWindow() {
    doc.body.append(pop);
    doc.documentElement.classList.add(AI_PANEL_ROOT_CLASS);
    pop.hidden = false;
    layout.start();
    pop.addEventListener('contextmenu', showMainMenu);
    bridge.listen('ai-panel-payload', (payload) => panel.applyTarget(readHandOver(payload)));
    const record = await settle('ai', 'take_ai_panel_content', bridge.invoke('take_ai_panel_content'), { level: 'warn' });
    panel.applyTarget(typeof record === 'string' ? readHandOver(record) : null);
    await settle('ai', 'ai_panel_loaded', bridge.invoke('ai_panel_loaded'), { level: 'warn' });
    layout.initialFit();
  }

  return { initAiPanelWindow, resumeReviews: () => entry.resumeReviews(), panel, layout, entry, jobs };
}
