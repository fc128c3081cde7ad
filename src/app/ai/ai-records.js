// The records the AI panel exchanges through the host: the hand-over record a document
// window gives a panel (its target and context), and the result record a panel sends back.

/** Characters of context taken from each side of a selection. */
export const CONTEXT_CHARS = 600;

const isNum = (v) => typeof v === 'number' && Number.isFinite(v);
const str = (v) => (typeof v === 'string' ? v : '');

/** Up to CONTEXT_CHARS before start and after end of text. */
export function contextAround(text, start, end) {
  return {
    ctxBefore: text.slice(Math.max(0, start - CONTEXT_CHARS), start),
    ctxAfter: text.slice(end, end + CONTEXT_CHARS),
  };
}

/**
 * The hand-over record for a target in text: a selection start..end with its text and
 * context, or (start === end) a cursor position with empty context.
 */
export function buildHandOver(text, start, end) {
  if (start !== end) {
    return { start, end, selText: text.slice(start, end), ...contextAround(text, start, end) };
  }
  return { cursorPos: start, ctxBefore: '', ctxAfter: '' };
}

function parseObject(json) {
  if (typeof json !== 'string') return null;
  try {
    const value = JSON.parse(json);
    return value && typeof value === 'object' && !Array.isArray(value) ? value : null;
  } catch {
    return null;
  }
}

/** A resumed review's part of a hand-over record: {proposal, decisions, stale}, or null. */
function readResumed(value) {
  if (!value || typeof value !== 'object' || typeof value.proposal !== 'string') return null;
  return {
    proposal: value.proposal,
    decisions: Array.isArray(value.decisions) ? value.decisions.filter((d) => typeof d === 'string') : [],
    stale: value.stale === true,
  };
}

/** The optional members of a hand-over record, only those it holds. */
function extras(rec, selection) {
  const out = {};
  if (Array.isArray(rec.libraryKeys)) out.libraryKeys = rec.libraryKeys.filter((k) => typeof k === 'string');
  const review = selection ? readResumed(rec.review) : null;
  if (review) out.review = review;
  return out;
}

/**
 * The panel's target from a hand-over record (JSON text): {selRange, cursorPos,
 * cursorMode, origSelText, ctxBefore, ctxAfter}, or null when it cannot be read. Two
 * optional members go beyond the target, kept when the record has them: `libraryKeys`
 * (the keys of the document's library) and, for a selection, `review` (a pending
 * review resumed in the panel: {proposal, decisions, stale}).
 */
export function readHandOver(json) {
  const rec = parseObject(json);
  if (!rec) return null;
  const ctx = { ctxBefore: str(rec.ctxBefore), ctxAfter: str(rec.ctxAfter) };
  if (isNum(rec.start) && isNum(rec.end) && rec.start !== rec.end) {
    const start = Math.min(rec.start, rec.end);
    const end = Math.max(rec.start, rec.end);
    return {
      selRange: { start, end }, cursorPos: 0, cursorMode: false, origSelText: str(rec.selText), ...ctx, ...extras(rec, true),
    };
  }
  return {
    selRange: null, cursorPos: isNum(rec.cursorPos) ? rec.cursorPos : 0, cursorMode: true, origSelText: '', ...ctx, ...extras(rec, false),
  };
}

export const applyRecord = (start, end, newText, expect = null) => (
  expect === null ? { kind: 'apply', start, end, newText } : { kind: 'apply', start, end, newText, expect });
/**
 * A panel's pending review for the document window to keep with its session (null: the
 * panel has none any more). `label` names the panel window ("" for the in-page panel).
 */
export const reviewRecord = (label, review) => ({ kind: 'review', label, review });
export const insertRecord = (pos, text) => ({ kind: 'insert', pos, text });

/**
 * A result record (JSON text or an object) as {start, end, text} to replace start..end
 * by text (an insert is the empty range at its position; an apply record's `expect`, the
 * text the range must still hold, comes along when it has one), {review: {label,
 * review}} for a review record, or null for a wrong shape.
 */
export function readResult(record) {
  const rec = typeof record === 'string' ? parseObject(record) : record;
  if (!rec || typeof rec !== 'object') return null;
  if (rec.kind === 'review' && typeof rec.label === 'string' && 'review' in rec) {
    return { review: { label: rec.label, review: rec.review } };
  }
  if (rec.kind === 'apply' && isNum(rec.start) && isNum(rec.end) && typeof rec.newText === 'string') {
    const out = { start: Math.min(rec.start, rec.end), end: Math.max(rec.start, rec.end), text: rec.newText };
    if (typeof rec.expect === 'string') out.expect = rec.expect;
    return out;
  }
  if (rec.kind === 'insert' && isNum(rec.pos) && typeof rec.text === 'string') {
    return { start: rec.pos, end: rec.pos, text: rec.text };
  }
  return null;
}
