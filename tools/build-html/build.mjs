// Builds the single self-contained page: node tools/build-html/build.mjs --out build/index.html
import { mkdirSync, readFileSync, readdirSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';
import { buildStyles, bundleEarlyPreview, bundleFirstPaint, bundleLazy, bundlePage, bundleTextLibs, bundleVendor } from './bundle.mjs';
import { assertNoExternalUrls } from './css.mjs';
import { assemblePage } from './html.mjs';
import { PAGE_SCRIPTS } from '../../src/app/shell/page-scripts.js';
import { exampleFiles, helpFiles, helpScript, i18nScript, readHelpTexts, readStringTables, stringFiles } from './tables.mjs';
import { assertCmMembers, LAZY_LIBRARIES } from './vendor.mjs';

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

/** Folder beside the page that holds the libraries loaded at first use. */
export const LAZY_DIR = 'lazy';

/**
 * Builds the page from the sources under root; returns its HTML and policy, and `files`:
 * the libraries loaded at first use, [{ path relative to the page's folder, text }].
 */
export async function buildPage({ root = ROOT, warn = (msg) => console.warn(`build-html: warning: ${msg}`) } = {}) {
  const appDir = join(root, 'src/app');
  const { tables, labels } = readStringTables(join(appDir, 'i18n'), warn);
  const help = readHelpTexts(join(appDir, 'help/docs'));
  const [, textLibs, early, vendor, page, firstPaint, css, lazy] = await Promise.all([
    assertCmMembers(),
    bundleTextLibs(root),
    bundleEarlyPreview(root),
    bundleVendor(root),
    bundlePage(root),
    bundleFirstPaint(root),
    buildStyles(root),
    Promise.all(Object.keys(LAZY_LIBRARIES).map((name) => bundleLazy(root, name))),
  ]);
  assertNoExternalUrls(css);
  const { EXAMPLE_TEXTS } = await import(pathToFileURL(join(appDir, 'examples/templates/index.js')).href);
  const files = [...helpFiles(help), ...stringFiles(tables), ...exampleFiles(EXAMPLE_TEXTS)];
  for (const lib of lazy) {
    files.push({ path: `${LAZY_DIR}/${lib.name}.js`, text: lib.js });
    if (lib.css !== null) {
      assertNoExternalUrls(lib.css);
      files.push({ path: `${LAZY_DIR}/${lib.name}.css`, text: lib.css });
    }
  }
  const assembled = assemblePage({
    template: readFileSync(join(root, 'src/index.html'), 'utf8'),
    firstPaint: firstPaint.trim(),
    styles: [css],
    // The text libraries and the early preview are one script, so that the parser cannot
    // stop to draw the page between them; the string tables come after the early preview.
    scripts: [
      { id: 'tova-early-preview', text: `${textLibs};\n${early}` },
      { id: 'tova-i18n', text: i18nScript(tables, labels) },
      { id: 'tova-help', text: helpScript(help) },
    ],
    preloads: PAGE_SCRIPTS,
  });
  // The editor library and the page's own script, in the order of PAGE_SCRIPTS.
  files.push({ path: PAGE_SCRIPTS[0], text: vendor }, { path: PAGE_SCRIPTS[1], text: page });
  return { ...assembled, files };
}

/** Writes through a sibling temporary file so a failed build never leaves half a file. */
function writeAtomic(out, text) {
  mkdirSync(dirname(out), { recursive: true });
  const tmp = `${out}.tmp-${process.pid}`;
  writeFileSync(tmp, text);
  renameSync(tmp, out);
}

/**
 * Writes the page and, beside it, its libraries loaded at first use; files left in that
 * folder by an earlier build are removed. The page goes last, so it never names a library
 * that is not there yet.
 */
export function writePage(out, { html, files = [] }) {
  const lazyDir = join(dirname(out), LAZY_DIR);
  const wanted = new Set(files.map((f) => f.path));
  for (const f of files) writeAtomic(join(dirname(out), f.path), f.text);
  mkdirSync(lazyDir, { recursive: true });
  for (const entry of readdirSync(lazyDir)) {
    if (!wanted.has(`${LAZY_DIR}/${entry}`)) rmSync(join(lazyDir, entry), { recursive: true, force: true });
  }
  writeAtomic(out, html);
}

async function main() {
  const { values } = parseArgs({ options: { out: { type: 'string' } } });
  if (!values.out) throw new Error('usage: node tools/build-html/build.mjs --out <file>');
  const started = Date.now();
  const built = await buildPage();
  const out = resolve(values.out);
  writePage(out, built);
  const kib = (text) => Math.round(Buffer.byteLength(text) / 1024);
  const libs = built.files.map((f) => `${f.path} ${kib(f.text)}`).join(', ');
  console.log(`build-html: wrote ${out} (${kib(built.html)} KiB; loaded at first use, KiB: ${libs}) in ${Date.now() - started} ms`);
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main().catch((err) => {
    console.error(`build-html: error: ${err.message}`);
    process.exit(1);
  });
}
