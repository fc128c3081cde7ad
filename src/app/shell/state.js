// Page-wide state of one window. One record, created at start and passed to every module.

export function createState({ label = 'main', bridge = false } = {}) {
  return {
    /** This window's cleaned label, read once at start. */
    label,
    /** false in standalone mode. */
    bridge,
    lang: 'zh',
    /** "split", "editor" or "preview". */
    viewMode: 'split',
    /** Editor share of split view in percent; null until the divider is dragged. */
    splitRatio: null,
    /** Editor and preview scroll together; not persisted. */
    syncScroll: true,
    /** Opened by the host for one file. */
    fileWindow: false,
    /** A diagram or image viewer window. */
    viewerWindow: false,
    appVersion: '',
    appIconPath: '',
    /** Pane that last received a mouse press: the target of the zoom keys. */
    zoomTarget: 'editor',
    zoom: { editor: 1, preview: 1 },

    /** Tab records in creation order, the active tab's id (null with no tabs) and the id counter. */
    tabs: [],
    activeId: null,
    nextTabId: 1,

    /** A render was skipped in editor-only view. */
    previewDirty: false,
    /** Start offset in the editor text of each top-level block of the preview, in order. */
    srcBlockOffsets: [],
    /** Where each of those blocks ends (null: at the end of the text). */
    srcBlockEnds: [],
    /** The text those offsets index (the editor text with embedded bibliographies blanked). */
    srcText: '',
    /** HTML of the latest mount, tables wrapped; exports read it instead of the preview. */
    lastFullHtml: '',
    /** The editor text is being replaced by a tab load, not edited. */
    loadingText: false,
    /** The boot sequence is still running; it loads the active tab itself. */
    booting: true,
    booted: false,
  };
}
