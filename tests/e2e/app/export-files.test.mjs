// Save as and exports in the real application, with the dialogs and the print answered
// through the test seam: Markdown with its images placed beside the new file, a
// standalone HTML page that renders offline in a browser of its own, a PDF of the whole
// document from editor-only view, and the HTML/Markdown conversions.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { appendFileSync, existsSync, mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { useSharedApp, waitFor } from './harness.mjs';

// Two different 1 × 1 PNGs.
const PNG_A = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=', 'base64');
const PNG_B = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==', 'base64');

const LAST = 'Zephyr quokka finale paragraph.';
const TYPED = 'Marmalade typed in the editor alone.';
const BIB = '@book{knuth1984, author = {Knuth, Donald E.}, title = {The TeXbook}, year = {1984}}';
const DOC = [
  '# Notes',
  '',
  '![first](x/a.png) and ![second](y/a.png)',
  '',
  'Energy $E = mc^2$ as shown by [@knuth1984].',
  '',
  '$$\n\\int_0^1 x^2 \\, dx = \\frac{1}{3}\n$$',
  '',
  '```mermaid\ngraph TD; A-->B;\n```',
  '',
  ...Array.from({ length: 40 }, (_, i) => `Filler paragraph number ${i} to make the document run over several pages.\n`),
  LAST,
  '',
  '```bibtex',
  BIB,
  '```',
  '',
].join('\n');

let answers;
let notes;
let out;

const shared = useSharedApp((sandbox) => {
  notes = join(sandbox.dir, 'notes');
  out = join(sandbox.dir, 'out');
  mkdirSync(join(notes, 'x'), { recursive: true });
  mkdirSync(join(notes, 'y'));
  mkdirSync(out);
  writeFileSync(join(notes, 'x', 'a.png'), PNG_A);
  writeFileSync(join(notes, 'y', 'a.png'), PNG_B);
  const start = join(notes, 'Notes.md');
  writeFileSync(start, DOC);
  answers = join(sandbox.dir, 'dialog-answers.txt');
  writeFileSync(answers, '');
  return { args: [start], env: { TOVA_TEST_DIALOG_ANSWERS: answers } };
});

const answerNext = (value) => appendFileSync(answers, `${JSON.stringify(value)}\n`);

/** Opens the chooser through the menu and picks a format. */
async function saveAs(page, format) {
  await page.evaluate(() => window.tova.handleMenu('save-as'));
  await waitFor(() => page.evaluate(() => !document.getElementById('format-mask').hidden), { what: 'the format chooser' });
  await page.evaluate((f) => document.querySelector(`#format-mask [data-fmt="${f}"]`).click(), format);
}

const activeTab = (page) => page.evaluate(() => {
  const tab = window.tova.tabs.activeTab();
  return { path: tab.path, name: tab.name, type: tab.type, dirty: tab.dirty, imgSub: tab.imgSub };
});

test('save as Markdown elsewhere: two images named a.png become a.png and a_2.png beside the new file', async () => {
  const page = shared.main;
  await waitFor(() => page.evaluate(() => window.tova.tabs.activeTab()?.name === 'Notes.md'), { what: 'the start file' });
  const report = join(out, 'Report.md');
  answerNext(report);
  await saveAs(page, 'md');
  await waitFor(async () => (await activeTab(page)).path === report, { what: 'the tab to take the new path' });

  assert.deepEqual(await activeTab(page), { path: report, name: 'Report.md', type: 'md', dirty: false, imgSub: 'Report_images' });
  const images = join(out, 'Report_images');
  assert.deepEqual(readdirSync(images).sort(), ['a.png', 'a_2.png']);
  assert.deepEqual(readFileSync(join(images, 'a.png')), PNG_A);
  assert.deepEqual(readFileSync(join(images, 'a_2.png')), PNG_B);
  const saved = readFileSync(report, 'utf8');
  assert.ok(saved.includes('![first](Report_images/a.png) and ![second](Report_images/a_2.png)'), saved.slice(0, 200));
  assert.equal(saved, await page.evaluate(() => window.tova.editor.value), 'the editor shows what was written');
  assert.deepEqual(readdirSync(out).filter((n) => n.includes('.tova-tmp-')), []);
  // The originals stay where they were.
  assert.ok(existsSync(join(notes, 'x', 'a.png')) && existsSync(join(notes, 'y', 'a.png')));
});

