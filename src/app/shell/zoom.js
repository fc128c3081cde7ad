// Font zoom arithmetic of the two panes.

export const ZOOM_MIN = 0.5;
export const ZOOM_MAX = 2.5;
export const ZOOM_STEP = 0.1;
export const BASE_FONT_PX = Object.freeze({ editor: 14, preview: 16 });
export const ZOOM_KEYS = Object.freeze({ editor: 'md-editor-zoom', preview: 'md-preview-zoom' });

export function clampZoom(factor) {
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, factor));
}

/** One step in (+1) or out (-1), rounded to two decimals so that steps never drift. */
export function stepZoom(factor, direction) {
  return clampZoom(Math.round((factor + direction * ZOOM_STEP) * 100) / 100);
}

/** A stored factor: unparsable or 0 gives 1, anything else is clamped. */
export function parseStoredZoom(text) {
  const n = Number.parseFloat(text);
  if (!Number.isFinite(n) || n === 0) return 1;
  return clampZoom(n);
}

export function zoomPercent(factor) {
  return `${Math.round(factor * 100)}%`;
}

export function fontPx(pane, factor) {
  return BASE_FONT_PX[pane] * factor;
}

// Physical key positions, so that Shift (or the keyboard layout) does not matter.
const KEY_ACTIONS = Object.freeze({
  Equal: 'in', NumpadAdd: 'in',
  Minus: 'out', NumpadSubtract: 'out',
  Digit0: 'reset', Numpad0: 'reset',
});

/** "in", "out", "reset" for Ctrl/Cmd with a zoom key, else null. */
export function zoomKeyAction(ev) {
  if (!(ev.ctrlKey || ev.metaKey)) return null;
  return KEY_ACTIONS[ev.code] ?? null;
}

export function applyZoomAction(factor, action) {
  if (action === 'in') return stepZoom(factor, 1);
  if (action === 'out') return stepZoom(factor, -1);
  return 1;
}
