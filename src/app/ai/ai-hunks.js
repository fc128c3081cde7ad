// A rewrite reviewed change by change: the word difference of the original against the
// proposal grouped into hunks, each accepted or rejected on its own; the text the chosen
// hunks make; warnings for hunks that touch what a word difference shows poorly
// (mathematics, code, link targets) or cite keys the library lacks; and the pending
// review as the record the document window keeps in its session. Plain data only.
import { findCiteOccurrences, scanCitations } from '../cite/cite-scan.js';
import { protectedRanges } from '../render/protect.js';
import { aiDiff } from './ai-diff.js';

export const ACCEPT = 'accept';
export const REJECT = 'reject';

/**
 * The hunks of a difference (aiDiff's list): runs of changed tokens, joined across
 * unchanged stretches that are only white space (a phrase rewritten word by word is one
 * change). Each hunk: { oldStart, oldEnd, newStart, newEnd } offsets in the original and
 * the proposal, its oldText and newText, and `ops`, its part of the difference.
 */
export function groupHunks(ops) {
  const hunks = [];
  let oldAt = 0;
  let newAt = 0;
  let open = null;
  // Unchanged white space after a change: it joins the hunk only if another change follows.
  let gap = [];
  const close = () => {
    if (!open) return;
    open.oldText = open.ops.filter((op) => op.type !== 'ins').map((op) => op.text).join('');
    open.newText = open.ops.filter((op) => op.type !== 'del').map((op) => op.text).join('');
    hunks.push(open);
    open = null;
  };
  for (const op of ops) {
    if (op.type === 'same') {
      if (open && /^\s+$/.test(op.text)) {
        gap.push(op);
      } else {
        close();
        gap = [];
      }
      oldAt += op.text.length;
      newAt += op.text.length;
      continue;
    }
    if (!open) {
      open = { oldStart: oldAt, oldEnd: oldAt, newStart: newAt, newEnd: newAt, ops: [] };
    } else if (gap.length) {
      open.ops.push(...gap);
    }
    gap = [];
    open.ops.push(op);
    if (op.type === 'del') oldAt += op.text.length;
    else newAt += op.text.length;
    open.oldEnd = oldAt;
    open.newEnd = newAt;
  }
  close();
  return hunks;
}

/** The hunks of the proposal against the original. */
export function hunksOf(orig, proposal) {
  return groupHunks(aiDiff(orig, proposal));
}

/** A decision list that fits `count` hunks: the stored one when it does, else every hunk accepted. */
export function fitDecisions(decisions, count) {
  if (Array.isArray(decisions) && decisions.length === count && decisions.every((d) => d === ACCEPT || d === REJECT)) {
    return decisions.slice();
  }
  return new Array(count).fill(ACCEPT);
}

/** The original with the accepted hunks put in (a hunk without a decision counts as accepted). */
export function applyHunks(orig, hunks, decisions) {
  let out = '';
  let at = 0;
  hunks.forEach((hunk, i) => {
    out += orig.slice(at, hunk.oldStart);
    out += decisions[i] === REJECT ? orig.slice(hunk.oldStart, hunk.oldEnd) : hunk.newText;
    at = hunk.oldEnd;
  });
  return out + orig.slice(at);
}

// An inline link's target: "](" then an address in angle brackets, or one without blanks
// that may hold one level of balanced parentheses.
const INLINE_TARGET = /\]\((<[^>\n]*>|[^\s()]*(?:\([^\s()]*\)[^\s()]*)*)/g;
// A link reference definition's address.
const REF_TARGET = /^ {0,3}\[[^\]\n]+\]:[ \t]*(\S+)/gm;

/** The [start, end) offsets of every link target in text. */
export function linkTargetRanges(text) {
  const out = [];
  for (const m of text.matchAll(INLINE_TARGET)) out.push([m.index + 2, m.index + 2 + m[1].length]);
  for (const m of text.matchAll(REF_TARGET)) {
    const start = m.index + m[0].length - m[1].length;
    out.push([start, start + m[1].length]);
  }
  return out;
}

const inside = (ranges, at) => ranges.some(([a, b]) => a <= at && at < b);

/**
 * The citations of text outside code and mathematics, as the preview reads them:
 * [{ start, end, keys }].
 */
export function citationRanges(text) {
  const { code, math } = protectedRanges(text);
  const keys = new Set(scanCitations(text).list.flatMap((cite) => cite.keys));
  const byStart = new Map();
  for (const key of keys) {
    for (const { offset } of findCiteOccurrences(text, key)) {
      if (inside(code, offset) || inside(math, offset)) continue;
      // The bracket form ends at its first "]", the LaTeX form at the first "}" of its argument.
      const close = text.indexOf(text[offset] === '[' ? ']' : '}', offset);
      const entry = byStart.get(offset) || { start: offset, end: close < 0 ? text.length : close + 1, keys: [] };
      entry.keys.push(key);
      byStart.set(offset, entry);
    }
  }
  return [...byStart.values()].sort((a, b) => a.start - b.start);
}

