// The citation check of a document: keys it cites that no bibliography holds, keys
// defined more than once (and which definition the render uses), entries nobody cites,
// entries lacking what their reference-list line needs, and the .bib text of the cited
// entries. Plain functions over the document text, the tab's loaded .bib text and the
// BibTeX parser's members; nothing here touches the page.
import { extractEmbeddedBib } from '../render/bib-blank.js';
import { extractMath, protectCode } from '../render/protect.js';
import { PARSE_OPTIONS } from './bib-db.js';
import { findCiteOccurrences, scanCitations } from './cite-scan.js';

export const LOADED = 'loaded';
export const EMBEDDED = 'embedded';

// What a reference-list line is made of: authors, title, a venue, the year. The venue is
// the journal, else the booktitle, else the publisher; which one a type should have
// decides what its line lacks when it is missing.
const BASE_FIELDS = ['author', 'title', 'year'];
const VENUE_BY_TYPE = Object.freeze({
  article: 'journal',
  inproceedings: 'booktitle',
  conference: 'booktitle',
  incollection: 'booktitle',
  book: 'publisher',
  inbook: 'publisher',
});
const TITLE_ONLY = new Set(['misc']);

/** The fields an entry of this type needs for its reference-list line, in line order. */
export function requiredFields(type) {
  const t = String(type || '').toLowerCase();
  if (TITLE_ONLY.has(t)) return ['title'];
  const venue = VENUE_BY_TYPE[t];
  return venue ? ['author', 'title', venue, 'year'] : BASE_FIELDS.slice();
}

function present(value) {
  if (value == null) return false;
  if (Array.isArray(value)) return value.some(present);
  if (typeof value === 'object') return Object.values(value).some(present);
  return String(value).trim() !== '';
}

/** The required fields an entry lacks (absent or blank). */
export function missingFields(entry) {
  const fields = (entry && entry.fields) || {};
  return requiredFields(entry && entry.type).filter((name) => !present(fields[name]));
}

/**
 * The keys the document cites, as the preview sees them: embedded bibliography blocks
 * blanked, code and mathematics protected. Returns { keys (unique, first appearance
 * first), blanked (the text with the blocks blanked, offsets unchanged), embedded (the
 * blocks' bodies) }.
 */
export function citedKeys(text) {
  const { text: blanked, bib } = extractEmbeddedBib(String(text || ''));
  const code = protectCode(blanked);
  const math = extractMath(code.src, code.store);
  const keys = [];
  const seen = new Set();
  for (const cite of scanCitations(math.src).list) {
    for (const key of cite.keys) {
      if (!seen.has(key)) {
        seen.add(key);
        keys.push(key);
      }
    }
  }
  return { keys, blanked, embedded: bib };
}

const escapeRegExp = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/**
 * Where each definition of `key` starts inside the document's embedded blocks, in
 * order: a "@type{key," whose "@" was blanked (so it lies in a block).
 */
function embeddedDefinitionOffsets(raw, blanked, key) {
  const pattern = new RegExp(`@[A-Za-z]+\\s*[{(]\\s*${escapeRegExp(key)}\\s*,`, 'g');
  const found = [];
  for (const m of raw.matchAll(pattern)) {
    if (blanked[m.index] === ' ') found.push(m.index);
  }
  return found;
}

/**
 * Parses the loaded text and the embedded text joined, as the render does, so the values
 * are the ones the preview shows; the loaded text alone tells how many of the entries
 * are its own. Returns { entries: [{ key, type, fields, input, source }], error }.
 */
function parseSources(parser, loaded, embedded) {
  const texts = [loaded, embedded].filter((s) => s && s.trim());
  if (!texts.length) return { entries: [], error: null };
  if (!parser) return { entries: [], error: 'bibtex parser unavailable' };
  let all;
  let ownLoaded = 0;
  try {
    all = parser.parse(texts.join('\n\n'), PARSE_OPTIONS).entries || [];
    if (loaded && loaded.trim()) {
      ownLoaded = embedded && embedded.trim() ? (parser.parse(loaded, PARSE_OPTIONS).entries || []).length : all.length;
    }
  } catch (err) {
    return { entries: [], error: err && err.message ? err.message : String(err) };
  }
  const entries = all.map((e, i) => ({
    key: e.key,
    type: e.type,
    fields: e.fields || {},
    input: typeof e.input === 'string' ? e.input : '',
    source: i < ownLoaded ? LOADED : EMBEDDED,
  })).filter((e) => e.key);
  return { entries, error: null };
}

/**
 * The whole check. text: the document (Markdown); bibText: the tab's loaded .bib text;
 * parser: the BibTeX library's members (with parse) or null. Returns
 * {
 *   error,        the parser's failure, or null (then no entry is known, as in the preview)
 *   cited,        the cited keys in first-appearance order
 *   unknown:      [{ key, occurrences: [{ offset, snippet }] }]
 *   duplicates:   [{ key, definitions: [{ source, offset }], winner: { source, offset } }]
 *   uncited:      [{ key, type, source, offset }]
 *   incomplete:   [{ key, type, missing, source, offset }]   (the definitions in use only)
 *   citedEntries: the definitions in use of the cited keys, in first-appearance order
 * }
 * An offset is where the definition starts in the document, or -1 (a loaded one).
 */
