// `tova --export` from a shell with no display: the example documents convert to all four
// formats through the page's own export functions; the PDF's text holds the reference
// list, the .tex compiles, the standalone HTML shows its formulas and diagrams in
// Chromium with no network; bad inputs and outputs fail with a message naming the file.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn, spawnSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { getSampleDoc } from '../../../src/app/examples/templates.js';
import { launchBrowser } from '../../helpers/page.mjs';
import { appEnv, launchApp, makeSandbox, startXvfb, TOVA, waitBooted } from './harness.mjs';

const FORMATS = ['pdf', 'html', 'tex', 'md'];
const ENGINES = ['pdflatex', 'xelatex'];
const MATH_DOC = [
  '# Formulas',
  '',
  'Inline $E = mc^2$ and a sum $\\sum_{i=1}^n i = \\frac{n(n+1)}{2}$.',
  '',
  '$$',
  '\\int_0^1 x^2 \\, dx = \\frac{1}{3}',
  '$$',
  '',
].join('\n');

let sandbox;
let docs;

/** The environment of a shell with no display. */
function headlessEnv() {
  const env = { ...process.env, HOME: sandbox.home, XDG_RUNTIME_DIR: sandbox.runtime, QT_QPA_PLATFORM: 'offscreen' };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  delete env.QTWEBENGINE_REMOTE_DEBUGGING;
  return env;
}

