// A deterministic large Markdown document for the large-document tests and benchmarks:
// numbered sections of headings, prose with inline formulas, display formulas (some
// multi-line aligned, some too wide for a narrow pane), fenced code, tables and lists.
// Every section names its own number, so a test can tell where it is from the text.

/** One numbered section (about 1.4 KB). */
export function largeDocSection(i) {
  const out = [];
  out.push(`## Section ${i}`, '');
  out.push(`Paragraph ${i} opens with a formula $x_{${i}} = ${i}^2$ and runs on long enough to wrap `
    + `in a narrow pane, with ${'plain words that fill the line '.repeat(4)}and ends at marker P${i}.`, '');
  out.push('$$', `\\sum_{k=1}^{${i}} k^2 = \\frac{${i}(${i}+1)(2\\cdot ${i}+1)}{6}`, '$$', '');
  if (i % 3 === 0) {
    out.push('$$', '\\begin{aligned}',
      `f_{${i}}(x) &= a_0 + a_1 x + a_2 x^2 + a_3 x^3 + a_4 x^4 + a_5 x^5 + a_6 x^6 + a_7 x^7 + a_8 x^8 \\\\`,
      `&= \\prod_{j=1}^{${i}} (x - r_j)`, '\\end{aligned}', '$$', '');
  }
  out.push('| key | value | note |', '| --- | --- | --- |');
  for (let r = 1; r <= 4; r++) out.push(`| row ${i}.${r} | ${r * i} | cell T${i}.${r} |`);
  out.push('');
  out.push('```js');
  for (let l = 1; l <= 5; l++) out.push(`const v${l} = ${i} * ${l}; // line ${l} of block ${i}`);
  out.push('```', '');
  out.push(`- item ${i}.1 with $\\alpha_{${i}}$`, `- item ${i}.2`, `  - nested ${i}.2.1`, '');
  out.push(`> A quotation in section ${i}.`, '');
  return out.join('\n');
}

/**
 * A document of at least `bytes` characters (UTF-16 units; the text is ASCII, so also
 * bytes): a title, then sections until the length is reached.
 */
export function generateLargeDoc(bytes) {
  const parts = ['# Large document', ''];
  let length = parts.join('\n').length;
  for (let i = 1; length < bytes; i++) {
    const section = largeDocSection(i);
    parts.push(section);
    length += section.length + 1;
  }
  return parts.join('\n');
}