export function checkCitations({ text, bibText, parser }) {
  const raw = String(text || '');
  const { keys: cited, blanked, embedded } = citedKeys(raw);
  const { entries, error } = parseSources(parser, bibText, embedded);

  // Definitions by key, in parse order; the later one is the one the render uses.
  const byKey = new Map();
  const embeddedSeen = new Map();
  for (const entry of entries) {
    let offset = -1;
    if (entry.source === EMBEDDED) {
      const nth = embeddedSeen.get(entry.key) || 0;
      embeddedSeen.set(entry.key, nth + 1);
      const offsets = embeddedDefinitionOffsets(raw, blanked, entry.key);
      offset = offsets[nth] ?? -1;
    }
    const def = { ...entry, offset };
    if (!byKey.has(entry.key)) byKey.set(entry.key, []);
    byKey.get(entry.key).push(def);
  }
  const inUse = (key) => {
    const defs = byKey.get(key);
    return defs ? defs[defs.length - 1] : null;
  };

  const citedSet = new Set(cited);
  const unknown = cited.filter((key) => !byKey.has(key))
    .map((key) => ({ key, occurrences: findCiteOccurrences(blanked, key) }));
  const duplicates = [];
  const uncited = [];
  const incomplete = [];
  for (const [key, defs] of byKey) {
    const use = defs[defs.length - 1];
    if (defs.length > 1) {
      duplicates.push({
        key,
        definitions: defs.map((d) => ({ source: d.source, offset: d.offset })),
        winner: { source: use.source, offset: use.offset },
      });
    }
    if (!citedSet.has(key)) uncited.push({ key, type: use.type, source: use.source, offset: use.offset });
    const missing = missingFields(use);
    if (missing.length) incomplete.push({ key, type: use.type, missing, source: use.source, offset: use.offset });
  }
  const citedEntries = cited.filter((key) => byKey.has(key)).map(inUse);
  return { error, cited, unknown, duplicates, uncited, incomplete, citedEntries };
}

// ----- writing .bib text -----

const VERBATIM = new Set(['url', 'doi', 'file', 'eprint', 'verba', 'verbb', 'verbc']);

/** A field value as BibTeX text inside braces: TeX specials escaped, braces balanced. */
function bracedValue(value) {
  const escape = (piece) => piece.replace(/([{}&%$#_])/g, '\\$1')
    .replace(/~/g, '\\textasciitilde{}').replace(/\^/g, '\\textasciicircum{}');
  return String(value).split('\\').map(escape).join('\\textbackslash{}');
}

/** A verbatim value (a URL, a DOI) is written as it is when its braces balance. */
function verbatimValue(value) {
  const s = String(value);
  let depth = 0;
  for (const ch of s) {
    if (ch === '{') depth += 1;
    else if (ch === '}' && --depth < 0) return null;
  }
  return depth === 0 ? s : null;
}

function personText(p) {
  if (p == null) return '';
  if (typeof p === 'string') return `{${bracedValue(p)}}`;
  if (typeof p.name === 'string') return `{${bracedValue(p.name)}}`;
  const family = [p.prefix, p.lastName].filter(Boolean).map(bracedValue).join(' ');
  const parts = [family];
  if (p.suffix) parts.push(bracedValue(p.suffix));
  if (p.firstName) parts.push(bracedValue(p.firstName));
  return parts.length === 1 ? `{${family}}` : parts.join(', ');
}

function fieldText(name, value) {
  if (Array.isArray(value)) {
    const people = value.some((v) => v && typeof v === 'object');
    if (people) return value.map(personText).filter(Boolean).join(' and ');
    return value.map((v) => (String(v).includes(' and ') ? `{${bracedValue(v)}}` : bracedValue(v))).join(' and ');
  }
  if (VERBATIM.has(name)) {
    const verb = verbatimValue(value);
    if (verb !== null) return verb;
  }
  return bracedValue(value);
}

/** An entry written out from its parsed fields (when its original text is not usable). */
export function writeEntry(entry) {
  const lines = Object.entries(entry.fields || {})
    .filter(([, value]) => present(value))
    .map(([name, value]) => `  ${name} = {${fieldText(name, value)}}`);
  return `@${entry.type}{${entry.key},\n${lines.join(',\n')}\n}`;
}

/** Field values in a form two parses of the same entry agree on. */
const fieldsJson = (fields) => JSON.stringify(Object.keys(fields || {}).sort().map((k) => [k, fields[k]]));

/**
 * The text of one entry for a .bib file: its original text when the parser kept it and
 * that text alone parses to the same entry (it may lean on an @string defined elsewhere),
 * else the entry written out from its fields.
 */
export function entryBibText(entry, parser) {
  const input = (entry.input || '').trim();
  if (input && parser) {
    try {
      const again = (parser.parse(input, PARSE_OPTIONS).entries || []).filter((e) => e.key);
      if (again.length === 1 && again[0].key === entry.key && again[0].type === entry.type
        && fieldsJson(again[0].fields) === fieldsJson(entry.fields)) return input;
    } catch (err) {
      console.warn(`citation check: the text of ${entry.key} does not parse on its own:`, err);
    }
  }
  return writeEntry(entry);
}

/** The .bib text of the entries: each entry's text, separated by a blank line, ending in a line break. */
export function citedBibText(entries, parser) {
  if (!entries.length) return '';
  return `${entries.map((e) => entryBibText(e, parser)).join('\n\n')}\n`;
}
