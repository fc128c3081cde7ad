// The dependency libraries: those of the first screen bundled into one script that exposes
// them on window.TovaVendor, the others into one script each that the page loads at first use.

/**
 * Modules whose exports are merged into the flat TovaVendor.cm namespace: what the editor
 * is built from. The source pane has no language mode (no syntax parsers) and its own
 * search, so no language, search or Markdown-mode module is loaded with the page: their
 * grammars would be decoded at every start for nothing.
 */
export const CM_MODULES = Object.freeze([
  '@codemirror/state',
  '@codemirror/view',
  '@codemirror/commands',
]);

/**
 * [global member, import clause, module]: each becomes one member of TovaVendor. These
 * are what the first screen needs: the editor, the Markdown parser and the sanitiser.
 */
export const LIBRARIES = Object.freeze([
  ['marked', '{ marked }', 'marked'],
  ['Marked', '{ Marked }', 'marked'],
  ['DOMPurify', 'DOMPurify', 'dompurify'],
]);

/**
 * Libraries the page loads at first use, each a script of its own beside the page
 * (lazy/<name>.js, with lazy/<name>.css when it has a style sheet). A script registers
 * its members as window.TovaLazy[name]. `css` names files under node_modules whose
 * woff2 fonts are inlined.
 */
export const LAZY_LIBRARIES = Object.freeze({
  katex: {
    members: [
      ['katex', 'katex', 'katex'],
      ['renderMathInElement', 'renderMathInElement', 'katex/contrib/auto-render'],
    ],
    css: 'katex/dist/katex.min.css',
  },
  highlight: { members: [['hljs', 'hljs', 'highlight.js']] },
  mermaid: { members: [['mermaid', 'mermaid', 'mermaid']] },
  html2canvas: { members: [['html2canvas', 'html2canvas', 'html2canvas-pro']] },
  turndown: {
    members: [
      ['TurndownService', 'TurndownService', 'turndown'],
      ['turndownGfm', '* as turndownGfm', 'turndown-plugin-gfm'],
    ],
  },
  bibtex: { members: [['bibtex', '* as bibtex', '@retorquere/bibtex-parser']] },
});

function importLines(members) {
  return members.map(([, clause, mod]) => `import ${clause} from ${JSON.stringify(mod)};`);
}

/** Source of the vendor entry module. */
export function vendorEntrySource() {
  const lines = CM_MODULES.map((m, i) => `import * as cm${i} from ${JSON.stringify(m)};`);
  lines.push(...importLines(LIBRARIES));
  const cm = `Object.freeze(Object.assign({}, ${CM_MODULES.map((_, i) => `cm${i}`).join(', ')}))`;
  const members = LIBRARIES.map(([name]) => name).join(', ');
  lines.push(`window.TovaVendor = Object.freeze({ cm: ${cm}, ${members} });`);
  return lines.join('\n') + '\n';
}

/** Source of the entry module of one library loaded at first use. */
export function lazyEntrySource(name) {
  const lib = LAZY_LIBRARIES[name];
  if (!lib) throw new Error(`unknown library ${name}`);
  const lines = importLines(lib.members);
  const members = lib.members.map(([member]) => member).join(', ');
  lines.push('const registry = window.TovaLazy || (window.TovaLazy = {});');
  lines.push(`registry[${JSON.stringify(name)}] = Object.freeze({ ${members} });`);
  return lines.join('\n') + '\n';
}

/**
 * The flat cm namespace must not let one module's export silently shadow
 * a different export of another under the same name.
 */
export function findNameClashes(namespaces) {
  const seen = new Map();
  const clashes = [];
  for (const [modName, ns] of Object.entries(namespaces)) {
    for (const [key, value] of Object.entries(ns)) {
      const prev = seen.get(key);
      if (prev && prev.value !== value) clashes.push(`${key} (${prev.modName}, ${modName})`);
      else if (!prev) seen.set(key, { modName, value });
    }
  }
  return clashes;
}

export async function assertCmNamespaceClean() {
  const namespaces = {};
  for (const m of CM_MODULES) namespaces[m] = await import(m);
  const clashes = findNameClashes(namespaces);
  if (clashes.length) throw new Error(`CodeMirror modules export clashing names: ${clashes.join(', ')}`);
}
