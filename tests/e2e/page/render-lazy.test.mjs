// The first screen first: a long document opens with its first screen rendered alone,
// then the whole. Libraries loaded at first use: what the first screen shows never
// waits on what lies below it, and never shows a formula or a diagram as source first;
// what lies below is completed in place; a library that cannot be loaded leaves
// readable source and is tried again at the next use.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchBrowser, openPage, PAGE_FILE } from '../../helpers/page.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// Records, for every change of the preview, whether it held a formula or a diagram still
// as source, and the text of its first heading.
function watchPreview() {
  window.__seen = [];
  document.addEventListener('DOMContentLoaded', () => {
    const preview = document.getElementById('preview');
    new MutationObserver(() => {
      const h1 = preview.querySelector('h1');
      window.__seen.push({
        pendingMath: preview.querySelectorAll('span.math-pending').length,
        diagramSource: preview.querySelectorAll('pre > code.language-mermaid').length,
        h1Text: h1 ? h1.textContent : null,
      });
    }).observe(preview, { childList: true, subtree: true });
  });
}

const loaded = (page) => page.evaluate(() => Object.keys(window.TovaLazy || {}).sort());
// A file window showing a plain document: no welcome document, nothing loaded at start.
const PLAIN = { label: 'file-1', answers: { take_window_file: '/d/plain.md', read_file_at: '# Plain\n\ntext\n', claim_file: false, file_mtime: 1 } };
const FILLER = Array.from({ length: 40 }, (_, i) => `Paragraph ${i} ${'of plain prose that fills the screen '.repeat(5)}`).join('\n\n');
const DIAGRAM = '```mermaid\ngraph TD; A-->B\n```';

// Records the preview's top-level blocks at every mount, from the first byte of the
// page on (a file window's boot may mount before the document is parsed to its end).
function watchMounts() {
  window.__mounts = [];
  new MutationObserver((records) => {
    const preview = records.map((r) => r.target).find((t) => t.id === 'preview');
    if (preview && records.some((r) => r.target === preview && r.addedNodes.length > 0)) {
      window.__mounts.push([...preview.children].map((el) => el.outerHTML));
    }
  }).observe(document, { childList: true, subtree: true });
}

test('a long document opens with its first screen alone, then the whole, the first screen unchanged', async () => {
  const doc = `# Opened\n\n${FILLER}\n\n## Last\n`;
  const { context, page, errors } = await openPage(browser, {
    initScripts: [[watchMounts]],
    bridge: { label: 'file-1', answers: { take_window_file: '/d/long.md', read_file_at: doc, claim_file: false, file_mtime: 1 } },
  });
  await page.waitForFunction(() => window.__mounts.length >= 2);
  const [first, whole] = await page.evaluate(() => window.__mounts);
  assert.ok(first.length > 3 && first.length < whole.length - 10, `first ${first.length} blocks, whole ${whole.length}`);
  assert.deepEqual(whole.slice(0, first.length), first, 'the blocks of the first screen are the same in the whole');
  assert.match(whole[whole.length - 1], /<h2[^>]*>Last<\/h2>/);
  assert.equal(await page.evaluate(() => window.tova.state.srcText.length), doc.length);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a formula and a diagram in the first screen appear typeset with the first mount', async () => {
  const { context, page, errors } = await openPage(browser, { initScripts: [[watchPreview]], bridge: PLAIN });
  assert.deepEqual(await loaded(page), [], 'a plain document needs no library');
  await page.evaluate((d) => { window.tova.editor.value = `# Top\n\nInline $a^2$ here.\n\n${d}\n`; }, DIAGRAM);
  await page.waitForSelector('#preview .katex');
  await page.waitForSelector('#preview .mermaid-wrap svg');
  const seen = await page.evaluate(() => window.__seen);
  assert.ok(seen.length > 0);
  assert.deepEqual(seen.filter((s) => s.pendingMath || s.diagramSource), [], 'no state of the preview showed source first');
  assert.deepEqual(await loaded(page), ['katex', 'mermaid']);
  assert.deepEqual(errors, []);
  await context.close();
});

test('below the first screen formulas, diagrams and code wait as they are until they come near the view', async () => {
  const { context, page, errors } = await openPage(browser, { initScripts: [[watchPreview]], bridge: PLAIN });
  const text = `# Top\n\n${FILLER}\n\n$$x^2$$\n\n${DIAGRAM}\n\n\`\`\`js\nlet x = 1;\n\`\`\`\n`;
  await page.evaluate((t) => { window.tova.editor.value = t; }, text);
  // The file window's own document may have been mounted before: wait for this one.
  await page.waitForFunction(() => document.querySelector('#preview h1')?.textContent === 'Top');
  // Two frames after the mount the view's observers have reported what is near.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const first = await page.evaluate(() => window.__seen.find((s) => s.h1Text === 'Top'));
  assert.deepEqual({ pendingMath: first.pendingMath, diagramSource: first.diagramSource }, { pendingMath: 1, diagramSource: 1 }, 'mounted without waiting');
  assert.deepEqual(await loaded(page), [], 'nothing below the first screen is near the view yet');

  await page.evaluate(() => { const p = document.getElementById('preview'); p.scrollTop = p.scrollHeight; });
  await page.waitForSelector('#preview .katex');
  await page.waitForSelector('#preview .mermaid-wrap svg');
  await page.waitForSelector('#preview pre code.language-js[data-hl] span[class^="hljs-"]');
  const last = await page.evaluate(() => window.__seen[window.__seen.length - 1]);
  assert.deepEqual({ pendingMath: last.pendingMath, diagramSource: last.diagramSource }, { pendingMath: 0, diagramSource: 0 });
  assert.deepEqual(await loaded(page), ['highlight', 'katex', 'mermaid']);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a library that cannot be loaded leaves readable source, and the next use tries again', async (t) => {
  const dir = mkdtempSync(join(tmpdir(), 'tova-lazy-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  const built = dirname(PAGE_FILE);
  cpSync(PAGE_FILE, join(dir, 'index.html'));
  cpSync(join(built, 'lazy'), join(dir, 'lazy'), { recursive: true, filter: (src) => !/(mermaid|katex)\.js$/.test(src) });

  const { context, page, errors } = await openPage(browser, { url: pathToFileURL(join(dir, 'index.html')).href, bridge: PLAIN });
  await page.evaluate((d) => { window.tova.editor.value = `# T\n\nArea $a^2$.\n\n${d}\n`; }, DIAGRAM);
  await page.waitForSelector('#preview .mermaid-err');
  const shown = await page.evaluate(() => ({
    formula: document.querySelector('#preview span.math-pending')?.textContent,
    diagram: document.querySelector('#preview .mermaid-err code').textContent,
    reason: document.querySelector('#preview .mermaid-err .failure-reason').textContent,
  }));
  assert.equal(shown.formula, '$a^2$');
  assert.equal(shown.diagram, 'graph TD; A-->B');
  assert.match(shown.reason, /^⚠ .*lazy\/mermaid\.js/);

  cpSync(join(built, 'lazy'), join(dir, 'lazy'), { recursive: true });
  await page.evaluate(() => window.tova.render(true));
  await page.waitForSelector('#preview .mermaid-wrap svg');
  await page.waitForSelector('#preview .katex');
  assert.deepEqual(errors, []);
  await context.close();
});
