// Citation markup and the numbered reference list (unsrt style), as HTML text.
import { escapeHtml } from '../render/escape.js';

/** The initials of given names: split at blanks, full stops and hyphens ("Jean-Paul" → "J. P."). */
function initials(given) {
  return String(given || '')
    .split(/[\s.-]+/)
    .filter(Boolean)
    .map((piece) => `${Array.from(piece)[0].toUpperCase()}.`)
    .join(' ');
}

function personName(person) {
  if (typeof person === 'string') return person.trim();
  return `${initials(person.firstName)} ${person.lastName || ''}`.trim();
}

/** Authors as text: a plain string as it is; one, two ("A and B") or "first et al.". */
export function fmtAuthors(authors) {
  if (!authors) return '';
  if (typeof authors === 'string') return authors;
  if (!Array.isArray(authors) || authors.length === 0) return '';
  const names = authors.map(personName);
  if (names.length === 1) return names[0];
  if (names.length === 2) return `${names[0]} and ${names[1]}`;
  return `${names[0]} et al.`;
}

/** One reference as HTML: authors, title, venue group, year; every field escaped. */
export function fmtEntry(entry) {
  const f = (entry && entry.fields) || {};
  const text = (name) => (f[name] == null ? '' : String(f[name]).trim());
  const venue = [];
  if (text('journal')) venue.push(`<em>${escapeHtml(text('journal'))}</em>`);
  else if (text('booktitle')) venue.push(`<em>${escapeHtml(text('booktitle'))}</em>`);
  else if (text('publisher')) venue.push(escapeHtml(text('publisher')));
  if (text('volume') || text('number')) {
    venue.push(escapeHtml(text('volume')) + (text('number') ? `(${escapeHtml(text('number'))})` : ''));
  }
  if (text('pages')) venue.push(escapeHtml(text('pages')));
  const parts = [
    escapeHtml(fmtAuthors(f.author)),
    text('title') ? `<span class="bib-title">${escapeHtml(text('title'))}</span>` : '',
    venue.join(', '),
    escapeHtml(text('year')),
  ].map((p) => p.trim()).filter(Boolean);
  const joined = parts.join('. ').replace(/\.{2,}/g, '.');
  return /[.!?]$/.test(joined) ? joined : `${joined}.`;
}

/** A citation: "[" + a link per known key, "?" per unknown one, then ", " + the locator + "]". */
export function citationHtml(cite, numbers) {
  const parts = cite.keys.map((key) => (numbers.has(key) ? `<a href="#ref-${numbers.get(key)}">${numbers.get(key)}</a>` : '?'));
  const locator = cite.locator ? `, ${escapeHtml(cite.locator)}` : '';
  return `<sup class="cite">[${parts.join(', ')}${locator}]</sup>`;
}

/** A citation as plain text ("[1, ?, p. 3]"), for a token that stands where markup cannot. */
export function citationText(cite, numbers) {
  const parts = cite.keys.map((key) => (numbers.has(key) ? String(numbers.get(key)) : '?'));
  return `[${parts.join(', ')}${cite.locator ? `, ${cite.locator}` : ''}]`;
}

/** The reference list of the numbered keys, in number order. */
export function bibliographyHtml(order, db, { heading, backTip }) {
  const items = order.map((key, i) => {
    const n = i + 1;
    return `<li class="bibitem" id="ref-${n}"><a class="bib-back" data-ref="${n}" title="${escapeHtml(backTip)}">[${n}]</a> ${fmtEntry(db.get(key))}</li>`;
  });
  return `<section class="bibliography" id="refs"><h2>${escapeHtml(heading)}</h2><ol class="biblist">${items.join('')}</ol></section>`;
}
