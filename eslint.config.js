// ESLint: the recommended rules everywhere, and the import rule that keeps the page's
// pure modules apart from its DOM code (see "The page's shape" in docs/architecture.md).
import js from '@eslint/js';
import globals from 'globals';

// The DOM side of the page, as paths under src/app. Modules named *-view.js own DOM
// and are matched by name; the rest are listed here.
const DOM_SIDE = {
  // The bridge: the only module that knows the host's global. label.js beside it is
  // plain label arithmetic and stays importable.
  'bridge/bridge.js': 'the bridge to the host',
  // The editor: the CodeMirror wrapper and the extensions only it assembles.
  'editor/editor-view.js': 'the editor',
  'editor/mouse-select.js': 'an editor extension (CodeMirror)',
  'editor/marks.js': 'an editor extension (CodeMirror)',
  'editor/theme.js': 'an editor extension (CodeMirror)',
  // Not named *-view.js, but they import views, so they are DOM code too.
  'main.js': 'the entry point, which starts the page in its window',
  'shell/app.js': 'the composition root, which creates every subsystem, views included',
  'editor/surface.js': 'the editor surface, which wires the formatting and navigation views',
  'render/render.js': 'the renderer, which mounts the preview through its views',
  'tabs/documents.js': 'tab documents, which open and save through the local-file view in standalone mode',
};

const escapeRegex = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const folderOf = (path) => (path.includes('/') ? path.slice(0, path.lastIndexOf('/')) : '');
const baseOf = (path) => path.slice(path.lastIndexOf('/') + 1);

/**
 * no-restricted-imports patterns for a pure module in `folder` (under src/app; null
 * for src/ itself). Import specifiers are matched as written, so a module of the same
 * folder is matched as "./name.js" and one elsewhere by its folder and name.
 */
function pureImportPatterns(folder) {
  const patterns = [{
    regex: '(^|/)[^/]*-view\\.js$',
    message: 'A pure module imports no DOM code (*-view.js); pass what it needs in instead.',
  }, {
    regex: '^(codemirror|@codemirror/.*)$',
    message: 'A pure module imports nothing from the editor library; the editor reaches it through the vendor bundle.',
  }];
  for (const [path, what] of Object.entries(DOM_SIDE)) {
    const dir = folderOf(path);
    // Nothing imports the entry point; only other folders' modules are reachable by folder.
    if (dir === '') continue;
    const sameFolder = folder === dir;
    patterns.push({
      regex: sameFolder
        ? `^\\./${escapeRegex(baseOf(path))}$`
        : `(^|/)${escapeRegex(path)}$`,
      caseSensitive: true,
      message: `A pure module imports nothing from ${what}: src/app/${path}.`,
    });
  }
  return patterns;
}

// The early preview's entry point (src/, beside the head script) starts a view too.
const domSideFiles = ['src/app/**/*-view.js', 'src/early-preview.js', ...Object.keys(DOM_SIDE).map((p) => `src/app/${p}`)];
const folders = [...new Set(Object.keys(DOM_SIDE).map(folderOf).filter(Boolean))];

export default [
  {
    // Build output, installed packages, files the tests write, and the host (C++; its
    // one script is the shell's injected bridge).
    ignores: ['build/**', 'node_modules/**', 'tests/.tmp/**', 'host/**'],
  },
  js.configs.recommended,
  {
    linterOptions: {
      reportUnusedDisableDirectives: 'error',
    },
    rules: {
      // A leading underscore marks a parameter kept to show a signature (see render/stages.js).
      'no-unused-vars': ['error', { argsIgnorePattern: '^_' }],
    },
  },
  // The page: ES modules in the browser.
  {
    files: ['src/**/*.js'],
    languageOptions: { globals: { ...globals.browser } },
  },
  // Tests, build tools and benchmarks run under node.
  {
    files: ['tests/**/*.{js,mjs}', 'tools/**/*.{js,mjs}', 'bench/**/*.{js,mjs}', 'eslint.config.js'],
    languageOptions: { globals: { ...globals.node } },
  },
  // Browser-driven tests and benchmarks also hold functions that Playwright runs inside
  // the page (page.evaluate, addInitScript), where the browser's globals are defined.
  {
    files: ['tests/e2e/**/*.{js,mjs}', 'tests/helpers/**/*.{js,mjs}', 'bench/**/*.{js,mjs}'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  // Pure modules: everything in the page that is not on the DOM side.
  {
    files: ['src/**/*.js'],
    ignores: domSideFiles,
    rules: { 'no-restricted-imports': ['error', { patterns: pureImportPatterns(null) }] },
  },
  ...folders.map((folder) => ({
    files: [`src/app/${folder}/*.js`],
    ignores: domSideFiles,
    rules: { 'no-restricted-imports': ['error', { patterns: pureImportPatterns(folder) }] },
  })),
];
