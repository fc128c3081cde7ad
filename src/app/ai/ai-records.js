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

/**
 * The panel's target from a hand-over record (JSON text): {selRange, cursorPos,
 * cursorMode, origSelText, ctxBefore, ctxAfter}, or null when it cannot be read.
 */
export function readHandOver(json) {
  const rec = parseObject(json);
  if (!rec) return null;
  const ctx = { ctxBefore: str(rec.ctxBefore), ctxAfter: str(rec.ctxAfter) };
  if (isNum(rec.start) && isNum(rec.end) && rec.start !== rec.end) {
    const start = Math.min(rec.start, rec.end);
    const end = Math.max(rec.start, rec.end);
    return { selRange: { start, end }, cursorPos: 0, cursorMode: false, origSelText: str(rec.selText), ...ctx };
  }
  return { selRange: null, cursorPos: isNum(rec.cursorPos) ? rec.cursorPos : 0, cursorMode: true, origSelText: '', ...ctx };
}

export const applyRecord = (start, end, newText) => ({ kind: 'apply', start, end, newText });
export const insertRecord = (pos, text) => ({ kind: 'insert', pos, text });

/**
 * A result record (JSON text or an object) as {start, end, text} to replace start..end
 * by text (an insert is the empty range at its position), or null for a wrong shape.
 */
export function readResult(record) {
  const rec = typeof record === 'string' ? parseObject(record) : record;
  if (!rec || typeof rec !== 'object') return null;
  if (rec.kind === 'apply' && isNum(rec.start) && isNum(rec.end) && typeof rec.newText === 'string') {
    return { start: Math.min(rec.start, rec.end), end: Math.max(rec.start, rec.end), text: rec.newText };
  }
  if (rec.kind === 'insert' && isNum(rec.pos) && typeof rec.text === 'string') {
    return { start: rec.pos, end: rec.pos, text: rec.text };
  }
  return null;
}
