// The help documents: which one a language reads, where it is loaded from, and the texts
// filled into it. No DOM here.
import { escapeHtml } from '../render/escape.js';

export const HELP_FALLBACK_LANG = 'en';
/** Shown as the version when the host gives none (the standalone page). */
export const DEFAULT_VERSION = '2.2.1';
/** Where the help's two links lead. */
export const HELP_URLS = Object.freeze({
  source: 'https://example.org/tova/source',
  download: 'https://example.org/tova/download',
});

/** The language whose help document is shown: the language's own, else English; null when neither exists. */
export function helpLanguage(available, lang) {
  if (available.includes(lang)) return lang;
  return available.includes(HELP_FALLBACK_LANG) ? HELP_FALLBACK_LANG : null;
}

/** A language's help document, a script beside the page that registers window.TovaHelp[code]. */
export function helpFile(code) {
  return `lazy/help-${code}.js`;
}

function markdownLink(label, url) {
  return `[${escapeHtml(label).replace(/[[\]\\]/g, '\\$&')}](${url})`;
}

/**
 * The document with its placeholders filled: {ver} (the application version, or the
 * default), {sourceLink} and {downloadLink} (links labelled from `links`, the help's link
 * labels in the current language).
 */
export function fillHelp(markdown, { version, links = {} }) {
  const ver = typeof version === 'string' && version.trim() !== '' ? version.trim() : DEFAULT_VERSION;
  const values = {
    ver: escapeHtml(ver),
    sourceLink: markdownLink(links.source || 'Source code', HELP_URLS.source),
    downloadLink: markdownLink(links.download || 'Download', HELP_URLS.download),
  };
  return markdown.replace(/\{(ver|sourceLink|downloadLink)\}/g, (_, name) => values[name]);
}
