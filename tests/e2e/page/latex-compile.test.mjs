// The LaTeX export compiles. The page exports each example document and a generated one
// (tables, images, a diagram, citations, Chinese text) through a host stand-in that
// writes real files; each .tex is compiled with the engine its first line names, and the
// PDF's text must hold the document's headings and its bibliography's titles.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { deflateSync } from 'node:zlib';
import * as bibtex from '@retorquere/bibtex-parser';
import { EXAMPLE_NAMES, getSampleDoc, ICON_FILE } from '../../../src/app/examples/templates.js';
import { launchBrowser, openPage, waitRendersQuiet } from '../../helpers/page.mjs';

const ENGINES = ['pdflatex', 'xelatex'];
const PARALLEL = 2;

let browser;
let page;
let work;

// ----- files the host stand-in writes -----

/** A small solid PNG, so that graphicx has a real picture to include. */
function png(width = 8, height = 6) {
  const crc = (buf) => {
    let c = ~0;
    for (const b of buf) {
      c ^= b;
      for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
    }
    return ~c >>> 0;
  };
  const chunk = (type, data) => {
    const head = Buffer.alloc(4);
    head.writeUInt32BE(data.length);
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(Buffer.concat([Buffer.from(type), data])));
    return Buffer.concat([head, Buffer.from(type), data, tail]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.concat([Buffer.from([0]), Buffer.alloc(width * 3, 0x40)]);
  const raw = Buffer.concat(Array.from({ length: height }, () => row));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0)),
  ]);
}

/**
 * The host's file commands over the real file system, for the page's bridge: the .tex is
 * written through a temporary sibling renamed over the target, like the host's atomic write.
 */
function hostFiles(cmd, args) {
  switch (cmd) {
    case 'write_file_at': {
      const tmp = `${args.path}.tmp-${process.pid}`;
      try {
        writeFileSync(tmp, args.content);
        renameSync(tmp, args.path);
      } catch (err) {
        rmSync(tmp, { force: true });
        throw new Error(`写入失败: ${err.message}`);
      }
      return null;
    }
    case 'write_bytes_at':
      mkdirSync(dirname(args.path), { recursive: true });
      writeFileSync(args.path, Buffer.from(args.data, 'base64'));
      return null;
    case 'path_exists':
      return existsSync(args.path);
    case 'copy_file':
      if (!existsSync(args.from)) return null;
      mkdirSync(dirname(args.to), { recursive: true });
      copyFileSync(args.from, args.to);
      return null;
    default:
      return null;
  }
}

// Runs in the page before its scripts: the file commands go to the test's stand-in.
function routeFileCommands() {
  const base = window.__TOVA__;
  const FILE_COMMANDS = ['write_file_at', 'write_bytes_at', 'path_exists', 'copy_file'];
  window.__TOVA__ = Object.freeze({
    ...base,
    invoke(cmd, args) {
      if (!FILE_COMMANDS.includes(cmd) || typeof window.__hostFiles !== 'function') return base.invoke(cmd, args);
      window.__calls.push([cmd, args]);
      return window.__hostFiles(cmd, JSON.stringify(args)).then((answer) => {
        const { ok, value, error } = JSON.parse(answer);
        if (!ok) throw error;
        return value;
      });
    },
  });
}

// ----- compiling -----

function run(cmd, args, cwd) {
  return new Promise((resolve) => {
    execFile(cmd, args, { cwd, timeout: 180000, maxBuffer: 32 * 1024 * 1024 }, (err, stdout) => {
      resolve({ code: err ? (err.code ?? 1) : 0, out: stdout });
    });
  });
}

// A first run that leaves citations or labels unresolved asks for a second one.
const RERUN = /Rerun to get|There were undefined (references|citations)|Label\(s\) may have changed/;

/** Compiles the .tex with the engine of its first line, a second time when references need it. */
async function compile(texPath) {
  const dir = dirname(texPath);
  const name = texPath.slice(dir.length + 1);
  const first = readFileSync(texPath, 'utf8').split('\n')[0];
  const engine = /program = (\w+)/.exec(first)?.[1];
  assert.ok(ENGINES.includes(engine), `${name}: the first line names no known engine: ${first}`);
  const args = ['-interaction=nonstopmode', '-halt-on-error', name];
  let result;
  const logPath = texPath.replace(/\.tex$/, '.log');
  for (let pass = 0; pass < 2; pass++) {
    result = await run(engine, args, dir);
    if (result.code !== 0 || !RERUN.test(readFileSync(logPath, 'utf8'))) break;
  }
  const log = readFileSync(logPath, 'utf8');
  const errors = log.split('\n').filter((l) => l.startsWith('!'));
  return { engine, code: result.code, errors, log, pdf: texPath.replace(/\.tex$/, '.pdf') };
}

