// Shared by the page and application tests of display-formula breaking: a document with
// one formula per case, and what the preview shows of each.

const sum = (n, v) => Array.from({ length: n }, (_, i) => `${v}_{${i + 1}}`).join(' + ');

/** The formulas, by name, in document order. */
export const FORMULAS = {
  fits: 'E = mc^2',
  // About 700 px wide at the preview's size: too wide for a narrow pane, one line in a wide one.
  sum: sum(16, 'x'),
  fraction: `\\frac{${Array.from({ length: 24 }, (_, i) => `a_{${i}}`).join('')}}{b}`,
  align: `\\begin{align} f(x) &= ${sum(30, 'y')} - z \\\\ g(x) &= 1 \\end{align}`,
  cases: `h = \\begin{cases} ${sum(12, 'c')} & x > 0 \\\\ 0 & x \\le 0 \\end{cases}`,
};

export const MATH_DOC = `# Display formulas\n\n${Object.values(FORMULAS).map((tex) => `$$${tex}$$`).join('\n\n')}\n`;

/**
 * Runs in the page: for every display formula of the preview, the TeX it shows now
 * (KaTeX's annotation), its source, its font size when scaled, how far it overflows,
 * and how many equation numbers it shows.
 */
export function inspectFormulas() {
  return [...document.querySelectorAll('#preview .mdmath')].map((box) => {
    const display = box.querySelector('.katex-display');
    const shown = box.querySelector('annotation');
    return {
      src: decodeURIComponent(box.getAttribute('data-tex')),
      shown: shown ? shown.textContent : null,
      font: display.style.fontSize ? parseFloat(display.style.fontSize) : null,
      over: display.scrollWidth - display.clientWidth,
      numbers: display.querySelectorAll('.katex-html .eqn-num').length,
      width: display.clientWidth,
    };
  });
}

/** Runs in the page: the TeX shown by each formula, for waiting on a change. */
export function shownTex() {
  return [...document.querySelectorAll('#preview .mdmath annotation')].map((a) => a.textContent);
}

/** Moves the split view's divider to `fraction` of the window's width with the mouse, as a user would. */
export async function dragDivider(page, fraction) {
  const [gutter, width] = await page.evaluate(() => {
    const r = document.getElementById('gutter').getBoundingClientRect();
    return [{ x: r.left + r.width / 2, y: r.top + r.height / 2 }, document.querySelector('.main').getBoundingClientRect().width];
  });
  await page.mouse.move(gutter.x, gutter.y);
  await page.mouse.down();
  await page.mouse.move(width * fraction, gutter.y, { steps: 4 });
  await page.mouse.up();
}

/** Checks shared by both tests; `assert` is node:assert/strict. */
export function checkNarrow(assert, formulas) {
  const byName = Object.fromEntries(Object.keys(FORMULAS).map((name, i) => [name, formulas[i]]));
  for (const [name, f] of Object.entries(byName)) {
    assert.equal(f.src, FORMULAS[name], `${name}: the source is kept`);
    assert.ok(f.over <= 4, `${name}: no hidden overflow (${f.over} px)`);
  }
  assert.deepEqual([byName.fits.shown, byName.fits.font], [FORMULAS.fits, null], 'a formula that fits is left as it is');

  const sumRows = byName.sum.shown.match(/^\\begin\{gathered\} (.*) \\end\{gathered\}$/);
  assert.ok(sumRows, `the long sum is a gathered block: ${byName.sum.shown}`);
  const rows = sumRows[1].split(' \\\\ ');
  assert.ok(rows.length >= 2 && rows.slice(1).every((r) => r.startsWith('+ ')), `continuation rows begin with "+": ${rows}`);
  assert.equal(rows.join(' '), FORMULAS.sum, 'nothing of the sum is lost');

  assert.equal(byName.fraction.shown, FORMULAS.fraction, 'a fraction has nothing to break at');
  assert.ok(byName.fraction.font >= 8 && byName.fraction.font < 16, `the fraction is scaled: ${byName.fraction.font} px`);

  assert.match(byName.align.shown, / \\\\ \\notag & \+ /, 'the wide align row continues in "& +" rows');
  assert.match(byName.align.shown, / \\\\ g\(x\) &= 1 \\end\{align\}$/, 'the row that fits is unchanged');
  assert.equal(byName.align.numbers, 2, 'the broken row keeps one number');

  assert.equal(byName.cases.shown, FORMULAS.cases, 'cases are not broken');
  assert.ok(byName.cases.font >= 8 && byName.cases.font < 16, `cases are scaled: ${byName.cases.font} px`);
}
