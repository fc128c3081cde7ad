// The example documents built from their words, and the text of one example: plain data
// and string work, no DOM. The words of a language come from its module (./<code>.js);
// the page carries Chinese and English, every other language's words are a script beside
// the page (exampleWordsFile), loaded when first needed.
import { citeDoc, mermaidDoc, tovaDoc } from './build.js';

/** Kinds of example and the names of their tabs. */
export const EXAMPLE_NAMES = Object.freeze({
  cite: 'cite-example.md',
  mermaid: 'mermaid-example.md',
  wiki: 'wiki-example.md',
  tova: 'Tova-example.md',
});

/** The welcome document's picture: a file beside the application icon. */
export const ICON_FILE = 'tova_icon.png';
const ICON_MARK = /@ICON@/g;

/** Where the words of a language's examples are loaded from, relative to the page. */
export function exampleWordsFile(code) {
  return `lazy/examples-${code}.js`;
}

/**
 * Templates by id: kind + "-example-tpl-" + language code, from the words of each language.
 * "cite", "mermaid" and "tova" exist in every language; "wiki" in the languages whose words
 * carry it.
 */
export function templatesFrom(wordsByLang) {
  return Object.freeze(Object.fromEntries(Object.entries(wordsByLang).flatMap(([lang, words]) => {
    const ids = [
      [`cite-example-tpl-${lang}`, citeDoc(words.cite)],
      [`mermaid-example-tpl-${lang}`, mermaidDoc(words.mermaid)],
      [`tova-example-tpl-${lang}`, tovaDoc(words.tova)],
    ];
    if (words.wiki) ids.push([`wiki-example-tpl-${lang}`, words.wiki]);
    return ids;
  })));
}

const own = (table, key) => Object.prototype.hasOwnProperty.call(table, key);

/**
 * The text of an example of `kind` in `lang`: that language's template, else the
 * Chinese one, trimmed; "" for an unknown kind. In the welcome document the picture
 * names the icon file (the tab's folder is the icon's, so the name alone resolves).
 */
export function sampleDoc(kind, lang, templates) {
  const id = `${kind}-example-tpl-${lang}`;
  const fallback = `${kind}-example-tpl-zh`;
  const raw = own(templates, id) ? templates[id] : own(templates, fallback) ? templates[fallback] : '';
  const text = raw.trim();
  return kind === 'tova' ? text.replace(ICON_MARK, ICON_FILE) : text;
}
