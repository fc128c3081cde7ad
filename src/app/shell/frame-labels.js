// Labels of the frame that come from the small per-language label tables.

const VIEWER_BUTTONS = Object.freeze({
  'mv-out': 'zoomOut', 'mv-in': 'zoomIn', 'mv-reset': 'reset', 'mv-center': 'center', 'mv-close': 'close',
});

/** An icon button's tooltip is also its accessible name. */
function name(button, text) {
  button.title = text;
  button.setAttribute('aria-label', text);
}

export function installFrameLabels({ doc, lang }) {
  const el = (id) => doc.getElementById(id);
  lang.addDynamicLabels(() => {
    const color = lang.labels('colorBtn');
    if (color.title) name(el('color-btn'), color.title);

    const toolbar = lang.labels('toolbar');
    if (toolbar.undo) name(el('undo-btn'), toolbar.undo);
    if (toolbar.redo) name(el('redo-btn'), toolbar.redo);

    const viewer = lang.labels('viewer');
    for (const [id, key] of Object.entries(VIEWER_BUTTONS)) if (viewer[key]) name(el(id), viewer[key]);
    const fullscreen = el('mermaid-viewer').classList.contains('mv-fs') ? viewer.exitFullscreen : viewer.fullscreen;
    if (fullscreen) name(el('mv-fullscreen'), fullscreen);
    if (viewer.hint) el('mv-hint').textContent = viewer.hint;
  });
}
