// The check of a written .tex in the real application: "Save as" LaTeX compiles the file
// with the TeX engine its first line names. A formula that KaTeX typesets but pdfLaTeX
// does not know passes the check before the export, then fails the compile: the panel
// lists the error on its Markdown line and a click puts the caret there. A clean document
// only says that it compiles. An engine caught in a loop is stopped by the progress line's
// cancel. The document's folder receives the .tex and nothing else.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { appendFileSync, existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { useSharedApp, waitFor } from './harness.mjs';

const BROKEN = [
  '# Notes', //                                  1
  '', //                                         2
  'Plain prose first.', //                       3
  '', //                                         4
  'Define $f \\coloneqq g$ for later.', //       5
  '', //                                         6
  '- a list item', //                            7
].join('\n');

const CLEAN = ['# Clean', '', 'Euler: $e^{i\\pi} + 1 = 0$.', '', '| a | b |', '| - | - |', '| 1 | 2 |'].join('\n');

// KaTeX refuses the endless macro (the check before the export names it); pdfLaTeX loops.
const ENDLESS = ['# Loop', '', 'Forever $\\def\\x{\\x}\\x$ here.'].join('\n');

let answers;
let dir;

const shared = useSharedApp((sandbox) => {
  dir = join(sandbox.dir, 'docs');
  mkdirSync(dir, { recursive: true });
  for (const [name, text] of [['Notes.md', BROKEN], ['Clean.md', CLEAN], ['Loop.md', ENDLESS]]) writeFileSync(join(dir, name), text);
  answers = join(sandbox.dir, 'dialog-answers.txt');
  writeFileSync(answers, '');
  return { args: [join(dir, 'Notes.md')], env: { TOVA_TEST_DIALOG_ANSWERS: answers } };
});

async function open(page, name) {
  await page.evaluate((path) => window.tova.tabs.openPath(path), join(dir, name));
  await waitFor(() => page.evaluate((n) => window.tova.tabs.activeTab()?.name === n, name), { what: name });
}

/** "Save as" LaTeX to out (the save dialog answers it). */
async function saveAsTex(page, out) {
  appendFileSync(answers, `${JSON.stringify(out)}\n`);
  await page.evaluate(() => window.tova.handleMenu('save-as'));
  await waitFor(() => page.evaluate(() => !document.getElementById('format-mask').hidden), { what: 'the format chooser' });
  await page.evaluate(() => document.querySelector('#format-mask [data-fmt="tex"]').click());
}

const panelOpen = (page) => page.evaluate(() => !document.getElementById('preflight-mask').hidden);

async function clickCentre(page, selector) {
  const box = await page.evaluate((s) => {
    const r = document.querySelector(s).getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  }, selector);
  await page.mouse.click(box.x, box.y);
}

/** The engines the application runs right now (its direct children). */
function engineChildren(pid) {
  const out = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const [, comm, rest] = /^\d+ \((.*)\) (.*)$/s.exec(stat);
      const [state, ppid] = rest.split(' ');
      if (Number(ppid) === pid && state !== 'Z' && /latex|tex/.test(comm)) out.push(comm);
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

test('a compile error is listed on its Markdown line and a click puts the caret there', async () => {
  const page = shared.main;
  await waitFor(() => page.evaluate(() => window.tova.tabs.activeTab()?.name === 'Notes.md'), { what: 'the notes' });
  const out = join(dir, 'Notes.tex');
  await saveAsTex(page, out);
  await waitFor(() => panelOpen(page), { timeout: 90000, what: 'the compile errors' });
  assert.ok(existsSync(out), 'the .tex is written before it is compiled');
  const panel = await page.evaluate(() => ({
    title: document.getElementById('preflight-title').textContent,
    want: window.tova.t('texCompileTitle'),
    exportShown: document.getElementById('preflight-export').getClientRects().length > 0,
    rows: Array.from(document.querySelectorAll('#preflight-list .preflight-row')).map((b) => ({
      kind: b.dataset.kind, line: Number(b.dataset.line), detail: b.querySelector('.preflight-detail').textContent,
    })),
  }));
  assert.equal(panel.title, panel.want);
  assert.equal(panel.exportShown, false, 'the file is written: nothing to export anyway');
  assert.equal(panel.rows.length, 1, JSON.stringify(panel.rows));
  assert.equal(panel.rows[0].kind, 'tex');
  assert.equal(panel.rows[0].line, 5);
  assert.match(panel.rows[0].detail, /^Undefined control sequence\. .*\\coloneqq \(l\.\d+\)$/);

  await clickCentre(page, '#preflight-list .preflight-row');
  await waitFor(async () => !(await panelOpen(page)), { what: 'the panel to close' });
  const caret = await page.evaluate(() => {
    const { editor } = window.tova;
    return { line: editor.value.slice(0, editor.selectionStart).split('\n').length, focused: document.activeElement?.closest('#editor') !== null };
  });
  assert.deepEqual(caret, { line: 5, focused: true });
  // The check's title is the check's own again next time.
  assert.equal(await page.evaluate(() => document.getElementById('preflight-title').textContent),
    await page.evaluate(() => window.tova.t('preflightTitle')));
});

test('a clean document says it compiles, with no panel', async () => {
  const page = shared.main;
  await open(page, 'Clean.md');
  await page.evaluate(() => {
    window.__panelShown = false;
    const mask = document.getElementById('preflight-mask');
    new MutationObserver(() => { if (!mask.hidden) window.__panelShown = true; }).observe(mask, { attributes: true });
  });
  const ok = await page.evaluate(() => window.tova.t('texCompileOk'));
  await saveAsTex(page, join(dir, 'Clean.tex'));
  await waitFor(() => page.evaluate((want) => document.getElementById('toast').textContent.endsWith(want), ok),
    { timeout: 90000, what: 'the compile to succeed' });
  assert.match(await page.evaluate(() => document.getElementById('toast').textContent), /Clean\.tex · /);
  assert.equal(await page.evaluate(() => window.__panelShown), false);
});

test('an engine that never ends is stopped by the cancel of the progress line', async () => {
  const page = shared.main;
  await open(page, 'Loop.md');
  await saveAsTex(page, join(dir, 'Loop.tex'));
  // The check before the export finds the formula; exported anyway.
  await waitFor(() => panelOpen(page), { timeout: 60000, what: 'the check before the export' });
  await page.evaluate(() => document.getElementById('preflight-export').click());
  const compiling = await page.evaluate(() => window.tova.t('texCompiling'));
  await waitFor(() => page.evaluate((want) => {
    const box = document.getElementById('export-progress');
    return !box.hidden && document.getElementById('export-progress-text').textContent === want;
  }, compiling), { timeout: 60000, what: 'the compile in progress' });
  await waitFor(() => engineChildren(shared.app.proc.pid).length > 0, { what: 'the engine to run' });
  await clickCentre(page, '#export-cancel');
  await waitFor(() => page.evaluate(() => document.getElementById('export-progress').hidden), { what: 'the progress to end' });
  await waitFor(() => engineChildren(shared.app.proc.pid).length === 0, { timeout: 10000, what: 'the engine to be stopped' });
  assert.equal(await panelOpen(page), false);
});

test('the document folder holds the documents and their .tex files only', () => {
  assert.deepEqual(readdirSync(dir).sort(), ['Clean.md', 'Clean.tex', 'Loop.md', 'Loop.tex', 'Notes.md', 'Notes.tex']);
});
