// Files and folders dropped on the window: as absolute paths from the host, or as
// File objects from the page's own drop event in standalone mode.

export function createDrops() {
  /** Opens dropped documents and inserts dropped images; an empty list is ignored. */
  function handleDropPaths(paths) {
    if (!Array.isArray(paths) || paths.length === 0) return;
    console.info('dropped paths are not handled yet:', paths.length);
  }

  /** Standalone mode: the first dropped document opens, or else the images are inserted. */
  function handleDroppedFiles(files) {
    if (files.length === 0) return;
    console.info('dropped files are not handled yet:', files.length);
  }

  return { handleDropPaths, handleDroppedFiles };
}