/**
 * Whether the stretch [start, end) touches a range: overlaps it, or (an empty stretch,
 * a pure insertion or deletion on this side) lies strictly inside it.
 */
function touches([a, b], start, end) {
  return start === end ? a < start && start < b : start < b && end > a;
}

function sideFacts(text, shift) {
  const { code, math } = protectedRanges(text);
  const move = (list) => list.map(([a, b]) => [a - shift, b - shift]);
  return {
    code: move(code),
    math: move(math),
    links: move(linkTargetRanges(text)),
    cites: citationRanges(text).map((c) => ({ range: [c.start - shift, c.end - shift], keys: c.keys })),
  };
}

/**
 * The warnings of each hunk, in hunk order: a list of { kind: "math" | "code" | "link" }
 * and { kind: "cite", keys } (keys the hunk newly cites that `libraryKeys` lacks).
 * `before` and `after` are the document text around the original, so that a formula, a
 * code span or a link the selection cuts through is still recognised; `libraryKeys` is
 * the list of the library's keys (empty or absent: the document has no library).
 */
export function hunkWarnings(hunks, { orig, proposal, before = '', after = '', libraryKeys = [] }) {
  const shift = before.length;
  const old = sideFacts(before + orig + after, shift);
  const neu = sideFacts(before + proposal + after, shift);
  const known = new Set(libraryKeys || []);
  return hunks.map((h) => {
    const warnings = [];
    for (const kind of ['math', 'code']) {
      if (old[kind].some((r) => touches(r, h.oldStart, h.oldEnd)) || neu[kind].some((r) => touches(r, h.newStart, h.newEnd))) {
        warnings.push({ kind });
      }
    }
    if (old.links.some((r) => touches(r, h.oldStart, h.oldEnd)) || neu.links.some((r) => touches(r, h.newStart, h.newEnd))) {
      warnings.push({ kind: 'link' });
    }
    const had = new Set(old.cites.filter((c) => touches(c.range, h.oldStart, h.oldEnd)).flatMap((c) => c.keys));
    const added = neu.cites.filter((c) => touches(c.range, h.newStart, h.newEnd)).flatMap((c) => c.keys)
      .filter((key, i, all) => !had.has(key) && !known.has(key) && all.indexOf(key) === i);
    if (added.length) warnings.push({ kind: 'cite', keys: added });
    return warnings;
  });
}

const isCount = (v) => Number.isInteger(v) && v >= 0;
const text = (v) => (typeof v === 'string' ? v : null);

/**
 * A pending review as it is stored (the tab's session record) and handed between windows:
 * { start, end, orig, proposal, decisions, ctxBefore, ctxAfter }; null for anything of
 * another shape or one that proposes no change.
 */
export function readReview(value) {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return null;
  const { start, end } = value;
  const orig = text(value.orig);
  const proposal = text(value.proposal);
  if (!isCount(start) || !isCount(end) || end <= start || orig === null || proposal === null) return null;
  if (orig === '' || orig === proposal) return null;
  const count = hunksOf(orig, proposal).length;
  return {
    start,
    end,
    orig,
    proposal,
    decisions: fitDecisions(value.decisions, count),
    ctxBefore: text(value.ctxBefore) ?? '',
    ctxAfter: text(value.ctxAfter) ?? '',
  };
}

/** Whether a review's original no longer stands at its offsets in the document text. */
export function isStale(review, docText) {
  return docText.slice(review.start, review.end) !== review.orig;
}

/**
 * The hunks of a panel's edit against its original and the decision of each. Decisions
 * belong to one edit text: a new version of the edit starts with every hunk accepted.
 */
export function reviewOf(model) {
  if (!model.selRange || model.origSelText === '') return { hunks: [], decisions: [] };
  const hunks = hunksOf(model.origSelText, model.editText);
  const kept = model.decidedFor === model.editText ? model.decisions : null;
  model.decisions = fitDecisions(kept, hunks.length);
  model.decidedFor = model.editText;
  return { hunks, decisions: model.decisions };
}

/** Records the decision on hunk `index` of the panel's current edit. */
export function decide(model, index, decision) {
  const { decisions } = reviewOf(model);
  if (index < 0 || index >= decisions.length || (decision !== ACCEPT && decision !== REJECT)) return false;
  decisions[index] = decision;
  return true;
}

/** The text applying the panel's edit puts in the document: the original with its accepted hunks. */
export function reviewedText(model) {
  const { hunks, decisions } = reviewOf(model);
  return hunks.length ? applyHunks(model.origSelText, hunks, decisions) : model.editText;
}

/**
 * The panel's pending review for the session, or null when it has none: a target range
 * whose edit proposes a change and no turn under way. `ctx` is {before, after}.
 */
export function pendingReview(model, ctx) {
  if (!model.selRange || model.job !== null || model.origSelText === '' || model.editText === model.origSelText) return null;
  const { decisions } = reviewOf(model);
  return {
    start: model.selRange.start,
    end: model.selRange.end,
    orig: model.origSelText,
    proposal: model.editText,
    decisions: decisions.slice(),
    ctxBefore: ctx.before,
    ctxAfter: ctx.after,
  };
}
