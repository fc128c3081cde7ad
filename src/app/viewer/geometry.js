// The viewer's arithmetic: natural sizes, the fit scale, centring and zooming at a point.
// Plain numbers in, plain numbers out; the viewer element applies the results.

export const DEFAULT_WIDTH = 800;
export const DEFAULT_HEIGHT = 600;
export const MIN_FIT = 0.05;
export const MIN_SCALE = 0.1;
export const MAX_SCALE = 16;
/** Factors of one step: the zoom buttons and keys, and one wheel notch. */
export const BUTTON_STEP = 1.2;
export const WHEEL_STEP = 1.12;

const PLAIN_NUMBER = /^\s*(\d+(\.\d*)?|\.\d+)\s*$/;

/** A width or height attribute counts only as a plain number of pixels ("100%" or "12em" do not). */
function plainNumber(value) {
  return typeof value === 'string' && PLAIN_NUMBER.test(value) ? Number(value) : null;
}

/** The third and fourth numbers of a viewBox, split at blanks or commas. */
function viewBoxSize(viewBox) {
  if (typeof viewBox !== 'string') return [null, null];
  const parts = viewBox.split(/[\s,]+/).filter(Boolean).map(Number);
  const size = (i) => (parts.length > i && Number.isFinite(parts[i]) ? parts[i] : null);
  return [size(2), size(3)];
}

/**
 * The natural size of an SVG from its attributes ({ width, height, viewBox }, strings or
 * null): plain-number width and height win, else the view box; a missing or smaller-than-1
 * value becomes 800 × 600.
 */
export function svgNaturalSize({ width = null, height = null, viewBox = null } = {}) {
  const [vbWidth, vbHeight] = viewBoxSize(viewBox);
  const w = plainNumber(width) ?? vbWidth;
  const h = plainNumber(height) ?? vbHeight;
  return {
    width: w !== null && w >= 1 ? w : DEFAULT_WIDTH,
    height: h !== null && h >= 1 ? h : DEFAULT_HEIGHT,
  };
}

/** The natural size of a loaded bitmap; an image that reports 0 (or failed to load) counts as 800 × 600. */
export function imageNaturalSize(naturalWidth, naturalHeight) {
  const ok = naturalWidth > 0 && naturalHeight > 0;
  return ok ? { width: naturalWidth, height: naturalHeight } : { width: DEFAULT_WIDTH, height: DEFAULT_HEIGHT };
}

/**
 * The scale at which the content fits the stage: never above 1 for a bitmap (fitting never
 * enlarges a photo), never below 0.05, and 1 when a size is 0.
 */
export function fitScale(stage, natural, bitmap) {
  if (!stage.width || !stage.height || !natural.width || !natural.height) return 1;
  let fit = Math.min(stage.width / natural.width, stage.height / natural.height);
  if (bitmap) fit = Math.min(fit, 1);
  return Math.max(MIN_FIT, fit);
}

/** The pan that centres the content at scale; content larger than the stage starts at its edge. */
export function centredPan(stage, natural, scale) {
  return {
    tx: Math.max(0, (stage.width - natural.width * scale) / 2),
    ty: Math.max(0, (stage.height - natural.height * scale) / 2),
  };
}

/**
 * The scale one zoom step by factor reaches: clamped to [0.1, 16], and never moving against
 * the step's direction (a fit below 0.1 or above 16 is left alone by a step that would
 * otherwise jump to the bound on the other side).
 */
export function steppedScale(scale, factor) {
  const next = Math.min(MAX_SCALE, Math.max(MIN_SCALE, scale * factor));
  if (factor > 1 && next < scale) return scale;
  if (factor < 1 && next > scale) return scale;
  return next;
}

/**
 * Zooms by factor keeping the content point under `point` (stage pixels) in place.
 * Returns { scale, tx, ty }, or null when the scale does not change.
 */
export function zoomAt(view, factor, point) {
  const scale = steppedScale(view.scale, factor);
  if (scale === view.scale) return null;
  const px = (point.x - view.tx) / view.scale;
  const py = (point.y - view.ty) / view.scale;
  return { scale, tx: point.x - px * scale, ty: point.y - py * scale };
}

/** The zoom label: the scale as a rounded percentage. */
export function zoomLabel(scale) {
  return `${Math.round(scale * 100)}%`;
}
