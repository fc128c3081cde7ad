// Viewer windows that follow the preview: which diagram each shows, and what a push of
// new pictures does to the list. No DOM here; the caller finds the pictures and sends them.

/** The source offset of a diagram block from its wrapper's data-src-offset, or null when there is none. */
export function trackedOffset(value) {
  if (typeof value !== 'string' || value.trim() === '') return null;
  const n = Number(value);
  return Number.isInteger(n) && n >= 0 ? n : null;
}

/**
 * Sends every tracked viewer ({ label, offset }) its diagram's current picture and answers
 * the labels to stop tracking. pictureAt(offset): the SVG markup of the diagram block at
 * that offset, or null when the block is not in the preview now (moved or gone for a
 * while: the viewer stays tracked and keeps its picture). emit(label, markup): the host's
 * answer; false or a failure means the window is gone. The pushes run together.
 */
export async function pushPictures(tracked, pictureAt, emit) {
  const results = await Promise.all(tracked.map(async ({ label, offset }) => {
    const markup = pictureAt(offset);
    if (markup === null) return null;
    try {
      return (await emit(label, markup)) === false ? label : null;
    } catch (err) {
      console.warn(`viewer ${label}: the update failed; no longer following it:`, err);
      return label;
    }
  }));
  return new Set(results.filter((label) => label !== null));
}

/** The list without the labels that stopped; viewers added meanwhile stay. */
export function withoutStopped(tracked, stopped) {
  return stopped.size ? tracked.filter((v) => !stopped.has(v.label)) : tracked;
}
