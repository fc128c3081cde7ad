// esbuild steps: the vendor libraries, the page modules, the head script and the style sheet.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import * as esbuild from 'esbuild';
import { inlineWoff2Fonts } from './css.mjs';
import { LAZY_LIBRARIES, lazyEntrySource, textLibsEntrySource, vendorEntrySource } from './vendor.mjs';

// The desktop host's web engine is Chromium 102.
export const TARGET = 'chrome102';

async function bundleOne(options, what) {
  const result = await esbuild.build({
    bundle: true,
    format: 'iife',
    target: TARGET,
    write: false,
    logLevel: 'silent',
    ...options,
  });
  for (const w of result.warnings) console.warn(`build-html: ${what}: ${w.text}`);
  if (result.outputFiles.length !== 1) throw new Error(`${what}: expected one output file`);
  return result.outputFiles[0].text;
}

// How every library bundle is built: minified, licences kept at the end, production builds.
const LIBRARY_OPTIONS = Object.freeze({
  minify: true,
  legalComments: 'eof',
  define: { 'process.env.NODE_ENV': '"production"' },
});

export function bundleTextLibs(root) {
  return bundleOne({
    stdin: { contents: textLibsEntrySource(), resolveDir: root, sourcefile: 'tova-text-libs.js' },
    ...LIBRARY_OPTIONS,
  }, 'text libraries');
}

export function bundleVendor(root) {
  return bundleOne({
    stdin: { contents: vendorEntrySource(), resolveDir: root, sourcefile: 'tova-vendor.js' },
    ...LIBRARY_OPTIONS,
  }, 'vendor libraries');
}

/** One library loaded at first use: its script, and its style sheet (fonts inlined) when it has one. */
export async function bundleLazy(root, name) {
  const js = await bundleOne({
    stdin: { contents: lazyEntrySource(name), resolveDir: root, sourcefile: `tova-lazy-${name}.js` },
    ...LIBRARY_OPTIONS,
  }, `library ${name}`);
  const { css: cssModule } = LAZY_LIBRARIES[name];
  if (!cssModule) return { name, js, css: null };
  const file = join(root, 'node_modules', cssModule);
  const source = inlineWoff2Fonts(readFileSync(file, 'utf8'), (rel) => readFileSync(join(dirname(file), rel)));
  const result = await esbuild.transform(source, { loader: 'css', target: TARGET, minify: true, logLevel: 'silent' });
  for (const w of result.warnings) console.warn(`build-html: style sheet of ${name}: ${w.text}`);
  return { name, js, css: result.code };
}

/**
 * The page's own modules. Whitespace and syntax are compacted (less to parse at every
 * start); names are kept, so that stack traces in logs still say where a failure was.
 */
const PAGE_OPTIONS = Object.freeze({ legalComments: 'none', minifyWhitespace: true, minifySyntax: true });

export function bundlePage(root) {
  return bundleOne({ entryPoints: [join(root, 'src/app/main.js')], ...PAGE_OPTIONS }, 'page script');
}

/** The early preview: the first screen of the window's document, drawn before the page's own script has come. */
export function bundleEarlyPreview(root) {
  return bundleOne({ entryPoints: [join(root, 'src/early-preview.js')], ...PAGE_OPTIONS }, 'early preview script');
}

export function bundleFirstPaint(root) {
  return bundleOne({ entryPoints: [join(root, 'src/first-paint.js')], minify: true }, 'first-paint script');
}

/**
 * One style sheet: highlight.js light and dark themes (each scoped to its theme class;
 * nesting is lowered for the target), then the page's own. KaTeX's comes with the library.
 * The theme scope adds no weight (`:where`): the preview's own code-block rules win over
 * a theme's padding and background, so a block has one box.
 */
export async function buildStyles(root) {
  const modules = join(root, 'node_modules');
  const hlLight = readFileSync(join(modules, 'highlight.js/styles/github.css'), 'utf8');
  const hlDark = readFileSync(join(modules, 'highlight.js/styles/github-dark.css'), 'utf8');
  const page = readFileSync(join(root, 'src/style.css'), 'utf8');
  const source = [`:where(:root:not(.dark)){${hlLight}}`, `:where(:root.dark){${hlDark}}`, page].join('\n');
  const result = await esbuild.transform(source, { loader: 'css', target: TARGET, minify: true, logLevel: 'silent' });
  for (const w of result.warnings) console.warn(`build-html: style sheet: ${w.text}`);
  return result.code;
}
