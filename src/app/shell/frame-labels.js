// Labels of the frame that come from the small per-language label tables.

const VIEWER_BUTTONS = Object.freeze({
  'mv-out': 'zoomOut', 'mv-in': 'zoomIn', 'mv-reset': 'reset', 'mv-center': 'center', 'mv-close': 'close',
});

/** ctx: { doc, lang }. */
export function installFrameLabels(ctx) {
  const el = (id) => ctx.doc.getElementById(id);
  ctx.lang.addDynamicLabels(() => {
    const color = ctx.lang.labels('colorBtn');
    if (color.title) el('color-btn').title = color.title;

    const viewer = ctx.lang.labels('viewer');
    for (const [id, key] of Object.entries(VIEWER_BUTTONS)) if (viewer[key]) el(id).title = viewer[key];
    const fullscreen = el('mermaid-viewer').classList.contains('mv-fs') ? viewer.exitFullscreen : viewer.fullscreen;
    if (fullscreen) el('mv-fullscreen').title = fullscreen;
    if (viewer.hint) el('mv-hint').textContent = viewer.hint;
  });
}