test('the standalone HTML page renders formulas, the diagram and the references offline, with only its own scripts', async () => {
  const page = shared.main;
  const file = join(out, 'Report.html');
  answerNext(file);
  await saveAs(page, 'html');
  await waitFor(() => existsSync(file) && statSync(file).size > 0, { what: 'the HTML file', timeout: 30000 });
  assert.equal((await activeTab(page)).path, join(out, 'Report.md'), 'an export leaves the tab as it was');
  const html = readFileSync(file, 'utf8');
  assert.ok(html.includes('$E = mc^2$'), 'formulas stay as text in the file');
  assert.match(html, /<link rel="stylesheet" href="https:\/\/cdn\.jsdelivr\.net\/npm\/katex@[\d.]+\/dist\/katex\.min\.css" integrity="sha384-[A-Za-z0-9+/=]+" crossorigin="anonymous">/);

  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
  try {
    const context = await browser.newContext({ offline: true });
    const requests = [];
    context.on('request', (req) => requests.push([req.resourceType(), req.url()]));
    const viewer = await context.newPage();
    const errors = [];
    viewer.on('pageerror', (err) => errors.push(err.message));
    await viewer.goto(pathToFileURL(file).href);
    await viewer.waitForFunction(() => document.querySelector('#preview .mermaid-wrap svg') && document.querySelector('#preview .katex'), null, { timeout: 30000 });
    const seen = await viewer.evaluate(() => ({
      inline: document.querySelectorAll('#preview .katex').length,
      display: document.querySelectorAll('#preview .katex-display').length,
      cite: document.querySelector('#preview sup.cite')?.textContent,
      refs: document.querySelector('#preview .bibliography .bibitem')?.textContent.includes('TeXbook'),
      last: document.getElementById('preview').textContent.includes('Zephyr quokka finale paragraph.'),
      scripts: Array.from(document.scripts).map((s) => s.src),
    }));
    assert.equal(seen.display, 1);
    assert.equal(seen.inline, 2);
    assert.equal(seen.cite, '[1]');
    assert.equal(seen.refs, true);
    assert.equal(seen.last, true);
    assert.ok(seen.scripts.length > 0 && seen.scripts.every((src) => src === ''), 'every script is inline');
    assert.deepEqual(requests.filter(([type]) => type === 'script'), [], 'no script is fetched');
    assert.deepEqual(requests.filter(([, url]) => !url.startsWith('file:') && !url.startsWith('data:')).map(([, url]) => url),
      [html.match(/href="(https:[^"]+)"/)[1]], 'the formula style sheet is the only remote address');
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
  }
});

test('PDF from editor-only view prints the whole document', async () => {
  const page = shared.main;
  await page.evaluate(() => window.tova.setViewMode('editor'));
  // Typed in editor-only view: the preview has not rendered it; the export must.
  await page.evaluate((words) => { window.tova.editor.value += `\n\n${words}\n`; }, TYPED);
  const pdf = join(out, 'Report.pdf');
  answerNext(pdf);
  await saveAs(page, 'pdf-vector');
  const text = await waitFor(() => {
    if (!existsSync(pdf) || statSync(pdf).size === 0) return null;
    try {
      const t = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
      return t.includes(TYPED) ? t : null;
    } catch {
      return null; // still being written
    }
  }, { what: 'the PDF with the paragraph typed last', timeout: 30000 });
  assert.ok(text.includes('Notes') && text.includes('Filler paragraph number 0') && text.includes(LAST));
  assert.ok(/\[1\]/.test(text), 'the citation and its reference are printed');
  await page.evaluate(() => window.tova.setViewMode('split'));
});

test('converting "**a**" to HTML and back gives "**a**", and "$a_1$" survives', async () => {
  const page = shared.main;
  await page.evaluate(() => {
    const tab = window.tova.tabs.newFile();
    window.tova.editor.value = '**a** $a_1$';
    return tab.id;
  });
  await page.evaluate(() => window.tova.handleMenu('convert-html'));
  await waitFor(() => page.evaluate(() => window.tova.tabs.activeTab().type === 'html'), { what: 'the HTML conversion' });
  assert.equal(await page.evaluate(() => window.tova.editor.value.trim()), '<p><strong>a</strong> $a_1$</p>');
  await waitFor(() => page.evaluate(() => document.querySelector('#preview strong') !== null), { what: 'the HTML preview' });
  await page.evaluate(() => window.tova.handleMenu('convert-md'));
  await waitFor(() => page.evaluate(() => window.tova.tabs.activeTab().type === 'md'), { what: 'the Markdown conversion' });
  assert.equal(await page.evaluate(() => window.tova.editor.value), '**a** $a_1$');
});

test("a draft's first save moves its images beside it, renaming the folder when one of that name exists", async () => {
  const page = shared.main;
  const draftBase = await page.evaluate(() => window.__TOVA__.invoke('draft_images_base', {}));
  const draft = `${draftBase}/main/draft-test`;
  await page.evaluate(([dir, data]) => window.__TOVA__.invoke('write_bytes_at', { path: `${dir}/p-1.png`, data }), [draft, PNG_A.toString('base64')]);
  mkdirSync(join(out, 'Draft_images'));
  writeFileSync(join(out, 'Draft_images', 'other.png'), PNG_B);
  await page.evaluate((dir) => {
    const tab = window.tova.tabs.newFile();
    Object.assign(tab, { imgDir: dir, imgSub: dir });
    window.tova.editor.value = `# Draft\n\n![p](${dir}/p-1.png)\n`;
  }, draft);

  const file = join(out, 'Draft.md');
  answerNext(file);
  await page.evaluate(() => window.tova.handleMenu('save'));
  await waitFor(async () => (await activeTab(page)).path === file, { what: 'the draft to be saved' });

  assert.deepEqual(readdirSync(join(out, 'Draft_images_2')), ['p-1.png']);
  assert.deepEqual(readdirSync(join(out, 'Draft_images')), ['other.png'], 'the existing folder is left alone');
  assert.equal(existsSync(draft), false, 'the draft folder has moved');
  assert.equal(readFileSync(file, 'utf8'), '# Draft\n\n![p](Draft_images_2/p-1.png)\n');
  assert.deepEqual(await activeTab(page), { path: file, name: 'Draft.md', type: 'md', dirty: false, imgSub: 'Draft_images_2' });
  assert.equal(await page.evaluate(() => document.getElementById('toast').textContent),
    '目标已有同名文件夹，图片文件夹已改名为 Draft_images_2');
});
