// Shared by the page and application tests of scroll synchronisation: a long document
// rich in what the preview lays out differently from the editor, and putting a text in.

/** Sections of headings, prose, a table, a code block and a display formula. */
export function richDocument(sections) {
  const out = ['# Synchronised document\n'];
  for (let i = 1; i <= sections; i++) {
    out.push(`## Section ${i}\n`);
    out.push(`Paragraph ${i} runs long enough to wrap in a narrow pane: ${'words that fill the line '.repeat(6)}end ${i}.\n`);
    out.push('| key | value |\n| --- | --- |');
    for (let r = 1; r <= 5; r++) out.push(`| row ${i}.${r} | cell ${r * i} |`);
    out.push('');
    out.push('```js');
    for (let l = 1; l <= 6; l++) out.push(`const v${l} = ${i} * ${l};`);
    out.push('```\n');
    out.push(`$$\\sum_{k=1}^{${i}} k^2 = \\frac{${i}(${i}+1)(2\\cdot ${i}+1)}{6}$$\n`);
  }
  return out.join('\n');
}

/** Runs in the page: the text as the active tab's (of type kind), both panes at the top, rendered. */
export async function putAtTop([text, kind]) {
  window.tova.tabs.activeTab().type = kind;
  window.tova.editor.value = text;
  window.tova.editor.scrollTop = 0;
  document.getElementById('preview').scrollTop = 0;
  await window.tova.render();
}

/** A drag with the real mouse from one point to another in steps. */
export async function drag(page, from, to, steps = 12) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  for (let i = 1; i <= steps; i++) {
    await page.mouse.move(from.x + ((to.x - from.x) * i) / steps, from.y + ((to.y - from.y) * i) / steps);
  }
  await page.mouse.up();
}
