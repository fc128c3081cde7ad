// The conversation of one AI panel as plain data: its target, the edit zone with its
// versions, the messages sent with every turn, and the turn under way. The view draws
// what these functions report; nothing here touches the page.
import { editTextOf, routeReply } from './ai-reply.js';

export function createPanelModel() {
  return {
    selRange: null,
    cursorPos: 0,
    cursorMode: false,
    origSelText: '',
    editText: '',
    editHistory: [],
    editFuture: [],
    editViewMode: 'diff',
    messages: [],
    job: null,
    acc: '',
    routeMode: 'unknown',
    curInstruction: '',
    aiCtxBefore: '',
    aiCtxAfter: '',
    // The review of the edit by hunk: each hunk's decision, for the edit text they were made on.
    decisions: [],
    decidedFor: null,
    // The keys of the document's library, for the warnings of hunks that cite.
    libraryKeys: [],
    // A review brought back from the session: whether its original has left the document,
    // and the original the document must still hold where it is applied.
    stale: false,
    expect: null,
  };
}

/**
 * A new target (from readHandOver, or the in-page panel's own): the conversation, the
 * edit zone and its versions start afresh; a target that carries a pending review
 * (`review`: {proposal, decisions, stale}) puts that review back into the edit zone.
 */
export function resetForTarget(model, target) {
  const t = target || { selRange: null, cursorPos: 0, cursorMode: true, origSelText: '', ctxBefore: '', ctxAfter: '' };
  Object.assign(model, {
    selRange: t.selRange ? { ...t.selRange } : null,
    cursorPos: t.selRange ? 0 : t.cursorPos || 0,
    cursorMode: !t.selRange,
    origSelText: t.selRange ? t.origSelText || '' : '',
    aiCtxBefore: t.ctxBefore || '',
    aiCtxAfter: t.ctxAfter || '',
    messages: [],
    acc: '',
    job: null,
    routeMode: 'unknown',
    curInstruction: '',
    editHistory: [],
    editFuture: [],
    editViewMode: 'diff',
    decisions: [],
    decidedFor: null,
    libraryKeys: Array.isArray(t.libraryKeys) ? t.libraryKeys.slice() : [],
    stale: false,
    expect: null,
  });
  model.editText = model.origSelText;
  const review = t.selRange ? t.review : null;
  if (review) {
    // A pending review resumes where it was left: its proposal against the original, its decisions.
    model.editHistory = [model.editText];
    model.editText = review.proposal;
    model.decisions = review.decisions.slice();
    model.decidedFor = review.proposal;
    model.stale = Boolean(review.stale);
    model.expect = model.origSelText;
  }
}

/**
 * Starts a turn under jobId; answers the request's text parts: `selected` (the current
 * edit zone), the instruction and the history of the finished turns (a copy).
 */
export function startTurn(model, instruction, jobId) {
  model.job = jobId;
  model.acc = '';
  model.routeMode = 'unknown';
  model.curInstruction = instruction;
  return { selected: model.editText, instruction, history: model.messages.map((m) => ({ ...m })) };
}

/**
 * A streamed piece of the reply. Answers null when it belongs to another job; otherwise
 * what to redraw: "none" (the route is still open), "edit" (the edit zone changed) or
 * "chat" (the answer grew; `first` on its first piece).
 */
export function takeToken(model, jobId, delta) {
  if (jobId !== model.job || model.job === null) return null;
  model.acc += String(delta ?? '');
  let first = false;
  if (model.routeMode === 'unknown') {
    const route = routeReply(model.acc);
    if (route === 'unknown') return { redraw: 'none' };
    model.routeMode = route;
    first = true;
    if (route === 'edit') {
      model.editHistory.push(model.editText);
      model.editFuture = [];
    }
  }
  if (model.routeMode === 'edit') {
    model.editText = editTextOf(model.acc);
    return { redraw: 'edit', first };
  }
  return { redraw: 'chat', first };
}

/**
 * The end of the current turn: "done" records it in the history; "cancelled" and "error"
 * do not. Answers null for another job, else {route, acc, blank} of the ended turn.
 */
export function endTurn(model, jobId, how) {
  if (jobId !== model.job || model.job === null) return null;
  const ended = { route: model.routeMode, acc: model.acc, blank: model.acc.trim() === '' };
  if (how === 'done' && model.curInstruction) {
    model.messages.push({ role: 'user', content: model.curInstruction }, { role: 'assistant', content: model.acc });
  }
  model.job = null;
  model.curInstruction = '';
  model.routeMode = 'unknown';
  model.acc = '';
  return ended;
}

/** Makes text the new edit-zone version (an answer used as edit content). */
export function useAsEdit(model, text) {
  model.editHistory.push(model.editText);
  model.editFuture = [];
  model.editText = text;
}

export function editUndo(model) {
  if (model.editHistory.length === 0) return false;
  model.editFuture.push(model.editText);
  model.editText = model.editHistory.pop();
  return true;
}

export function editRedo(model) {
  if (model.editFuture.length === 0) return false;
  model.editHistory.push(model.editText);
  model.editText = model.editFuture.pop();
  return true;
}

/** After applying or inserting: the edit zone and its versions are emptied; an applied range is dropped. */
export function clearAfterApply(model, { dropTarget }) {
  model.editHistory = [];
  model.editFuture = [];
  model.editText = '';
  model.decisions = [];
  model.decidedFor = null;
  if (dropTarget) {
    model.selRange = null;
    model.origSelText = '';
    model.stale = false;
    model.expect = null;
  }
}

/** Whether the zone shows its body and action buttons. */
export const hasEdit = (model) => Boolean(model.selRange) || model.editText !== '' || model.cursorMode;
