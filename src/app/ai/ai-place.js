// Where the in-page AI panel goes: under its target if it fits there, else above it, else
// at the bottom of the viewport; always inside the viewport with a margin.

export const PANEL_DEFAULT_WIDTH = 360;
export const PANEL_DEFAULT_HEIGHT = 160;
const MARGIN = 8;
const GAP = 6;
/** How much of a dragged panel stays reachable inside the viewport. */
export const DRAG_KEEP = 40;

const clamp = (v, lo, hi) => Math.max(lo, Math.min(hi, v));

/**
 * target: {left, top, bottom} in viewport pixels; size: the panel's rendered {width,
 * height} (0 when not known); viewport: {width, height}. Answers {left, top}.
 */
export function placePanel(target, size, viewport) {
  const width = size.width || PANEL_DEFAULT_WIDTH;
  const height = Math.min(size.height || PANEL_DEFAULT_HEIGHT, viewport.height - 2 * MARGIN);
  const left = clamp(target.left, MARGIN, viewport.width - width - MARGIN);
  let top;
  if (target.bottom + GAP + height <= viewport.height - MARGIN) top = target.bottom + GAP;
  else if (target.top - GAP - height >= MARGIN) top = target.top - GAP - height;
  else top = viewport.height - height - MARGIN;
  return { left, top: clamp(top, MARGIN, viewport.height - height - MARGIN) };
}

/** A dragged panel's top-left corner, kept within [0, viewport − DRAG_KEEP]. */
export function dragPosition(left, top, viewport) {
  return {
    left: clamp(left, 0, viewport.width - DRAG_KEEP),
    top: clamp(top, 0, viewport.height - DRAG_KEEP),
  };
}
