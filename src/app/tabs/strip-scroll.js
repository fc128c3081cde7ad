// Scrolling arithmetic of the tab strip, apart from the DOM.

/**
 * How far to scroll the strip (positive: towards the right) so that the item lies wholly in
 * its visible box; an item wider than the box shows its left edge. Both are
 * { left, right } in the same coordinates.
 */
export function scrollToShow(view, item) {
  if (item.left < view.left || item.right - item.left > view.right - view.left) return item.left - view.left;
  if (item.right > view.right) return item.right - view.right;
  return 0;
}
