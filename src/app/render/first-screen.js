// Which parts of a rendered tree belong to its first screen. At the top of a document,
// what lies further down may wait for a library that is not loaded yet; what the user
// sees first may not.

/** About a screen of preview, in characters of text. */
export const FIRST_SCREEN_CHARS = 3000;

/**
 * Whether el, under root, begins within the first screen's worth of text: the text of
 * root's top-level elements before the one holding el is under the budget.
 */
export function inFirstScreen(root, el, budget = FIRST_SCREEN_CHARS) {
  let top = el;
  while (top.parentNode && top.parentNode !== root) top = top.parentNode;
  let chars = 0;
  for (let node = root.firstChild; node && node !== top; node = node.nextSibling) {
    chars += (node.textContent || '').length;
    if (chars >= budget) return false;
  }
  return true;
}
