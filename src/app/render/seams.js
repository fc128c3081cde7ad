// The calls a render makes into parts that answer it (the large-document renderer and
// scroll sync), through callSeam: a part that has not joined (or lacks the function) is
// skipped, and one that throws or rejects is logged and never stops the render. A part
// joins with renderer.join(name, part); parts that only react to a mount subscribe to
// "preview-mounted" instead (page events). Citations and wikilinks join the same way and
// become stages of the Markdown pipeline (stages.js).
//
// largeDoc (large-document rendering):
//   reset()                    forget window bounds and skeleton before a full render
//   renderWindow(source)       render the window around the editor's centre (texts over
//                              the window-mode threshold, not forced); source: { raw, the
//                              bibliography-blanked text; bibDB; stages }; resolves when done
//   mountVirtual(fragment, marks, markup)  mount a tagged fragment of more than
//                              VIRTUAL_BLOCKS blocks virtualised; true when it did; marks
//                              (or null) puts a block's waiting citation and wikilink marks
//                              in place; markup (or null): each block's markup before tagging
//   windowMount()              in window mode with a skeleton: { container, end }, else null
// scrollSync:  rebuildLineStarts(text) before a Markdown render

/** More top-level blocks than this are mounted virtualised. */
export const VIRTUAL_BLOCKS = 300;

/** Whether obj provides the function. */
export function provides(obj, name) {
  return Boolean(obj) && typeof obj[name] === 'function';
}