/** Runs the jobs with at most `limit` at a time; results in job order. */
async function pool(jobs, limit) {
  const results = new Array(jobs.length);
  let next = 0;
  async function worker() {
    while (next < jobs.length) {
      const i = next++;
      results[i] = await jobs[i]();
    }
  }
  await Promise.all(Array.from({ length: Math.min(limit, jobs.length) }, worker));
  return results;
}

/** Letters and digits only, so that line breaks, hyphenation and ligatures do not matter. */
const words = (s) => s.normalize('NFKC').replace(/[^\p{L}\p{N}]+/gu, '');

function pdfText(pdf) {
  const r = spawnSync('pdftotext', ['-enc', 'UTF-8', pdf, '-'], { encoding: 'utf8' });
  assert.equal(r.status, 0, `pdftotext failed: ${r.stderr}`);
  return r.stdout;
}

function pdfImageCount(pdf) {
  const r = spawnSync('pdfimages', ['-list', pdf], { encoding: 'utf8' });
  assert.equal(r.status, 0, `pdfimages failed: ${r.stderr}`);
  // Rows after the two header lines; a picture with transparency adds an "smask" row.
  return r.stdout.trim().split('\n').slice(2).filter((row) => row.trim().split(/\s+/)[2] === 'image').length;
}

/** The share of dark pixels of a PNG file, measured in the page's canvas. */
function darkShare(file) {
  const url = `data:image/png;base64,${readFileSync(file).toString('base64')}`;
  return page.evaluate(async (src) => {
    const img = new Image();
    img.src = src;
    await img.decode();
    const canvas = document.createElement('canvas');
    canvas.width = img.naturalWidth;
    canvas.height = img.naturalHeight;
    const ctx = canvas.getContext('2d');
    ctx.drawImage(img, 0, 0);
    const { data } = ctx.getImageData(0, 0, canvas.width, canvas.height);
    let dark = 0;
    for (let i = 0; i < data.length; i += 4) if (data[i] + data[i + 1] + data[i + 2] < 300) dark++;
    return dark / (data.length / 4);
  }, url);
}

