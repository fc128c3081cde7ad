// Large documents in the preview: virtualised mounting of renders with many blocks
// (virtual-view.js) and window mode for very long texts (window-view.js). Joins the
// renderer as "largeDoc" (see render/seams.js) and scroll sync through setLargeDoc.
// Every mount goes through the renderer (mountWindow, mountSlice, afterMount), which
// keeps the preview's data-render-gen and data-render-mode.
import { totalHeight, winOffToY, winPrefixOf, winYToOff } from './skeleton.js';
import { createVirtual } from './virtual-view.js';
import { createWindowMode } from './window-view.js';

export function createLargeDoc({ win, doc, vendor, state, events, editor, libs, render, scrollSync }) {
  const windowMode = createWindowMode({
    win, doc, vendor, state, editor, libs, render, scrollSync, onWindowMount: () => virtual.forget(),
  });
  const virtual = createVirtual({ win, doc, libs, render, inWindowMode: () => windowMode.active() });

  function mode() {
    if (windowMode.active()) return 'window';
    if (virtual.active()) return 'virtual';
    return null;
  }

  // After display-math fitting (order -10), before scroll sync measures (order 10).
  events.on('preview-mounted', ({ mode: m }) => {
    if (m === 'virtual') virtual.virtualMounted();
    else if (m === 'window') windowMode.windowMounted();
    else virtual.forget();
    if (m !== 'window') windowMode.clearPos();
  }, { order: 0, name: 'large document' });
  events.on('math-fitted', ({ element }) => virtual.remeasureLater(element), { name: 'large document' });
  win.addEventListener('resize', () => virtual.scheduleRenderVisible());
  events.on('zoom-changed', ({ pane }) => {
    if (pane !== 'editor') virtual.scheduleRenderVisible();
  }, { name: 'large document' });

  render.join('largeDoc', {
    reset: windowMode.reset,
    renderWindow: windowMode.renderWindowFrom,
    mountVirtual: virtual.vSetup,
    windowMount: windowMode.windowMount,
  });
  const skel = () => windowMode.skeleton();
  scrollSync.setLargeDoc({
    mode,
    windowBounds: windowMode.bounds,
    windowContainer: windowMode.container,
    refreshWindowHeights: windowMode.refreshWindowHeights,
    blockTops: virtual.blockTops,
    skeletonYToOff: (y) => (skel() ? winYToOff(skel(), y) : NaN),
    skeletonOffToY: (off) => (skel() ? winOffToY(skel(), off) : NaN),
    hasSkeleton: () => Boolean(skel()),
    renderWindowLazyAtEditor: windowMode.renderWindowLazyAtEditor,
    scheduleWindowLazyParse: windowMode.scheduleWindowLazyParse,
    scheduleWindowRecenter: windowMode.scheduleWindowRecenter,
    scheduleRenderVisible: virtual.scheduleRenderVisible,
    rendersInProgress: windowMode.rendersInProgress,
  });

  return {
    mode,
    ...virtual,
    ...windowMode,
    winPrefixOf: (off) => (skel() ? winPrefixOf(skel(), off) : 0),
    /** For tests and the console. */
    status: () => ({
      mode: mode(),
      window: windowMode.bounds() || { start: -1, end: -1 },
      blocks: skel() ? skel().count : 0,
      total: totalHeight(skel()),
      rendersInProgress: windowMode.rendersInProgress(),
      virtual: virtual.status(),
    }),
  };
}
