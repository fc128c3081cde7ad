// The page's larger scripts, beside it rather than inside it: the editor library and the
// page's own script. The page's markup names them for preloading, so that they arrive
// while the early preview draws; they run in this order once it has had its frame.
import { LAZY_FOLDER } from '../libs/libraries.js';
import { showStartupFatal } from './startup-guard.js';

export const PAGE_SCRIPTS = Object.freeze([`${LAZY_FOLDER}/editor.js`, `${LAZY_FOLDER}/page.js`]);

/**
 * Puts the scripts in the page, to run in order. The page's script checks for the editor
 * library itself; a page script that cannot be loaded at all shows the start-up guard.
 */
export function loadPageScripts(doc, scripts = PAGE_SCRIPTS) {
  const last = scripts.length - 1;
  scripts.forEach((src, i) => {
    const script = doc.createElement('script');
    script.src = src;
    script.async = false;  // inserted scripts run as they were put in, once each has come
    if (i === last) script.addEventListener('error', () => showStartupFatal(doc), { once: true });
    doc.body.append(script);
  });
}
