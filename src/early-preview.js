// Runs after the page's markup and the text libraries: the first screen of the window's
// document as soon as the host has sent its text, then the editor library and the page's
// own script (preloaded meanwhile).
import { startEarlyPreview } from './app/render/early-preview-view.js';
import { loadPageScripts } from './app/shell/page-scripts.js';

let started;
try {
  started = startEarlyPreview(window);
} catch (err) {
  console.warn('early preview: left to the page:', err);
  started = Promise.resolve();
}
started.then(() => loadPageScripts(document));
