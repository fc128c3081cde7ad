// The window's document in the preview before the page's own script has come. The host
// sends the document a window is about to open with its page (the data element
// "tova-first-document"); without it, the bridge's early answers (the window's file and
// its text, asked as the document is created) are waited for. The text's first screen is
// drawn with the renderer's own pipeline (without the citation and wikilink features,
// which it never meets here), and the page's first render puts the same markup in its
// place.
//
// What would look different once a library, the host or the workspace has come is left to
// the page: formulas, diagrams, images, citations, wikilinks, embedded bibliographies,
// HTML documents and texts rendered in windows.
import { earlySource } from './first-screen.js';
import { tagBlocks } from './mount-view.js';
import { blockTokens, markdownParser, markdownToFragment, wrapTables } from './pipeline.js';
import { fileTypeOf } from '../tabs/model.js';
import { fontPx, parseStoredZoom, ZOOM_KEYS } from '../shell/zoom.js';

/** The start-up marks the renderer also sets at its first mount (the benchmark reads the first). */
export const FIRST_PREVIEW_MARK = 'tova:first-preview';
export const FIRST_PREVIEW_PAINTED_MARK = 'tova:first-preview-painted';

/**
 * Sets the first-preview mark now and the painted mark on the next frame, then calls
 * painted(): the first mount of a document, and the frame by which it was painted.
 */
export function markFirstPreview(win, painted = () => {}) {
  win.performance.mark(FIRST_PREVIEW_MARK);
  win.requestAnimationFrame(() => {
    win.performance.mark(FIRST_PREVIEW_PAINTED_MARK);
    painted();
  });
}

function storedPreviewFont(win) {
  try {
    return `${fontPx('preview', parseStoredZoom(win.localStorage.getItem(ZOOM_KEYS.preview)))}px`;
  } catch {
    return null;  // storage blocked: the page applies its default
  }
}

/** Draws `text` (the window file's) into the preview unless the page has mounted something there. */
function drawEarly(win, preview, vendor, text, painted) {
  if (preview.dataset.renderGen !== undefined || preview.firstChild) return false;
  const source = earlySource(text, (s) => blockTokens(markdownParser(vendor), s));
  if (source === null) return false;
  const { fragment, offsets, ends } = markdownToFragment(source, { vendor });
  wrapTables(fragment);
  tagBlocks(fragment, offsets, source, source.length, ends);
  const font = storedPreviewFont(win);
  if (font) preview.style.fontSize = font;
  preview.replaceChildren(fragment);
  markFirstPreview(win, painted);
  return true;
}

/** The page's data element that holds the document the host sent with it. */
export const FIRST_DOCUMENT_ID = 'tova-first-document';

/**
 * The document the host sent with the page, { path, text }, or null; the element is
 * emptied, so the text is held once.
 */
export function takeFirstDocument(doc) {
  const el = doc.getElementById(FIRST_DOCUMENT_ID);
  const json = el ? el.textContent : '';
  if (!json) return null;
  el.textContent = '';
  try {
    const sent = JSON.parse(json);
    return sent && typeof sent.path === 'string' && typeof sent.text === 'string' ? sent : null;
  } catch {
    return null;  // not ours to show: the page reads the file itself
  }
}

/**
 * How long the rest of the page waits for the host's answers before it goes ahead anyway.
 * Its boot waits for the same answers before it shows a document, so waiting costs the
 * document nothing; the bound only keeps a host that never answers from holding it all.
 */
export const EARLY_WAIT_MS = 1000;

/**
 * Starts the early preview of a window with a file: it draws the document sent with the
 * page at once, or else peeks at the bridge's early answers (the page's boot takes them
 * as usual either way). Resolves once the rest of the page may run: the early first
 * screen has had its frame, the preview is left to the page (no file, another kind of
 * text, any failure), or EARLY_WAIT_MS have passed; an answer coming after that still
 * draws while the page has mounted nothing.
 */
export function startEarlyPreview(win) {
  const shell = win.__TOVA__;
  const vendor = win.TovaTextLibs;
  const preview = win.document.getElementById('preview');
  if (!shell || typeof shell.peek !== 'function' || !vendor || !preview) return Promise.resolve();
  const sent = takeFirstDocument(win.document);
  if (sent) {
    if (fileTypeOf(sent.path) !== 'md') return Promise.resolve();
    return new Promise((goOn) => {
      try {
        if (!drawEarly(win, preview, vendor, sent.text, goOn)) goOn();
      } catch (err) {
        console.warn('early preview: left to the page:', err);
        goOn();
      }
    });
  }
  const asked = shell.peek('take_window_file', {});
  if (!asked) return Promise.resolve();
  return new Promise((goOn) => {
    const timer = win.setTimeout(goOn, EARLY_WAIT_MS);
    const done = () => {
      win.clearTimeout(timer);
      goOn();
    };
    Promise.resolve(asked)
      .then((path) => (typeof path === 'string' && path !== '' && fileTypeOf(path) === 'md' ? shell.peek('read_file_text', { path }) : null))
      .then((answer) => {
        if (!(answer && typeof answer.text === 'string' && drawEarly(win, preview, vendor, answer.text, done))) done();
      })
      .catch((err) => {
        console.warn('early preview: left to the page:', err);
        done();
      });
  });
}
