// Toolbar buttons: file actions and formatting run through the menu actions.

/** ctx: { doc, editor, handleMenu, actions }. */
export function installToolbar(ctx) {
  const { doc } = ctx;
  for (const btn of doc.querySelectorAll('.toolbar [data-act]')) {
    btn.addEventListener('click', () => ctx.handleMenu(btn.dataset.act));
  }
  for (const btn of doc.querySelectorAll('.toolbar [data-md]')) {
    btn.addEventListener('click', () => ctx.actions.format?.(btn.dataset.md));
  }
  doc.getElementById('undo-btn').addEventListener('click', () => {
    ctx.editor.undo();
    ctx.editor.focus();
  });
  doc.getElementById('redo-btn').addEventListener('click', () => {
    ctx.editor.redo();
    ctx.editor.focus();
  });
}
