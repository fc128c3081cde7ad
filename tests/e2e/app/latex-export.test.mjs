// The LaTeX export in the real application: the host writes the diagram picture, copies
// the image into "<stem>_figs" and writes the .tex atomically; the result compiles. A
// restricted target path is refused by the host's guard and nothing is written.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { useSharedApp } from './harness.mjs';

const app = useSharedApp();

// A 2×1 PNG: one red and one blue pixel.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAADUlEQVR4nGP4zwAE/wEHAAH/4iOeWQAAAABJRU5ErkJggg==',
  'base64',
);

const DOC = [
  '# 报告 Report',
  '',
  'Formula $x_1^2$ and 5% [@k1], a picture:',
  '',
  '![fig](img/fig_1%23a.png)',
  '',
  '```mermaid',
  'flowchart LR',
  '  A[Draft] --> B[Published]',
  '```',
  '',
  '```bibtex',
  '@article{k1, author={Ada Lovelace}, title={Notes on the Engine}, journal={Memoirs}, year={1843}}',
  '```',
].join('\n');

function exportIn(page, { content, dir, path }) {
  return page.evaluate(async ({ content, dir, path }) => {
    const { tabs, exportLatex } = window.tova;
    const tab = tabs.createTab({ name: 'report.md', dir, type: 'md', content });
    tabs.switchTab(tab.id);
    const ok = await exportLatex({ path });
    return { ok, toast: document.getElementById('toast').textContent };
  }, { content, dir, path });
}

test('the host writes the figures and the .tex, which compiles with XeLaTeX', async () => {
  const { sandbox, main } = app;
  const docs = join(sandbox.dir, 'docs');
  const out = join(sandbox.dir, 'out');
  mkdirSync(join(docs, 'img'), { recursive: true });
  mkdirSync(out);
  writeFileSync(join(docs, 'img/fig_1#a.png'), PNG);

  const tex = join(out, 'report_1.tex');
  const { ok, toast } = await exportIn(main, { content: DOC, dir: docs, path: tex });
  assert.equal(ok, true, toast);
  assert.match(toast, /report_1\.tex$/);
  assert.deepEqual(readdirSync(join(out, 'report_1_figs')).sort(), ['fig_1#a.png', 'mermaid_1.png']);
  assert.deepEqual(readdirSync(out).filter((n) => n !== 'report_1_figs'), ['report_1.tex']);

  const source = readFileSync(tex, 'utf8');
  assert.match(source, /^% !TEX program = xelatex\n/);
  assert.match(source, /\{report_1_figs\/fig_1\\csname hyper@hash\\endcsname a\.png\}/);
  assert.match(source, /\{report_1_figs\/mermaid_1\.png\}/);

  const args = ['-interaction=nonstopmode', '-halt-on-error', 'report_1.tex'];
  for (let pass = 0; pass < 2; pass++) {
    const r = spawnSync('xelatex', args, { cwd: out, encoding: 'utf8', timeout: 180000 });
    assert.ok(!r.error, `xelatex could not run (scripts/setup.sh installs it): ${r.error?.message}`);
    assert.equal(r.status, 0, r.stdout.slice(-2000));
  }
  const text = execFileSync('pdftotext', ['-enc', 'UTF-8', join(out, 'report_1.pdf'), '-'], { encoding: 'utf8' });
  for (const words of ['报告 Report', 'Notes on the Engine', 'Ada Lovelace', '[1]']) assert.ok(text.includes(words), `"${words}" missing`);
});

test('a restricted target is refused with "saveFail" and nothing is written', async () => {
  const { main } = app;
  const { ok, toast } = await exportIn(main, { content: '# x', dir: '', path: '/etc/tova-latex-export-test.tex' });
  assert.equal(ok, false);
  const saveFail = await main.evaluate(() => window.tova.t('saveFail'));
  assert.ok(toast.startsWith(`${saveFail}拒绝访问受限路径: `), toast);
  assert.equal(existsSync('/etc/tova-latex-export-test.tex'), false);
});
