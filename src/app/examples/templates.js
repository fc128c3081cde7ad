// Every example document in every language, for tools and tests that read them all at
// once (the page itself loads a language's words when it needs them: example-texts-view.js).
import { EXAMPLE_TEXTS } from './templates/index.js';
import { sampleDoc, templatesFrom } from './templates/sample.js';

export { EXAMPLE_NAMES, ICON_FILE } from './templates/sample.js';

export const TEMPLATES = templatesFrom(EXAMPLE_TEXTS);

/** The text of an example of `kind` in `lang` (see sampleDoc), by default from every language's templates. */
export function getSampleDoc(kind, lang = 'zh', templates = TEMPLATES) {
  return sampleDoc(kind, lang, templates);
}
