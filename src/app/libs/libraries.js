// The libraries the page loads at first use. Each is a script beside the page
// (lazy/<name>.js) that registers its members as window.TovaLazy[name]; those listed in
// LIBRARY_STYLES come with a style sheet (lazy/<name>.css) that is in place before the
// library is handed out.

export const LAZY_FOLDER = 'lazy';

/** Every library loaded at first use, by name, with the members its registration holds. */
export const LAZY_MEMBERS = Object.freeze({
  katex: ['katex', 'renderMathInElement'],
  highlight: ['hljs'],
  mermaid: ['mermaid'],
  html2canvas: ['html2canvas'],
  turndown: ['TurndownService', 'turndownGfm'],
  bibtex: ['bibtex'],
});

export const LIBRARY_STYLES = Object.freeze(['katex']);

/** Addresses of a library's files, relative to the page. */
export function libraryFiles(name) {
  if (!Object.hasOwn(LAZY_MEMBERS, name)) throw new Error(`unknown library ${name}`);
  const files = [`${LAZY_FOLDER}/${name}.js`];
  if (LIBRARY_STYLES.includes(name)) files.push(`${LAZY_FOLDER}/${name}.css`);
  return files;
}
