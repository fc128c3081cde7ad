// Editor steps shared by the page tests and the application tests.

/** Puts the caret at the end of the editor, focuses it and types `text` as keystrokes. */
export async function typeAtEnd(page, text) {
  await page.evaluate(() => {
    const ed = window.tova.editor;
    ed.setSelectionRange(ed.length);
    ed.focus();
  });
  await page.keyboard.type(text);
}
