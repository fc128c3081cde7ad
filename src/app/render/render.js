// Preview rendering: the debounced scheduler and a plain Markdown render
// (marked with GitHub-flavoured options, sanitised by DOMPurify).
import { escapeHtml } from './escape.js';
import { renderDelay } from './schedule.js';

export function configureMarkdown(vendor) {
  vendor.marked.setOptions({ gfm: true, breaks: false });
}

function renderHtml(vendor, tab, text) {
  if (tab.type === 'html') return vendor.DOMPurify.sanitize(text);
  try {
    return vendor.DOMPurify.sanitize(vendor.marked.parse(text));
  } catch (err) {
    console.error('markdown render failed:', err);
    return `<p style="color:#d33">渲染错误: ${escapeHtml(err && err.message ? err.message : err)}</p>`;
  }
}

/** ctx: { doc, win, state, vendor, editor, tabs, status, session }. */
export function createRenderer(ctx) {
  const { doc, win, state } = ctx;
  const preview = doc.getElementById('preview');
  let timer = null;

  /** Cancels a pending render; returns whether one was pending. */
  function cancel() {
    if (timer === null) return false;
    win.clearTimeout(timer);
    timer = null;
    return true;
  }

  /** Renders the active tab; in editor-only view (unless forced) only notes that the preview is stale. */
  function render(force = false) {
    const tab = ctx.tabs.activeTab();
    if (!tab) return;
    if (state.viewMode === 'editor' && !force) {
      state.previewDirty = true;
      ctx.status.updateStats();
      return;
    }
    state.previewDirty = false;
    preview.innerHTML = renderHtml(ctx.vendor, tab, ctx.editor.value);
    ctx.status.updateStats();
  }

  /** Debounced render; an edit also marks the active tab dirty. */
  function scheduleRender({ edit = false } = {}) {
    if (edit) ctx.tabs.markDirty();
    cancel();
    timer = win.setTimeout(() => {
      timer = null;
      render();
    }, renderDelay(ctx.editor.length));
    ctx.session.saveDraft();
  }

  function renderNextFrame() {
    win.requestAnimationFrame(() => render());
  }

  return { render, scheduleRender, renderNextFrame, cancel };
}
