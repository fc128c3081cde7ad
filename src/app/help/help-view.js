// The help dialog ("help-mask"): the help document of the current language (English when
// it has none), loaded when the dialog first needs it, as Markdown made safe.
import { fillHelp, helpFile, helpLanguage } from './help.js';

/** The page's list of help languages, written by the build. */
function availableLanguages(win) {
  const index = win.__TOVA_HELP__;
  return index && Array.isArray(index.languages) ? index.languages.filter((c) => typeof c === 'string') : [];
}

export function createHelp({ win, doc, vendor, libs, state, events, lang, t }) {
  const mask = doc.getElementById('help-mask');
  const body = doc.getElementById('help-body');
  const available = availableLanguages(win);
  let markdown = null;
  // Each opening supersedes what an earlier one still waits for.
  let openSeq = 0;

  const registered = (code) => {
    const docs = win.TovaHelp;
    return docs && Object.hasOwn(docs, code) && typeof docs[code] === 'string' ? docs[code] : null;
  };

  /** A language's document, its script loaded once; a failed load is forgotten, so the next opening tries again. */
  const loadDocument = (code) => libs.loadScript(helpFile(code), () => registered(code));

  function parser() {
    markdown ??= new vendor.Marked({ gfm: true, breaks: false });
    return markdown;
  }

  /** The document as a sanitised tree; its web links open outside the page. */
  function renderDocument(text) {
    const filled = fillHelp(text, { version: state.appVersion, links: lang.labels('helpLinks') });
    const fragment = vendor.DOMPurify.sanitize(parser().parse(filled), { RETURN_DOM_FRAGMENT: true });
    for (const link of fragment.querySelectorAll('a[href]')) {
      link.target = '_blank';
      link.rel = 'noopener noreferrer';
    }
    return fragment;
  }

  function showFailure(err) {
    const p = doc.createElement('p');
    p.className = 'help-fail';
    p.textContent = `${t('helpLoadFail')}${err && err.message ? err.message : String(err)}`;
    body.replaceChildren(p);
  }

  /** Opens the dialog (menu action "help") with the current language's document, scrolled to the top. */
  async function openHelp() {
    const seq = ++openSeq;
    mask.hidden = false;
    const code = helpLanguage(available, state.lang);
    try {
      if (code === null) throw new Error('this page has no help document');
      const text = await loadDocument(code);
      if (seq !== openSeq || mask.hidden) return;
      body.replaceChildren(renderDocument(text));
    } catch (err) {
      console.warn('help: showing the help failed:', err);
      if (seq === openSeq && !mask.hidden) showFailure(err);
    }
    body.scrollTop = 0;
  }

  function closeHelp() {
    openSeq += 1;
    mask.hidden = true;
  }

  doc.getElementById('help-close').addEventListener('click', closeHelp);
  mask.addEventListener('click', (ev) => {
    if (ev.target === mask) closeHelp();
  });
  doc.addEventListener('keydown', (ev) => {
    if (ev.key !== 'Escape' || mask.hidden || ev.isComposing) return;
    ev.preventDefault();
    closeHelp();
  });
  // An open dialog follows the language.
  events.on('language-changed', () => {
    if (!mask.hidden) openHelp();
  }, { name: 'help' });

  return { openHelp, closeHelp, actions: { openHelp } };
}
