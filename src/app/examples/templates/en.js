// The example documents in English.
export default {
  cite: {
    title: 'Citation example',
    intro: 'This document shows how to cite works in Markdown. Its bibliography is embedded in the bibtex block at the end, so the document is self-contained; you can load an external .bib file instead from the "Refs" button of the toolbar or from the menu. The preview numbers the works in order of first appearance and adds a reference list at the end. Click a superscript number to reach its entry, and the number in front of an entry to jump back to where it is cited.',
    sections: [
      ['A single citation', 'Write @ and the key inside square brackets: for a survey of deep learning see [@lecun2015deep].'],
      ['Two keys', 'Separate several works with a semicolon inside one pair of brackets: [@chen2017sensing; @vaswani2017attention].'],
      ['A locator', 'Add a comma and a locator after the key: [@lecun2015deep, p. 438].'],
      ['The same work twice', 'A work cited again keeps its first number: the Transformer [@vaswani2017attention] is built on self-attention [@vaswani2017attention, sec. 3].'],
      ['The LaTeX form', 'The LaTeX form works too: \\cite{chen2017sensing}, and several keys separated by commas: \\citep{lecun2015deep, vaswani2017attention}.'],
      ['An unknown key', 'A key that the bibliography lacks shows as a question mark: [@unknown2020].'],
      ['Several keys with one locator', 'Several keys may share one locator, which belongs to the whole group: [@lecun2015deep; @chen2017sensing, p. 12].'],
    ],
    bibHeading: 'The embedded bibliography',
    bibNote: 'The bibtex block below is not shown in the preview, but its entries can be cited. Its first entry is the second work cited in the text, so it is numbered 2.',
  },
  mermaid: {
    title: 'Diagram example',
    intro: 'Every mermaid code block renders as a diagram in the preview; click a diagram to view it larger.',
    flow: 'Flowchart', seq: 'Sequence diagram', cls: 'Class diagram', state: 'State diagram', gantt: 'Gantt chart', pie: 'Pie chart', er: 'Entity-relationship diagram',
    start: 'Start', approved: 'Approved?', yes: 'yes', no: 'no', publish: 'Publish', revise: 'Revise',
    user: 'User', host: 'Host', ok: 'ok', saved: 'saved',
    clean: 'Saved', dirty: 'Modified', edit: 'edit', save: 'save', discard: 'discard',
    plan: 'Plan', draft: 'Draft', outline: 'Outline', writing: 'Writing', review: 'Review', revision: 'Revision',
    time: 'Time', reading: 'Reading',
    writes: 'writes', has: 'has',
  },
  tova: {
    title: 'Welcome to Tova',
    intro: 'Tova is a local Markdown reader and editor: edit the source on the left and see the live preview on the right. Every document stays on your own disk.',
    start: ['Getting started', [
      'New document: Ctrl+N, or the first button of the toolbar',
      'Open a file: Ctrl+O, or drop it on the window',
      'Open a folder as a vault: "Open Folder…" in the File menu',
      'No need to save before quitting: open tabs and unsaved text come back at the next start',
    ]],
    features: ['Features', [
      'Several tabs and windows; unsaved text is kept automatically and comes back at the next start',
      'GitHub-flavoured Markdown, TeX mathematics, highlighted code and Mermaid diagrams',
      'Open a folder as a vault: `[[wikilinks]]`, backlinks and a sidebar',
      'Numbered citations from a BibTeX library, with a reference list at the end',
      'Export to PDF, a standalone HTML page and compilable LaTeX',
      'An optional AI assistant: rewrite a selection, write at the cursor or ask about the document',
    ]],
    table: ['Table', ['Shortcut', 'Action'], ['New', 'Open', 'Save', 'Save as', 'Close the tab', 'Find', 'Replace', 'Bold']],
    tasks: ['Tasks', ['Open Tova', 'Write a first note', 'Save it to disk']],
    colour: ['Colour', 'The colour button of the toolbar colours text: <span style="color: #1971c2;">blue text</span>, <span style="color: #e03131;">red text</span>.'],
    formulas: ['Formulas', 'Inline $E = mc^2$, and a display formula:'],
    code: ['Code', 'Hello, {name}!'],
  },
  wiki: `
# Wikilink example

In a workspace (a folder), documents link to each other with wikilinks.

## Heading jumps

[[#Heading jumps]] jumps to a heading of this document; a bar adds a display text: [[#Backlinks|see the backlinks section]].

## Cross-file links

[[Glossary]] opens another document of the workspace, [[attention|this one]] a document in a subfolder: the file name alone finds it. Without an open workspace, page links show as pending.

## Backlinks

The sidebar's "Backlinks" tab lists every file that links to the current document.

## Forms that are not wikilinks

- \`[[Glossary]]\` inside code is no link.
- [[Glossary]](https://example.com), followed by a parenthesis, is an ordinary Markdown link.
`,
};
