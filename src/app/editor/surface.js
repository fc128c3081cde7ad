// Wires the editor's commands into the page: formatting and colour, undo and redo,
// navigation history and its recording.
import { createFormatting } from './format-view.js';
import { createNavigation } from './nav-view.js';

const COLOR_PLACEHOLDER_FALLBACK = '彩色文字';

/**
 * runAction: runs a page action by name (choosing images belongs to the image feature).
 * Offers the actions format, applyColor, undo, redo, navBack and navForward. The
 * navigation history records every tab switch and forgets closed tabs.
 */
export function createEditorSurface({ win, doc, state, editor, events, tabs, lang, runAction }) {
  const formatting = createFormatting({
    doc,
    editor,
    colorPlaceholder: () => lang.labels('colorBtn').ph || COLOR_PLACEHOLDER_FALLBACK,
    pickImages: () => runAction('insertImages'),
  });
  const nav = createNavigation({ win, state, editor, tabs });
  editor.addEventListener('keyup', nav.navOnEdit);
  editor.addEventListener('click', nav.navOnEdit);
  events.on('tab-switched', ({ reason }) => {
    if (reason === 'switch') nav.navPush();
  }, { order: 10, name: 'navigation' });
  events.on('tab-closed', () => nav.navPrune(), { order: 10, name: 'navigation' });

  const actions = {
    format: formatting.format,
    applyColor: formatting.applyColor,
    undo: editor.undo,
    redo: editor.redo,
    navBack: nav.navBack,
    navForward: nav.navFwd,
  };
  return { formatting, nav, actions };
}
