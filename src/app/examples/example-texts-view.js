// The example documents as the page has them: Chinese and English are carried, every
// other language's words are loaded from their script beside the page when first needed.
import { LANGUAGES } from '../shell/i18n.js';
import { settle } from '../shell/guard.js';
import en from './templates/en.js';
import { exampleWordsFile, sampleDoc, templatesFrom } from './templates/sample.js';
import zh from './templates/zh.js';

export function createExampleTexts({ win, libs }) {
  const words = { zh, en };
  let templates = templatesFrom(words);

  const registered = (code) => {
    const all = win.TovaExamples;
    const found = all && Object.hasOwn(all, code) ? all[code] : null;
    return found && typeof found === 'object' ? found : null;
  };

  /** Whether `text(kind, code)` already answers in that language (or the language has no words of its own). */
  const has = (code) => Object.hasOwn(words, code) || !LANGUAGES.includes(code);

  /**
   * Resolves once the language's words are in: at once when the page carries them. Words
   * that cannot be loaded are logged, and the Chinese example stands in.
   */
  function load(code) {
    if (has(code)) return Promise.resolve();
    const loading = libs.loadScript(exampleWordsFile(code), () => registered(code)).then((loaded) => {
      words[code] = loaded;
      templates = templatesFrom(words);
    });
    return settle('examples', `loading the ${code} examples`, loading, { fallback: undefined });
  }

  /** The text of an example of `kind` in `lang` as far as its words are in (see sampleDoc). */
  const text = (kind, lang) => sampleDoc(kind, lang, templates);

  return { load, text };
}
