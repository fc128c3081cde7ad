// The session document: what is stored of a window's tabs, which of two stored copies
// wins at start, and how tab records are rebuilt from it (no DOM, no storage).
import { readReview } from '../ai/ai-hunks.js';
import { SAMPLE_VERSION, fileTypeOf, makeTab } from '../tabs/model.js';

/**
 * The tab fields kept in the session; the modification-time baseline is re-read at start
 * instead. `aiReview` is an AI rewrite waiting for review in a panel: its range, the
 * original, the proposal and each hunk's decision.
 */
const STORED_FIELDS = Object.freeze([
  'id', 'name', 'path', 'dir', 'content', 'type', 'dirty', 'scrollTop', 'selStart', 'selEnd',
  'bibText', 'sample', 'imgDir', 'imgSub', 'aiReview',
]);

function storedTab(tab) {
  const out = {};
  for (const field of STORED_FIELDS) out[field] = tab[field] ?? null;
  return out;
}

/**
 * The session document of `tabs` as a string, stamped with `ts` (milliseconds since the
 * epoch). A partial document (for a store too small for the whole session) leaves out the
 * text of tabs that are saved and unedited: their text is in their files, and the restore
 * takes it from the whole copy or from the file.
 */
export function serializeSession({ tabs, activeId, ts, partial = false }) {
  const stored = tabs.map((tab) => {
    const out = storedTab(tab);
    if (partial && !isUnsavedTab(tab)) out.content = null;
    return out;
  });
  return JSON.stringify(partial ? { ts, partial: true, tabs: stored, activeId: activeId ?? null }
    : { ts, tabs: stored, activeId: activeId ?? null });
}

/**
 * A tab whose text exists nowhere but in the session: edited since its last save, or
 * never saved at all. A partial session keeps the text of these only.
 */
export function isUnsavedTab(tab) {
  return Boolean(tab.dirty) || !tab.path;
}

/** The parsed session, or null when the text is not a session document. */
export function parseSession(text) {
  if (typeof text !== 'string' || text === '') return null;
  let doc;
  try {
    doc = JSON.parse(text);
  } catch {
    return null;
  }
  if (!doc || typeof doc !== 'object' || Array.isArray(doc) || !Array.isArray(doc.tabs)) return null;
  return doc;
}

const present = (text) => typeof text === 'string' && text !== '';

function stampOf(doc) {
  const ts = Number(doc.ts);
  return Number.isFinite(ts) ? ts : 0;
}

/** A partial session's left-out texts, taken from the other copy's tab of the same id and path. */
function completed(doc, other) {
  if (!doc || !doc.partial || !other) return doc;
  const byId = new Map(other.tabs.filter((t) => t && typeof t === 'object').map((t) => [t.id, t]));
  const tabs = doc.tabs.map((tab) => {
    if (!tab || typeof tab !== 'object' || typeof tab.content === 'string') return tab;
    const twin = byId.get(tab.id);
    return twin && twin.path === tab.path && typeof twin.content === 'string' ? { ...tab, content: twin.content } : tab;
  });
  return { ...doc, tabs };
}

/**
 * Chooses between the database copy and the web-storage copy: the newer one (a tie goes to
 * the database, which always holds the whole session); a copy that does not parse gives way
 * to the other. Answers { doc, corrupt, fromBackup }: doc is the parsed session or null;
 * corrupt tells that a stored copy failed to parse; fromBackup that the other copy was
 * restored in its place.
 */
export function pickSession(dbText, webText) {
  const db = present(dbText) ? parseSession(dbText) : null;
  const web = present(webText) ? parseSession(webText) : null;
  const corrupt = (present(dbText) && !db) || (present(webText) && !web);
  const doc = db && web && stampOf(web) > stampOf(db) ? completed(web, db) : completed(db ?? web, db ? web : null);
  return { doc, corrupt, fromBackup: corrupt && doc !== null };
}

const isInt = (v) => Number.isInteger(v);
const nonNegative = (v) => (typeof v === 'number' && Number.isFinite(v) && v >= 0 ? v : 0);
const text = (v) => (typeof v === 'string' ? v : '');
const textOrNull = (v) => (typeof v === 'string' ? v : null);

function restoredSample(sample) {
  if (!sample || typeof sample !== 'object' || typeof sample.kind !== 'string') return null;
  return { kind: sample.kind, ver: Number.isFinite(sample.ver) ? sample.ver : 0 };
}

/** A built-in example written before the current template and never edited: its text is replaced. */
export function isStaleSample(stored, sample) {
  return sample !== null && !stored.path && stored.dirty !== true && sample.ver < SAMPLE_VERSION;
}

/** Whether restoring the parsed session writes some example anew (restoreTabs asks for its template). */
export function hasStaleSamples(doc) {
  return doc.tabs.some((t) => t && typeof t === 'object' && isStaleSample(t, restoredSample(t.sample)));
}

/**
 * Rebuilds the tab records of a parsed session. `untitled` names tabs without a name;
 * `template(kind)` answers the current text of an example kind ("" when there is none).
 * Missing or repeated ids get the next free ones; a tab keeps the dirty flag it was
 * written with, since its text may exist nowhere else. Answers { tabs, activeId, nextId,
 * unread }: unread lists the tabs of a partial session whose text is only in their files.
 */
export function restoreTabs(doc, { untitled, template = () => '' }) {
  const entries = doc.tabs.filter((t) => t && typeof t === 'object' && !Array.isArray(t));
  const seen = new Set();
  const ids = entries.map((t) => {
    if (!isInt(t.id) || t.id < 1 || seen.has(t.id)) return null;
    seen.add(t.id);
    return t.id;
  });
  let next = Math.max(0, ...seen) + 1;
  const unread = [];
  const tabs = entries.map((stored, i) => {
    const name = typeof stored.name === 'string' && stored.name !== '' ? stored.name : untitled;
    const type = stored.type === 'md' || stored.type === 'html' ? stored.type : fileTypeOf(name);
    const sample = restoredSample(stored.sample);
    const tab = makeTab(ids[i] ?? next++, {
      name, path: text(stored.path), dir: text(stored.dir), content: text(stored.content), type, sample,
    });
    if (doc.partial && typeof stored.content !== 'string' && tab.path) unread.push(tab);
    tab.dirty = stored.dirty === true;
    tab.scrollTop = nonNegative(stored.scrollTop);
    tab.selStart = isInt(stored.selStart) ? nonNegative(stored.selStart) : 0;
    tab.selEnd = isInt(stored.selEnd) ? nonNegative(stored.selEnd) : 0;
    tab.bibText = text(stored.bibText);
    tab.imgDir = textOrNull(stored.imgDir);
    tab.imgSub = textOrNull(stored.imgSub);
    const review = readReview(stored.aiReview);
    if (review) tab.aiReview = review;
    if (isStaleSample(stored, sample)) {
      const fresh = template(sample.kind);
      if (fresh) {
        tab.content = fresh;
        delete tab.aiReview;
        tab.sample = { kind: sample.kind, ver: SAMPLE_VERSION };
        tab.selStart = 0;
        tab.selEnd = 0;
        tab.scrollTop = 0;
      }
    }
    return tab;
  });
  const active = tabs.find((tab) => tab.id === doc.activeId) ?? tabs[0] ?? null;
  return { tabs, activeId: active ? active.id : null, nextId: next, unread };
}

/** The single-document draft of older versions: non-blank text, or null. */
export function legacyDraftText(value) {
  return typeof value === 'string' && value.trim() !== '' ? value : null;
}
