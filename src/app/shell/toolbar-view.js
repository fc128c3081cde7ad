// Toolbar buttons (and the empty state's New and Open): file actions and formatting run
// through the menu actions.

/** actions: the page's action table (read at click time). */
export function installToolbar({ doc, editor, handleMenu, actions }) {
  for (const btn of doc.querySelectorAll('.toolbar [data-act], #empty-state [data-act]')) {
    btn.addEventListener('click', () => handleMenu(btn.dataset.act));
  }
  for (const btn of doc.querySelectorAll('.toolbar [data-md]')) {
    btn.addEventListener('click', () => actions.format?.(btn.dataset.md));
  }
  doc.getElementById('undo-btn').addEventListener('click', () => {
    editor.undo();
    editor.focus();
  });
  doc.getElementById('redo-btn').addEventListener('click', () => {
    editor.redo();
    editor.focus();
  });
}
