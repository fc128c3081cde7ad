// Font zoom of the editor and preview panes: controls, keys and the pane targeted by them.
import { applyZoomAction, fontPx, parseStoredZoom, ZOOM_KEYS, zoomPercent } from './zoom.js';

const CONTROLS = Object.freeze({
  editor: { out: 'ez-out', level: 'ez-lvl', in: 'ez-in' },
  preview: { out: 'pz-out', level: 'pz-lvl', in: 'pz-in' },
});

/** viewer: the viewer window, which zooms its own content when it has the keys. */
export function createZoom({ doc, state, events, storage, editor, lang, viewer }) {
  const el = (id) => doc.getElementById(id);
  const preview = el('preview');

  function applyZoom(pane, factor, { store = true } = {}) {
    state.zoom[pane] = factor;
    if (pane === 'editor') editor.setFontSize(fontPx('editor', factor));
    else preview.style.fontSize = `${fontPx('preview', factor)}px`;
    el(CONTROLS[pane].level).textContent = zoomPercent(factor);
    if (store) storage.set(ZOOM_KEYS[pane], String(factor));
    events.emit('zoom-changed', { pane });
  }

  function zoom(pane, action) {
    applyZoom(pane, applyZoomAction(state.zoom[pane], action));
  }

  function loadStoredZoom() {
    for (const pane of Object.keys(CONTROLS)) {
      applyZoom(pane, parseStoredZoom(storage.get(ZOOM_KEYS[pane])), { store: false });
    }
  }

  /** Zoom keys act on the open diagram viewer, else on the pane of the last mouse press. */
  function handleZoomKey(action) {
    if (!el('mermaid-viewer').hidden) {
      viewer.zoomKey?.(action);
      return;
    }
    zoom(state.zoomTarget, action);
  }

  function relabel() {
    const names = lang.labels('zoom');
    for (const ids of Object.values(CONTROLS)) {
      if (names.out) el(ids.out).title = names.out;
      if (names.in) el(ids.in).title = names.in;
      if (names.reset) el(ids.level).title = names.reset;
    }
  }

  for (const [pane, ids] of Object.entries(CONTROLS)) {
    el(ids.out).addEventListener('click', () => zoom(pane, 'out'));
    el(ids.in).addEventListener('click', () => zoom(pane, 'in'));
    el(ids.level).addEventListener('click', () => zoom(pane, 'reset'));
  }
  // Only a mouse press retargets the keys; programmatic focus (click-to-source) does not.
  doc.addEventListener('mousedown', (ev) => {
    const target = ev.target instanceof Element ? ev.target : null;
    if (target?.closest('#pane-preview')) state.zoomTarget = 'preview';
    else if (target?.closest('#pane-editor')) state.zoomTarget = 'editor';
  }, true);
  lang.addDynamicLabels(relabel);

  return { applyZoom, zoom, loadStoredZoom, handleZoomKey };
}