/** The headings of a Markdown text, without formulas and code (those are checked by the compile). */
function headings(md) {
  const fenced = md.replace(/^```[\s\S]*?^```/gm, '');
  return Array.from(fenced.matchAll(/^#{1,6}\s+(.*)$/gm), (m) => m[1])
    .map((h) => h.replace(/\$[^$]*\$|`[^`]*`/g, ' ').replace(/\[\[(?:[^\]|]*\|)?([^\]]*)\]\]/g, '$1'))
    .filter((h) => words(h).length > 0);
}

/** The titles of the bibliography entries embedded in a Markdown text. */
function bibTitles(md) {
  const blocks = Array.from(md.matchAll(/```bibtex\n([\s\S]*?)```/g), (m) => m[1]).join('\n');
  if (!blocks) return [];
  return bibtex.parse(blocks, { sentenceCase: false }).entries.map((e) => e.fields.title);
}

// ----- the documents -----

const DIAGRAM = '```mermaid\nflowchart LR\n  Start[Draft] --> Review{Review}\n  Review --> Done[Published]\n```';

const GENERATED = [
  '# 导出测试 Export check',
  '',
  'Plain text with 5% and $x_1 + y^2$ and ~~struck~~ and **bold** and *italic* and `code_1`.',
  '中文段落：注意力机制 [@vaswani2017] 与 \\citep{lecun2015}，见 [[#导出测试 Export check|上文]]。',
  'A <span style="color:#f08c00">coloured word</span> and a [link_with_underscores](https://example.org/a_b#frag%20x).',
  '',
  '## Tables and lists',
  '',
  '| Name | Share % | Formula |',
  '| :-- | :-: | --: |',
  '| alpha_1 | 50% | $a_1$ |',
  '| beta & co | 25% | $\\frac{1}{2}$ |',
  '',
  '- [x] done item',
  '- [ ] open item',
  '1. first step',
  '2. second step',
  '',
  '> A quoted line_with underscore',
  '',
  '$$',
  '\\begin{aligned} E &= mc^2 \\\\ f(x) &= \\int_0^1 x\\,dx \\end{aligned}',
  '$$',
  '',
  '## Figures',
  '',
  '![plain](img/plain.png)',
  '![special](img/fig_1%23a%25b.png "a picture")',
  '',
  DIAGRAM,
  '',
  '```python',
  'print("50% of {x}_1")',
  '```',
  '',
  '```bibtex',
  '@article{vaswani2017, author={Vaswani, Ashish and Shazeer, Noam}, title={Attention Is All You Need},',
  '  journal={Advances in Neural Information Processing Systems}, volume={30}, pages={5998--6008}, year={2017}}',
  '@article{lecun2015, author={LeCun, Yann and Bengio, Yoshua and Hinton, Geoffrey}, title={Deep learning},',
  '  journal={Nature}, volume={521}, number={7553}, pages={436--444}, year={2015}}',
  '@book{unused2001, author={Knuth, Donald E.}, title={Digital Typography \\& Fonts}, publisher={CSLI_Press}, year={2001}}',
  '```',
].join('\n');

before(async () => {
  for (const engine of [...ENGINES, 'pdftotext', 'pdfimages']) {
    const r = spawnSync(engine, ['-v'], { encoding: 'utf8' });
    assert.ok(!r.error, `${engine} is not installed (scripts/setup.sh installs the TeX engines and poppler-utils): ${r.error?.message}`);
  }
  work = mkdtempSync(join(tmpdir(), 'tova-latex-'));
  mkdirSync(join(work, 'docs/img'), { recursive: true });
  writeFileSync(join(work, 'docs', ICON_FILE), png(16, 16));
  writeFileSync(join(work, 'docs/img/plain.png'), png(8, 6));
  writeFileSync(join(work, 'docs/img/fig_1#a%b.png'), png(6, 8));
  mkdirSync(join(work, 'out'));
  browser = await launchBrowser();
  ({ page } = await openPage(browser, { bridge: { answers: {} }, initScripts: [[routeFileCommands]] }));
  await page.exposeFunction('__hostFiles', (cmd, args) => {
    try {
      return JSON.stringify({ ok: true, value: hostFiles(cmd, JSON.parse(args)) });
    } catch (err) {
      return JSON.stringify({ ok: false, error: err.message });
    }
  });
  await waitRendersQuiet(page);
});

after(async () => {
  await browser?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

/** Opens the text in a new tab of the page and exports it; resolves the export's result and the message shown. */
async function exportDoc({ name, content, dir = join(work, 'docs'), type = 'md' }, path) {
  return page.evaluate(async ({ name, content, dir, type, path }) => {
    const { tabs, exportLatex } = window.tova;
    const tab = tabs.createTab({ name, dir, type, content });
    tabs.switchTab(tab.id);
    const ok = await exportLatex({ path });
    return { ok, toast: document.getElementById('toast').textContent };
  }, { name, content, dir, type, path });
}

test('every example document and a generated one export to LaTeX that compiles', async (t) => {
  const started = Date.now();
  const docs = [];
  for (const [kind, name] of Object.entries(EXAMPLE_NAMES)) {
    for (const lang of ['zh', 'en']) docs.push({ name, stem: `${kind}-${lang}`, content: getSampleDoc(kind, lang) });
  }
  docs.push({ name: 'generated.md', stem: 'generated_doc', content: GENERATED });

  for (const doc of docs) {
    const path = join(work, 'out', `${doc.stem}.tex`);
    const { ok, toast } = await exportDoc(doc, path);
    assert.equal(ok, true, `${doc.stem}: ${toast}`);
    assert.match(toast, new RegExp(`${doc.stem}\\.tex$`));
  }

  const exported = Date.now();
  const results = await pool(docs.map((doc) => () => compile(join(work, 'out', `${doc.stem}.tex`))), PARALLEL);
  t.diagnostic(`export ${exported - started} ms, compile ${Date.now() - exported} ms`);
  docs.forEach((doc, i) => {
    const { engine, code, errors, log, pdf } = results[i];
    assert.deepEqual(errors, [], `${doc.stem} (${engine}) has errors:\n${errors.join('\n')}`);
    assert.equal(code, 0, `${doc.stem} (${engine}) failed:\n${log.slice(-2000)}`);
    const text = words(pdfText(pdf));
    for (const h of headings(doc.content)) assert.ok(text.includes(words(h)), `${doc.stem}: heading "${h}" missing from the PDF`);
    for (const title of bibTitles(doc.content)) assert.ok(text.includes(words(title)), `${doc.stem}: entry "${title}" missing from the PDF`);
    // Every citation found its entry: no "[?]" in the text.
    assert.doesNotMatch(pdfText(pdf), /\[\?\]/, `${doc.stem}: an unresolved citation`);
  });

  // The Chinese document needs XeLaTeX; the English cite example compiles with pdfLaTeX.
  assert.equal(results[docs.findIndex((d) => d.stem === 'generated_doc')].engine, 'xelatex');
  assert.equal(results[docs.findIndex((d) => d.stem === 'cite-en')].engine, 'pdflatex');

  // The generated document's figures: the two images under their own names and the diagram.
  const figs = readdirSync(join(work, 'out/generated_doc_figs')).sort();
  assert.deepEqual(figs, ['fig_1#a%b.png', 'mermaid_1.png', 'plain.png']);
  const generatedPdf = results[docs.length - 1].pdf;
  assert.equal(pdfImageCount(generatedPdf), 3);
  const genText = words(pdfText(generatedPdf));
  for (const w of ['注意力机制', 'coloured word', 'alpha_1', 'beta & co', 'done item', 'quoted line_with underscore', 'CSLI_Press']) {
    assert.ok(genText.includes(words(w)), `generated: "${w}" missing from the PDF`);
  }
  // The diagram's picture has the drawing in it, not a blank capture.
  assert.ok(await darkShare(join(work, 'out/generated_doc_figs/mermaid_1.png')) > 0.005, 'the diagram PNG is blank');
  // The welcome document's picture was copied beside its .tex too.
  assert.ok(existsSync(join(work, 'out/tova-en_figs', ICON_FILE)));
  // Diagrams of the diagram example became figures, none stayed verbatim.
  const mermaidTex = readFileSync(join(work, 'out/mermaid-en.tex'), 'utf8');
  assert.doesNotMatch(mermaidTex, /\\begin\{verbatim\}\n(graph|flowchart|sequenceDiagram)/);
  assert.match(mermaidTex, /\{mermaid-en_figs\/mermaid_1\.png\}/);
});

test('a diagram that fails stays verbatim and is named in one message; the next one is still a figure', async () => {
  const content = `# Two diagrams\n\n\`\`\`mermaid\nthis is not a diagram %%%\n\`\`\`\n\n${DIAGRAM}\n`;
  const path = join(work, 'out', 'two.tex');
  // Every message shown during the export, in order (the success message follows the failure one).
  await page.evaluate(() => {
    const toast = document.getElementById('toast');
    window.__toasts = [];
    new MutationObserver(() => window.__toasts.push(toast.textContent))
      .observe(toast, { childList: true, characterData: true, subtree: true });
  });
  const { ok } = await exportDoc({ name: 'two.md', content }, path);
  assert.equal(ok, true);
  const messages = await page.evaluate(() => window.__toasts);
  const failure = messages.find((m) => m.startsWith('mermaid→图 失败')) || messages.join(' / ');
  assert.match(failure, /^mermaid→图 失败 1\/2: #1 this is not a diag \[render\]:/);
  const tex = readFileSync(path, 'utf8');
  assert.match(tex, /\\begin\{verbatim\}\nthis is not a diagram %%%\n\\end\{verbatim\}/);
  assert.match(tex, /\{two_figs\/mermaid_2\.png\}/);
  assert.deepEqual(readdirSync(join(work, 'out/two_figs')), ['mermaid_2.png']);
});

test('an HTML tab is converted to Markdown first, formulas kept as written', async () => {
  const html = '<h1>Report_1</h1><p><strong>bold</strong> and <em>it</em> with $a_1 * b$</p>'
    + '<table><thead><tr><th>k</th><th>v</th></tr></thead><tbody><tr><td>x_y</td><td>50%</td></tr></tbody></table>';
  const path = join(work, 'out', 'page.tex');
  const { ok } = await exportDoc({ name: 'page.html', content: html, type: 'html' }, path);
  assert.equal(ok, true);
  const tex = readFileSync(path, 'utf8');
  assert.match(tex, /\\section\{Report\\_1\}\n\n\\textbf\{bold\} and \\textit\{it\} with \$a_1 \* b\$\n/);
  assert.match(tex, /\\begin\{tabular\}\{\|l\|l\|\}\n\\hline\nk & v \\\\\n\\hline\nx\\_y & 50\\% \\\\/);
});

test('a failed write of the .tex reports "saveFail" with the error and leaves no file', async () => {
  const path = join(work, 'missing-folder', 'broken.tex');
  const { ok, toast } = await exportDoc({ name: 'broken.md', content: '# Broken\n\ntext' }, path);
  assert.equal(ok, false);
  const saveFail = await page.evaluate(() => window.tova.t('saveFail'));
  assert.ok(toast.startsWith(`${saveFail}写入失败: `), toast);
  assert.equal(existsSync(path), false);
  assert.equal(existsSync(join(work, 'missing-folder')), false);
});
