// Builds the single self-contained page: node tools/build-html/build.mjs --out build/index.html
import { mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { buildStyles, bundleFirstPaint, bundlePage, bundleVendor } from './bundle.mjs';
import { assertNoExternalUrls } from './css.mjs';
import { assemblePage } from './html.mjs';
import { helpScript, i18nScript, readHelpTexts, readStringTables } from './tables.mjs';
import { assertCmNamespaceClean } from './vendor.mjs';

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

/** Builds the page from the sources under root; returns its HTML and policy. */
export async function buildPage({ root = ROOT, warn = (msg) => console.warn(`build-html: warning: ${msg}`) } = {}) {
  const appDir = join(root, 'src/app');
  const { tables, labels } = readStringTables(join(appDir, 'i18n'), warn);
  const help = readHelpTexts(join(appDir, 'help'));
  const [, vendor, page, firstPaint, css] = await Promise.all([
    assertCmNamespaceClean(),
    bundleVendor(root),
    bundlePage(root),
    bundleFirstPaint(root),
    buildStyles(root),
  ]);
  assertNoExternalUrls(css);
  return assemblePage({
    template: readFileSync(join(root, 'src/index.html'), 'utf8'),
    firstPaint: firstPaint.trim(),
    styles: [css],
    scripts: [
      { id: 'tova-vendor', text: vendor },
      { id: 'tova-i18n', text: i18nScript(tables, labels) },
      { id: 'tova-help', text: helpScript(help) },
      { id: 'tova-page', text: page },
    ],
  });
}

/** Writes through a sibling temporary file so a failed build never leaves half a page. */
export function writePage(out, html) {
  mkdirSync(dirname(out), { recursive: true });
  const tmp = `${out}.tmp-${process.pid}`;
  writeFileSync(tmp, html);
  renameSync(tmp, out);
}

async function main() {
  const { values } = parseArgs({ options: { out: { type: 'string' } } });
  if (!values.out) throw new Error('usage: node tools/build-html/build.mjs --out <file>');
  const started = Date.now();
  const { html } = await buildPage();
  const out = resolve(values.out);
  writePage(out, html);
  const kb = Math.round(Buffer.byteLength(html) / 1024);
  console.log(`build-html: wrote ${out} (${kb} KiB) in ${Date.now() - started} ms`);
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main().catch((err) => {
    console.error(`build-html: error: ${err.message}`);
    process.exit(1);
  });
}
