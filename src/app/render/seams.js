// The calls a render makes into parts that answer it (the large-document renderer and
// scroll sync), through callSeam: a module that is not there (or lacks the function) is
// skipped, and one that throws or rejects is logged and never stops the render. Parts
// that only react to a mount subscribe to "preview-mounted" instead (page events).
//
// ctx.largeDoc (large-document rendering):
//   reset()                    forget window bounds and skeleton before a full render
//   renderWindow()             render the window around the editor's centre (texts over
//                              the window-mode threshold, not forced); resolves when done
//   mountVirtual(fragment)     mount a tagged fragment of more than VIRTUAL_BLOCKS
//                              blocks virtualised; true when it did
//   windowMount()              in window mode with a skeleton: { container, end }, else null
// ctx.scrollSync:  rebuildLineStarts(text) before a Markdown render

/** More top-level blocks than this are mounted virtualised. */
export const VIRTUAL_BLOCKS = 300;

/** Whether obj provides the function. */
export function provides(obj, name) {
  return Boolean(obj) && typeof obj[name] === 'function';
}
