// Wires the editor's commands into the page: formatting and colour, undo and redo,
// navigation history and its recording.
import { createFormatting } from './format-view.js';
import { createNavigation } from './nav-view.js';

const COLOR_PLACEHOLDER_FALLBACK = '彩色文字';

/**
 * ctx: { win, doc, state, editor, tabs, render, lang, actions }. Adds the actions
 * format, applyColor, undo, redo, navBack and navForward, and sets ctx.nav and ctx.format.
 */
export function installEditorSurface(ctx) {
  const { win, doc, state, editor } = ctx;
  const formatting = createFormatting({
    doc,
    editor,
    colorPlaceholder: () => ctx.lang.labels('colorBtn').ph || COLOR_PLACEHOLDER_FALLBACK,
    // Choosing and inserting image files belongs to the image feature.
    pickImages: () => ctx.actions.insertImages?.(),
  });
  const nav = createNavigation({ win, state, editor, tabs: ctx.tabs });
  editor.addEventListener('keyup', nav.navOnEdit);
  editor.addEventListener('click', nav.navOnEdit);

  ctx.format = formatting;
  ctx.nav = nav;
  Object.assign(ctx.actions, {
    format: formatting.format,
    applyColor: formatting.applyColor,
    undo: editor.undo,
    redo: editor.redo,
    navBack: nav.navBack,
    navForward: nav.navFwd,
  });
  return { formatting, nav };
}
