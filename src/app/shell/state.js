// Page-wide state of one window: one record, created at start and passed to the modules
// that need it. Each field has one writer, named beside it; other modules read it, or run
// the writer's action to change it.

export function createState({ label = 'main', bridge = false } = {}) {
  return {
    // Set once here at start.
    /** This window's cleaned label. */
    label,
    /** false in standalone mode. */
    bridge,

    // Language (shell/lang-view.js).
    lang: 'zh',

    // View modes (shell/view-mode-view.js).
    /** "split", "editor" or "preview". */
    viewMode: 'split',
    /** Editor share of split view in percent; null until the divider is dragged. */
    splitRatio: null,

    // Scroll synchronisation (scrollsync/scroll-sync.js).
    /** Editor and preview scroll together; not persisted. */
    syncScroll: true,

    // Boot sequence (shell/boot.js).
    /** Opened by the host for one file. */
    fileWindow: false,
    /** A diagram or image viewer window. */
    viewerWindow: false,
    appVersion: '',
    appIconPath: '',
    /** The boot sequence is still running; it loads the active tab itself. */
    booting: true,
    booted: false,

    // Zoom (shell/zoom-view.js).
    /** Pane that last received a mouse press: the target of the zoom keys. */
    zoomTarget: 'editor',
    zoom: { editor: 1, preview: 1 },

    // Tabs (tabs/tabs-view.js; documents change the records of their tabs).
    /** Tab records in creation order, the active tab's id (null with no tabs) and the id counter. */
    tabs: [],
    activeId: null,
    nextTabId: 1,
    /** The editor text is being replaced by a tab load, not edited. */
    loadingText: false,

    // Renderer (render/render.js).
    /** A render was skipped or cancelled while the preview was hidden (`markStale`). */
    previewDirty: false,
    /** Start offset in the editor text of each top-level block of the preview, in order. */
    srcBlockOffsets: [],
    /** Where each of those blocks ends (null: at the end of the text). */
    srcBlockEnds: [],
    /** The text those offsets index (the editor text with embedded bibliographies blanked). */
    srcText: '',
    /**
     * HTML of the latest mount, tables wrapped; exports read it instead of the preview
     * (after a forced render). Null after a virtualised mount whose blocks get their
     * citation and wikilink marks as they are shown.
     */
    lastFullHtml: '',
  };
}
