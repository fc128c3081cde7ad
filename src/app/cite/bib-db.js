// The bibliography database of a tab: its loaded .bib text and the document's embedded
// blocks, parsed by the BibTeX library (sentence casing off) into a map of key → entry.
// Parsing is cached by the exact text.

/** How many texts the cache may hold before a new one empties it (it then takes that one). */
export const BIB_CACHE_LIMIT = 8;

/** The library's options: titles keep the case they are written in. */
export const PARSE_OPTIONS = Object.freeze({ sentenceCase: false });

/** A person of the parser as { firstName, lastName }: "van" joins the family name, "Jr." follows it. */
function adaptPerson(p) {
  if (!p || typeof p !== 'object') return { firstName: '', lastName: String(p ?? '') };
  if (typeof p.name === 'string') return { firstName: '', lastName: p.name };
  const family = [p.prefix, p.lastName].filter(Boolean).join(' ');
  return { firstName: p.firstName || '', lastName: p.suffix ? `${family}, ${p.suffix}` : family };
}

/**
 * The parser's author list in the entry shape the formatting reads: person records
 * { firstName, lastName }; a literal name becomes a record with that last name, and an
 * author field that is one literal name becomes a plain string.
 */
export function adaptAuthors(value) {
  if (!Array.isArray(value)) return value;
  if (value.length === 1 && value[0] && typeof value[0].name === 'string') return value[0].name;
  return value.map(adaptPerson);
}

/**
 * A list field of the parser as the text it was written as: the parser splits publisher,
 * institution, location and the like at " and ", keywords at commas. (Formatted as they
 * came, a list would read "Springer,Sons".)
 */
function listText(name, value) {
  if (!Array.isArray(value) || !value.every((v) => typeof v === 'string')) return value;
  return value.join(name === 'keywords' ? ', ' : ' and ');
}

/** The parse result as a Map of key → { type, key, fields }; a later entry of a key wins. */
export function entriesToDb(entries) {
  const db = new Map();
  for (const e of entries || []) {
    if (!e || !e.key) continue;
    const fields = {};
    for (const [name, value] of Object.entries(e.fields || {})) fields[name] = name === 'author' ? value : listText(name, value);
    if ('author' in fields) fields.author = adaptAuthors(fields.author);
    db.set(e.key, { type: e.type, key: e.key, fields });
  }
  return db;
}

/** A parse cache over the parser (the library's members, or null while it is not loaded). */
export function createBibCache() {
  const cache = new Map();

  /**
   * The database of the text through the cache; the parser's exception passes through
   * and nothing is cached for it. Used where the failure is reported (loading a file).
   */
  function parseOrThrow(text, parser) {
    if (cache.has(text)) return cache.get(text);
    const db = entriesToDb(parser.parse(text, PARSE_OPTIONS).entries);
    if (cache.size > BIB_CACHE_LIMIT) cache.clear();
    cache.set(text, db);
    return db;
  }

  /** The database of the text, or null for blank text, no parser or a parse failure. */
  function parseBib(text, parser) {
    if (!text || !text.trim() || !parser) return null;
    try {
      return parseOrThrow(text, parser);
    } catch (err) {
      console.warn('bibliography could not be parsed:', err);
      return null;
    }
  }

  /** The tab's loaded text and the embedded text joined, parsed; null when neither is there. */
  function buildBibDB(tab, embedded, parser) {
    const texts = [tab && tab.bibText, embedded].filter((t) => t && t.trim());
    return texts.length ? parseBib(texts.join('\n\n'), parser) : null;
  }

  return { parseBib, parseOrThrow, buildBibDB, size: () => cache.size };
}

/** Whether a render of the tab needs the parser: it has loaded or embedded bibliography text. */
export function hasBibText(tab, embedded) {
  return Boolean((tab && tab.bibText && tab.bibText.trim()) || (embedded && embedded.trim()));
}