/** Runs build/tova to its end (by default with no display); resolves { code, out, err }. */
function tova(args, { timeout = 600000, env = headlessEnv() } = {}) {
  return new Promise((resolve, reject) => {
    const proc = spawn(TOVA, args, { env, cwd: sandbox.dir, stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    proc.stdout.on('data', (d) => (out += d));
    proc.stderr.on('data', (d) => (err += d));
    const timer = setTimeout(() => {
      proc.kill('SIGKILL');
      reject(new Error(`tova ${args.join(' ')} did not end:\n${out}\n${err}`));
    }, timeout);
    proc.on('exit', (code) => {
      clearTimeout(timer);
      resolve({ code, out, err });
    });
  });
}

const squash = (s) => s.replace(/\s+/g, ' ');

function pdfText(pdf) {
  const r = spawnSync('pdftotext', ['-enc', 'UTF-8', pdf, '-'], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  return squash(r.stdout);
}

function compile(texPath) {
  const dir = dirname(texPath);
  const name = basename(texPath);
  const engine = /program = (\w+)/.exec(readFileSync(texPath, 'utf8').split('\n')[0])?.[1];
  assert.ok(ENGINES.includes(engine), `${name}: no known engine on its first line`);
  return new Promise((resolve) => {
    execFile(engine, ['-interaction=nonstopmode', '-halt-on-error', name], { cwd: dir, timeout: 180000, maxBuffer: 32 << 20 }, (err) => {
      const log = readFileSync(texPath.replace(/\.tex$/, '.log'), 'utf8');
      resolve({ code: err ? (err.code ?? 1) : 0, errors: log.split('\n').filter((l) => l.startsWith('!')) });
    });
  });
}

before(() => {
  sandbox = makeSandbox();
  docs = {
    cite: join(sandbox.dir, 'cite-example.md'),
    mermaid: join(sandbox.dir, 'mermaid-example.md'),
    math: join(sandbox.dir, 'formulas.md'),
  };
  writeFileSync(docs.cite, getSampleDoc('cite', 'en'));
  writeFileSync(docs.mermaid, getSampleDoc('mermaid', 'en'));
  writeFileSync(docs.math, MATH_DOC);
});

after(() => sandbox?.cleanup());

test('the example documents convert to every format with no display', async (t) => {
  const outputs = {};
  for (const format of FORMATS) {
    const out = join(sandbox.dir, `out-${format}`);
    const r = await tova(['--export', docs.cite, docs.mermaid, docs.math, '--to', format, '--out', out]);
    assert.equal(r.code, 0, `--to ${format}:\n${r.out}\n${r.err}`);
    const lines = r.out.trim().split('\n');
    outputs[format] = {};
    for (const [kind, input] of Object.entries(docs)) {
      const expected = join(out, basename(input).replace(/\.md$/, `.${format}`));
      assert.ok(lines.includes(`${input} -> ${expected}`), `--to ${format}: no line for ${input}:\n${r.out}`);
      assert.ok(existsSync(expected), `${expected} was not written`);
      outputs[format][kind] = expected;
    }
  }

  await t.test('the PDF holds the text and the reference list', () => {
    const text = pdfText(outputs.pdf.cite);
    assert.match(text, /Citation example/);
    const titles = [...getSampleDoc('cite', 'en').matchAll(/^\s*title\s*=\s*\{(.+)\},?$/gm)].map((m) => squash(m[1]));
    assert.equal(titles.length, 3, 'the example names three works');
    for (const title of titles) assert.ok(text.includes(title), `the reference list lacks "${title}"`);
  });

  await t.test('each .tex compiles with the engine its first line names', async () => {
    for (const tex of Object.values(outputs.tex)) {
      const { code, errors } = await compile(tex);
      assert.equal(code, 0, `${tex}: ${errors.join('\n')}`);
    }
    const figures = readdirSync(join(dirname(outputs.tex.mermaid), 'mermaid-example_figs'));
    const diagrams = (getSampleDoc('mermaid', 'en').match(/```mermaid/g) || []).length;
    assert.equal(figures.filter((f) => /^mermaid_\d+\.png$/.test(f)).length, diagrams, 'every diagram became a picture');
  });

  await t.test('the HTML shows formulas and diagrams offline', async () => {
    const browser = await launchBrowser();
    try {
      const context = await browser.newContext();
      await context.route('**/*', (route) => (route.request().url().startsWith('file:') ? route.continue() : route.abort()));
      const page = await context.newPage();
      await page.goto(pathToFileURL(outputs.html.math).href);
      await page.waitForSelector('#preview .katex');
      assert.equal(await page.locator('#preview .katex-display').count(), 1);
      assert.equal(await page.locator('#preview .katex').count(), 3);
      assert.equal(await page.locator('.katex-error').count(), 0);

      await page.goto(pathToFileURL(outputs.html.mermaid).href);
      const diagrams = (getSampleDoc('mermaid', 'en').match(/```mermaid/g) || []).length;
      await page.waitForFunction((n) => document.querySelectorAll('.mermaid-wrap svg').length === n, diagrams);
      assert.equal(await page.locator('.mermaid-err').count(), 0);
    } finally {
      await browser.close();
    }
  });

  await t.test('Markdown to Markdown writes the document as it is', () => {
    for (const kind of Object.keys(docs)) assert.equal(readFileSync(outputs.md[kind], 'utf8'), readFileSync(docs[kind], 'utf8'));
  });

  await t.test("the user's profile is left alone", () => {
    // No web storage, cache or application folder of the user's: the conversion's profile is off the record.
    const found = [];
    const walk = (dir) => {
      for (const e of readdirSync(dir, { withFileTypes: true })) {
        const p = join(dir, e.name);
        if (/webview|tova_icon/i.test(e.name)) found.push(p);
        if (e.isDirectory()) walk(p);
      }
    };
    walk(sandbox.home);
    assert.deepEqual(found, []);
  });
});

test('bad inputs, outputs and arguments fail with a message naming the file', async () => {
  const fileInTheWay = join(sandbox.dir, 'plain.txt');
  writeFileSync(fileInTheWay, 'not a folder');
  const missing = join(sandbox.dir, 'missing.md');
  const cases = [
    {
      what: 'a missing input beside a good one',
      args: ['--export', missing, docs.math, '--to', 'html', '--out', join(sandbox.dir, 'mixed')],
      code: 1,
      message: `${missing}: no such file`,
      written: join(sandbox.dir, 'mixed', 'formulas.html'),
    },
    {
      what: 'an output that cannot be written',
      args: ['--export', docs.math, '--to', 'html', '--out', join(fileInTheWay, 'formulas.html')],
      code: 1,
      message: join(fileInTheWay, 'formulas.html'),
    },
    {
      what: 'an unwritable PDF',
      args: ['--export', docs.math, '--to', 'pdf', '--out', join(fileInTheWay, 'formulas.pdf')],
      code: 1,
      message: join(fileInTheWay, 'formulas.pdf'),
    },
    { what: 'an unknown format', args: ['--export', docs.math, '--to', 'docx'], code: 2, message: 'unknown format "docx"' },
  ];
  for (const c of cases) {
    const r = await tova(c.args);
    assert.equal(r.code, c.code, `${c.what}:\n${r.out}\n${r.err}`);
    assert.ok(r.err.includes(c.message), `${c.what}: the message does not name "${c.message}":\n${r.err}`);
    if (c.written) assert.ok(existsSync(c.written), `${c.what}: the good file was not written`);
  }
});

test('a running instance is neither contacted nor changed', async () => {
  // The conversion runs in the running application's own home, runtime folder and display:
  // a plain second launch there would hand its file to that instance instead.
  const xvfb = await startXvfb();
  const own = makeSandbox();
  let app;
  try {
    app = await launchApp({ sandbox: own, display: xvfb.display });
    const main = await app.pageFor('main');
    await waitBooted(main);
    const tabsOf = () => main.evaluate(() => window.tova.state.tabs.map((tab) => `${tab.name} ${tab.path}`));
    const before = await tabsOf();
    const output = join(own.dir, 'formulas.html');
    const r = await tova(['--export', docs.math, '--to', 'html', '--out', output], { env: appEnv(own, xvfb.display) });
    assert.equal(r.code, 0, r.err);
    assert.ok(existsSync(output), 'the conversion wrote its own file');
    assert.equal(app.context.pages().length, 1, 'no window was opened');
    assert.deepEqual(await tabsOf(), before, 'the running window was not changed');
  } finally {
    await app?.stop();
    own.cleanup();
    await xvfb.stop();
  }
});
