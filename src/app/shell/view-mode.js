// View modes and the split ratio of the divider.

export const VIEW_MODES = Object.freeze(['split', 'editor', 'preview']);
export const VIEW_MODE_LABEL = Object.freeze({ split: 'split', editor: 'editorOnly', preview: 'previewOnly' });
export const RATIO_MIN = 15;
export const RATIO_MAX = 85;
export const DIVIDER_PX = 5;

export function nextViewMode(mode) {
  const i = VIEW_MODES.indexOf(mode);
  return VIEW_MODES[(i + 1) % VIEW_MODES.length];
}

export function isViewMode(mode) {
  return VIEW_MODES.includes(mode);
}

export function clampRatio(ratio) {
  if (!Number.isFinite(ratio)) return 50;
  return Math.min(RATIO_MAX, Math.max(RATIO_MIN, ratio));
}

/**
 * The editor's share in percent for a pointer at clientX over a main area spanning
 * [left, left + width]. In a right-to-left page the editor is the right-hand column.
 */
export function ratioFromPointer(clientX, left, width, rtl = false) {
  if (!(width > 0)) return 50;
  const fromStart = rtl ? left + width - clientX : clientX - left;
  return clampRatio((fromStart / width) * 100);
}

/** Grid columns of split view for an editor share in percent. */
export function splitColumns(ratio) {
  const r = clampRatio(ratio);
  const half = DIVIDER_PX / 2;
  return `minmax(0, calc(${r}% - ${half}px)) ${DIVIDER_PX}px minmax(0, 1fr)`;
}
