// The dependency libraries, bundled into one script that exposes them on window.TovaVendor.

/** Modules whose exports are merged into the flat TovaVendor.cm namespace. */
export const CM_MODULES = Object.freeze([
  '@codemirror/state',
  '@codemirror/view',
  '@codemirror/commands',
  '@codemirror/language',
  '@codemirror/search',
  '@codemirror/lang-markdown',
]);

/** [global member, import clause, module]: each becomes one member of TovaVendor. */
export const LIBRARIES = Object.freeze([
  ['marked', '{ marked }', 'marked'],
  ['Marked', '{ Marked }', 'marked'],
  ['DOMPurify', 'DOMPurify', 'dompurify'],
  ['katex', 'katex', 'katex'],
  ['renderMathInElement', 'renderMathInElement', 'katex/contrib/auto-render'],
  ['hljs', 'hljs', 'highlight.js'],
  ['mermaid', 'mermaid', 'mermaid'],
  ['html2canvas', 'html2canvas', 'html2canvas-pro'],
  ['TurndownService', 'TurndownService', 'turndown'],
  ['turndownGfm', '* as turndownGfm', 'turndown-plugin-gfm'],
  ['bibtex', '* as bibtex', '@retorquere/bibtex-parser'],
]);

/** Source of the vendor entry module. */
export function vendorEntrySource() {
  const lines = CM_MODULES.map((m, i) => `import * as cm${i} from ${JSON.stringify(m)};`);
  for (const [, clause, mod] of LIBRARIES) lines.push(`import ${clause} from ${JSON.stringify(mod)};`);
  const cm = `Object.freeze(Object.assign({}, ${CM_MODULES.map((_, i) => `cm${i}`).join(', ')}))`;
  const members = LIBRARIES.map(([name]) => name).join(', ');
  lines.push(`window.TovaVendor = Object.freeze({ cm: ${cm}, ${members} });`);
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
