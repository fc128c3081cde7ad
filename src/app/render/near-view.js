// Work that waits until what it is for comes near the preview's view: one pending
// piece of work per instance, replaced by the next and dropped with every new mount.

/** How far beyond the visible part of the preview "near" reaches. */
export const NEAR_MARGIN = '400px 0px';

export function createNearView({ win, preview }) {
  let observer = null;

  function cancel() {
    if (observer) observer.disconnect();
    observer = null;
  }

  /** Calls fn once, when the first of the elements comes near the view; replaces what was waiting. */
  function whenNear(elements, fn) {
    cancel();
    if (elements.length === 0) return;
    const watching = new win.IntersectionObserver((entries) => {
      if (!entries.some((e) => e.isIntersecting)) return;
      watching.disconnect();
      if (observer === watching) observer = null;
      fn();
    }, { root: preview, rootMargin: NEAR_MARGIN });
    observer = watching;
    for (const el of elements) watching.observe(el);
  }

  return { whenNear, cancel };
}
