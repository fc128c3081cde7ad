// The dependency libraries: those of the first screen in two scripts, the text libraries
// (exposed on window.TovaTextLibs, which the early preview uses before the rest of the page
// has come) and the editor (which adds them to window.TovaVendor); the others in one script
// each that the page loads at first use.

/**
 * What the editor is built from, by module: the members of the flat TovaVendor.cm
 * namespace. Only these are bundled (the rest of each module is left out of the page);
 * a member the editor starts to use is added here. The source pane has no language mode
 * (no syntax parsers) and its own search, so no language, search or Markdown-mode module
 * is loaded with the page: their grammars would be decoded at every start for nothing.
 */
export const CM_MEMBERS = Object.freeze({
  '@codemirror/state': ['EditorSelection', 'EditorState', 'Prec', 'RangeSetBuilder', 'StateEffect', 'StateField', 'Transaction'],
  '@codemirror/view': ['Decoration', 'EditorView', 'ViewPlugin', 'WidgetType', 'drawSelection', 'keymap'],
  '@codemirror/commands': ['history', 'standardKeymap'],
});

/**
 * [global member, import clause, module]: each becomes one member of TovaTextLibs and of
 * TovaVendor. With the editor, these are what the first screen needs: the Markdown parser
 * and the sanitiser.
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

/** Source of the text libraries' entry module. */
export function textLibsEntrySource() {
  const lines = importLines(LIBRARIES);
  const members = LIBRARIES.map(([name]) => name).join(', ');
  lines.push(`window.TovaTextLibs = Object.freeze({ ${members} });`);
  return lines.join('\n') + '\n';
}

/** Source of the vendor entry module: the editor, beside the text libraries' script's members. */
export function vendorEntrySource() {
  const lines = Object.entries(CM_MEMBERS).map(([m, names]) => `import { ${names.join(', ')} } from ${JSON.stringify(m)};`);
  const cm = `Object.freeze({ ${Object.values(CM_MEMBERS).flat().join(', ')} })`;
  lines.push(`window.TovaVendor = Object.freeze({ cm: ${cm}, ...window.TovaTextLibs });`);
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
 * Names listed for the flat cm namespace that are missing from their module, or listed
 * under two modules; `namespaces` maps each module to its exports.
 */
export function cmMemberProblems(members, namespaces) {
  const problems = [];
  const seen = new Map();
  for (const [mod, names] of Object.entries(members)) {
    for (const name of names) {
      if (!Object.hasOwn(namespaces[mod] || {}, name)) problems.push(`${name} is not exported by ${mod}`);
      if (seen.has(name)) problems.push(`${name} is listed for ${seen.get(name)} and ${mod}`);
      seen.set(name, mod);
    }
  }
  return problems;
}

export async function assertCmMembers() {
  const namespaces = {};
  for (const m of Object.keys(CM_MEMBERS)) namespaces[m] = await import(m);
  const problems = cmMemberProblems(CM_MEMBERS, namespaces);
  if (problems.length) throw new Error(`CodeMirror members: ${problems.join('; ')}`);
}
