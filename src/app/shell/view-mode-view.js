// View modes (split, editor only, preview only) and the draggable divider of split view.
import { nextViewMode, isViewMode, ratioFromPointer, splitColumns, VIEW_MODE_LABEL, VIEW_MODES } from './view-mode.js';

/** Emits "view-mode-changed". */
export function createViewModes({ doc, state, events, render, lang }) {
  const main = doc.getElementById('main');
  const button = doc.getElementById('view-mode');
  const gutter = doc.getElementById('gutter');

  function relabel() {
    button.textContent = lang.t(VIEW_MODE_LABEL[state.viewMode]);
    button.title = button.textContent;
  }

  function setViewMode(mode) {
    if (!isViewMode(mode)) return;
    const wasPending = render.cancel();
    const leavingEditor = state.viewMode === 'editor' && mode !== 'editor';
    state.viewMode = mode;
    main.classList.remove(...VIEW_MODES.map((m) => `view-${m}`));
    main.classList.add(`view-${mode}`);
    relabel();
    // A render cancelled here is owed to the preview: now, or when it is shown again.
    if (mode === 'editor') {
      if (wasPending) render.markStale();
    } else if ((leavingEditor && state.previewDirty) || wasPending) {
      render.render();
    }
    events.emit('view-mode-changed', { mode });
  }

  function setSplitRatio(ratio) {
    state.splitRatio = ratio;
    main.style.setProperty('--split-columns', splitColumns(ratio));
  }

  function startDividerDrag(ev) {
    if (ev.button !== 0 || state.viewMode !== 'split') return;
    ev.preventDefault();
    gutter.setPointerCapture(ev.pointerId);
    doc.body.classList.add('resizing');
    const rtl = doc.documentElement.dir === 'rtl';
    const move = (e) => {
      const rect = main.getBoundingClientRect();
      setSplitRatio(ratioFromPointer(e.clientX, rect.left, rect.width, rtl));
    };
    const end = () => {
      doc.body.classList.remove('resizing');
      gutter.removeEventListener('pointermove', move);
      gutter.removeEventListener('pointerup', end);
      gutter.removeEventListener('pointercancel', end);
    };
    gutter.addEventListener('pointermove', move);
    gutter.addEventListener('pointerup', end);
    gutter.addEventListener('pointercancel', end);
  }

  button.addEventListener('click', () => setViewMode(nextViewMode(state.viewMode)));
  gutter.addEventListener('pointerdown', startDividerDrag);
  lang.addDynamicLabels(relabel);

  return { setViewMode, setSplitRatio, actions: { setViewMode } };
}
