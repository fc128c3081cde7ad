// Where other parts of the page join a render, called through callSeam: a module that
// is not there (or lacks the function) is skipped, and one that throws is logged and
// never stops the render.
//
// ctx.largeDoc (large-document rendering):
//   reset()                    forget window bounds and skeleton before a full render
//   renderWindow()             render the window around the editor's centre (texts over
//                              the window-mode threshold, not forced); resolves when done
//   mountVirtual(fragment)     mount a tagged fragment of more than VIRTUAL_BLOCKS
//                              blocks virtualised; true when it did
//   windowMount()              in window mode with a skeleton: { container, end }, else null
// ctx.scrollSync:  rebuildLineStarts(text) before a Markdown render, measureBlocks() after a mount
// ctx.mathwrap:    fitDisplayMath(element) after a mount
// ctx.search:      refreshPreviewMarks() after a mount
// ctx.viewer:      syncViewerWindows() after a mount

/** More top-level blocks than this are mounted virtualised. */
export const VIRTUAL_BLOCKS = 300;

/** Whether obj provides the function. */
export function provides(obj, name) {
  return Boolean(obj) && typeof obj[name] === 'function';
}
