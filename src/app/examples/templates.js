// The built-in example documents, one template per kind and language, and the text a
// new example tab starts with. Plain data and string work: no DOM, no host.
import { citeDoc, mermaidDoc, tovaDoc } from './templates/build.js';
import { EXAMPLE_TEXTS } from './templates/index.js';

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

/**
 * Templates by id: kind + "-example-tpl-" + language code. "cite", "mermaid" and "tova"
 * exist in every language; "wiki" in the languages whose module carries it.
 */
export const TEMPLATES = Object.freeze(Object.fromEntries(Object.entries(EXAMPLE_TEXTS).flatMap(([lang, words]) => {
  const ids = [
    [`cite-example-tpl-${lang}`, citeDoc(words.cite)],
    [`mermaid-example-tpl-${lang}`, mermaidDoc(words.mermaid)],
    [`tova-example-tpl-${lang}`, tovaDoc(words.tova)],
  ];
  if (words.wiki) ids.push([`wiki-example-tpl-${lang}`, words.wiki]);
  return ids;
})));

const own = (table, key) => Object.prototype.hasOwnProperty.call(table, key);

/**
 * The text of an example of `kind` in `lang`: that language's template, else the
 * Chinese one, trimmed; "" for an unknown kind. In the welcome document the picture
 * names the icon file (the tab's folder is the icon's, so the name alone resolves).
 */
export function getSampleDoc(kind, lang = 'zh', templates = TEMPLATES) {
  const id = `${kind}-example-tpl-${lang}`;
  const fallback = `${kind}-example-tpl-zh`;
  const raw = own(templates, id) ? templates[id] : own(templates, fallback) ? templates[fallback] : '';
  const text = raw.trim();
  return kind === 'tova' ? text.replace(ICON_MARK, ICON_FILE) : text;
}
