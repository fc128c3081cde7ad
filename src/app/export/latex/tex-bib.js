// The bibliography of a LaTeX export: every entry of the tab's loaded .bib and of the
// document's embedded bibtex blocks, parsed by the same database code as the preview,
// written as a thebibliography environment (no .bib file, no BibTeX run).
import { createBibCache } from '../../cite/bib-db.js';
import { extractEmbeddedBib } from '../../render/bib-blank.js';
import { texEscText } from './tex-escape.js';

const cache = createBibCache();

/** A field value on one line; the parser has already turned LaTeX into Unicode, so it is escaped again. */
function value(v) {
  if (v == null) return '';
  return texEscText(String(v).replace(/\s+/g, ' ').trim());
}

function personTex(p) {
  if (typeof p === 'string') return p;
  return [p.firstName, p.lastName].map((s) => String(s || '').trim()).filter(Boolean).join(' ');
}

/** Every author in full ("Given Family"), joined by ", "; a literal author as it is. */
export function texAuthors(authors) {
  if (!authors) return '';
  if (typeof authors === 'string') return value(authors);
  if (!Array.isArray(authors)) return '';
  return value(authors.map(personTex).filter(Boolean).join(', '));
}

/** One entry as "\bibitem{key} authors, \textit{title}, venue, year." */
export function texBibItem(entry) {
  const f = entry.fields || {};
  const venue = [];
  if (value(f.journal)) venue.push(`\\textit{${value(f.journal)}}`);
  else if (value(f.booktitle)) venue.push(`In ${value(f.booktitle)}`);
  else if (value(f.publisher)) venue.push(value(f.publisher));
  if (value(f.volume)) venue.push(value(f.volume));
  // The parser writes "--" as an en dash; page ranges use one hyphen either way.
  if (value(f.pages)) venue.push(`pp. ${value(f.pages).replace(/--?|\u2013|\u2014/g, '-')}`);
  const parts = [
    texAuthors(f.author),
    value(f.title) ? `\\textit{${value(f.title)}}` : '',
    venue.join(', '),
    value(f.year),
  ].filter(Boolean);
  return `\\bibitem{${entry.key}} ${parts.join(', ')}.`;
}

/** The bibliography text of an export: the tab's loaded text, then the embedded blocks, trimmed. */
export function texBibSource(src, tab) {
  const { bib } = extractEmbeddedBib(String(src));
  const loaded = (tab && tab.bibText) || '';
  return (bib ? `${loaded}\n${bib}` : loaded).trim();
}

/**
 * The thebibliography environment of every entry, in the order of the text, cited or
 * not; "" without text, without the parser (the library's members) or without entries.
 */
export function buildTexBibliography(src, tab, parser) {
  const db = cache.parseBib(texBibSource(src, tab), parser);
  if (!db || db.size === 0) return '';
  const items = Array.from(db.values(), texBibItem);
  return ['\\begin{thebibliography}{99}', ...items, '\\end{thebibliography}'].join('\n');
}
