// The arithmetic of the AI panel window's size: when to grow or shrink it to its content,
// and the height its title bar adds to a size set from the page.

/** Tolerance in pixels below which the window is left as it is. */
const SLACK = 1;

/**
 * The height to set the window to, or null to leave it: it grows whenever the content
 * needs more room, and shrinks only when allowed (the initial fit).
 */
export function fitHeight(needed, inner, allowShrink) {
  if (needed > inner + SLACK) return needed;
  if (allowShrink && needed < inner - SLACK) return needed;
  return null;
}

/**
 * The title-bar offset from one probe: the window was set to before + probe and its inner
 * height then read as after. A window that did not grow tells nothing (0).
 */
export function titleBarOffset(before, probe, after) {
  if (!(after > before)) return 0;
  return Math.max(0, before + probe - after);
}

/** A height limited to `lines` lines of lineHeight (20 px when the style gives none) plus padding. */
export function linesCap(lines, lineHeight, padding) {
  const lh = Number.isFinite(lineHeight) && lineHeight > 0 ? lineHeight : 20;
  return lines * lh + padding;
}
