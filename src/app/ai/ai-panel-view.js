// The AI panel: an edit zone showing the target's new version as a word-level difference,
// and a chat in which each instruction is one turn streamed from the host's AI client. The
// same element serves as the floating panel of a standalone page and as the whole content
// of an AI panel window; `host` supplies what differs (context, applying, closing).
import { guard, settle } from '../shell/guard.js';
import { activeName, ACTIVE_KEY, PRESETS_KEY } from './ai-active-name.js';
import { renderDiff } from './ai-diff.js';
import { REJECT, pendingReview, reviewedText } from './ai-hunks.js';
import { drawHunkReview, drawReviewInfo } from './ai-hunks-view.js';
import {
  clearAfterApply, createPanelModel, editRedo, editUndo, endTurn, hasEdit, resetForTarget, startTurn, takeToken, useAsEdit,
} from './ai-panel-model.js';
import { applyRecord, insertRecord } from './ai-records.js';
import { balanceMathDelims } from './ai-reply.js';

const MATH_OPTIONS = Object.freeze({
  delimiters: [
    { left: '$$', right: '$$', display: true },
    { left: '$', right: '$', display: false },
  ],
  throwOnError: false,
  trust: false,
  strict: false,
});
const MARKED_OPTIONS = Object.freeze({ gfm: true, breaks: false });

/**
 * host: {
 *   inWindow: whether this page is an AI panel window,
 *   context(model): {before, after} for a turn in selection mode,
 *   apply(record): delivers a result record; resolves whether it reached the document,
 *   review(review): hands the pending review (or null) to the document window's session,
 *   close(): removes the panel (closes the window, or hides the in-page panel),
 *   layout: {contentChanged(), streamed(), relayoutInput()} (no-ops outside a panel window),
 * }
 */
export function createAiPanel({ win, doc, vendor, libs, diagrams, bridge, storage, t, toast, lang, aiConfig, jobs, host }) {
  const $ = (id) => doc.getElementById(id);
  const el = {
    pop: $('ai-pop'), zone: $('ai-edit-zone'), name: $('ai-active-name'), undo: $('ai-edit-undo'), redo: $('ai-edit-redo'),
    view: $('ai-edit-view'), apply: $('ai-apply'), insert: $('ai-insert'), close: $('ai-pop-close'), body: $('ai-edit-body'),
    hunkInfo: $('ai-hunk-info'),
    dialog: $('ai-pop').querySelector('.ai-dialog'), chat: $('ai-chat'), status: $('ai-status'), input: $('ai-input'), send: $('ai-send'),
  };
  const model = createPanelModel();
  let curBubble = null;
  // Renders of the edit zone's Markdown view: a late one is dropped.
  let renderGen = 0;
  let markdown = null;
  // The pending review last handed to the document window, as JSON ("null": none).
  let sentReview = 'null';

  function setStatus(text) {
    el.status.textContent = text;
    el.status.hidden = text === '';
    host.layout.contentChanged();
  }

  function showSend(on) {
    el.send.hidden = !on;
  }

  function addMsg(kind, text) {
    const msg = doc.createElement('div');
    msg.className = `ai-msg ai-msg-${kind}`;
    msg.textContent = text;
    el.chat.append(msg);
    el.chat.scrollTop = el.chat.scrollHeight;
    return msg;
  }

  function parser() {
    if (!markdown && vendor.Marked) markdown = new vendor.Marked({ ...MARKED_OPTIONS });
    return markdown;
  }

  /**
   * Markdown into target: delimiters balanced for a reply that may be cut off, converted,
   * sanitised into a tree (never edited as a string), diagrams drawn, then mounted and its
   * mathematics typeset, unless isCurrent() says the result is no longer wanted.
   */
  async function renderMdInto(target, text, isCurrent = () => true) {
    const source = balanceMathDelims(text);
    let tree;
    try {
      const md = parser();
      if (!md) throw new Error('the Markdown library is not loaded');
      // A reply's own style sheet would restyle the whole page: it is dropped with the rest.
      tree = vendor.DOMPurify.sanitize(md.parse(source), { RETURN_DOM_FRAGMENT: true, FORBID_TAGS: ['style'] });
    } catch (err) {
      console.warn('AI panel: Markdown conversion failed; showing the text', err);
      tree = doc.createTextNode(text);
    }
    if (tree.nodeType === 11) await settle('ai', 'diagrams', diagrams.renderMermaidIn(tree, isCurrent));
    if (!isCurrent()) return;
    target.replaceChildren(tree);
    target.classList.add('ai-md');
    if (!source.includes('$')) return;
    const katex = await settle('ai', 'formula library', libs.load('katex'));
    if (!katex || !isCurrent()) return;
    try {
      katex.renderMathInElement(target, MATH_OPTIONS);
    } catch (err) {
      console.warn('AI panel: typesetting failed', err);
    }
  }

  function labelViewButton() {
    el.view.textContent = t(model.editViewMode === 'render' ? 'aiViewSrc' : 'aiViewRender');
  }

  const reviewContext = () => host.context(model);

  /**
   * The pending review goes to the document window whenever it changes, so that it is
   * kept with the session; nothing is sent while a turn streams.
   */
  function syncReview() {
    if (model.job !== null) return;
    const review = pendingReview(model, reviewContext());
    const key = JSON.stringify(review);
    if (key === sentReview) return;
    sentReview = key;
    // Sent at once: a panel window that closes next still gets it out.
    guard('ai', 'review', () => host.review(review), { level: 'warn' })();
  }

  /** Whether applying would change nothing or must not happen: every hunk rejected, or a stale review. */
  function applyBlocked() {
    if (model.stale) return true;
    return model.decidedFor === model.editText && model.decisions.length > 0 && model.decisions.every((d) => d === REJECT);
  }

  function onDecided() {
    el.apply.disabled = model.editText === '' || applyBlocked();
    syncReview();
  }

  /** Draws the edit zone from the model. */
  function renderEditZone() {
    const on = hasEdit(model);
    el.zone.classList.toggle('has-edit', on);
    const gen = ++renderGen;
    el.body.classList.remove('ai-md');
    const reviewing = Boolean(model.selRange) && model.origSelText !== '' && model.job === null;
    if (model.editViewMode === 'render') {
      renderMdInto(el.body, model.editText, () => gen === renderGen && model.editViewMode === 'render');
      if (reviewing) drawReviewInfo({ doc, info: el.hunkInfo, model, t });
    } else if (reviewing) {
      // A settled edit is reviewed hunk by hunk; while a reply streams the plain difference follows it.
      drawHunkReview({ doc, body: el.body, info: el.hunkInfo, model, ctx: reviewContext(), t, onDecided });
    } else if (model.selRange && model.origSelText !== '') {
      // Every token is escaped before it is wrapped: the markup holds no text of its own.
      el.body.innerHTML = renderDiff(model.origSelText, model.editText);
    } else {
      el.body.textContent = model.editText;
    }
    if (!reviewing) el.hunkInfo.hidden = true;
    el.apply.hidden = !model.selRange;
    el.apply.disabled = model.editText === '' || applyBlocked();
    el.insert.hidden = Boolean(model.selRange);
    el.insert.disabled = model.editText === '';
    el.undo.disabled = model.editHistory.length === 0;
    el.redo.disabled = model.editFuture.length === 0;
    labelViewButton();
    syncReview();
  }

  async function showActiveName() {
    const cfg = await aiConfig.readAiConfig();
    el.name.textContent = activeName(storage.get(PRESETS_KEY), storage.get(ACTIVE_KEY), cfg);
  }

  function cancelRunning() {
    if (model.job === null) return;
    const jobId = model.job;
    bridge.invoke('ai_cancel', { jobId }).catch((err) => console.warn('ai_cancel failed:', err));
  }

  /** Takes a new target (from readHandOver, or null for none): the conversation starts afresh. */
  function applyTarget(target) {
    cancelRunning();
    resetForTarget(model, target);
    curBubble = null;
    el.input.value = '';
    el.chat.replaceChildren();
    setStatus('');
    showSend(true);
    host.layout.forgetHandHeight();
    renderEditZone();
    host.layout.relayoutInput();
    settle('ai', 'active name', showActiveName());
    el.input.focus();
  }

  function endOfTurn() {
    curBubble = null;
    showSend(true);
    host.layout.contentChanged();
  }

  /** One turn: the instruction goes to the host's AI client; the reply streams back as events. */
  async function send() {
    const instruction = el.input.value.trim();
    if (!instruction) return;
    // A turn sent while another runs replaces it; the earlier request is stopped.
    cancelRunning();
    el.input.value = '';
    host.layout.relayoutInput();
    addMsg('user', instruction);
    const jobId = jobs.next();
    const parts = startTurn(model, instruction, jobId);
    curBubble = null;
    showSend(false);
    setStatus(t('aiThinking'));
    const ctx = model.cursorMode ? { before: '', after: '' } : host.context(model);
    const cfg = await aiConfig.readAiConfig();
    try {
      await bridge.invoke('ai_rewrite', {
        jobId,
        provider: cfg.provider,
        endpoint: cfg.endpoint,
        apiKey: cfg.key,
        model: cfg.model,
        temperature: cfg.temp,
        selected: parts.selected,
        instruction,
        contextBefore: ctx.before,
        contextAfter: ctx.after,
        history: parts.history,
      });
      // The host answers after the job's last event; a job still open here got no end
      // event (a page without the host): it ends as it stands.
      if (model.job === jobId) onDone({ job_id: jobId });
    } catch (err) {
      if (endTurn(model, jobId, 'error') === null) return;
      setStatus(t('aiErrPrefix') + String(err));
      endOfTurn();
    }
  }

  function onToken(payload) {
    if (!payload || typeof payload.delta !== 'string') return;
    const step = takeToken(model, payload.job_id, payload.delta);
    if (!step) return;
    if (step.redraw === 'edit') {
      renderEditZone();
    } else if (step.redraw === 'chat') {
      if (!curBubble) {
        curBubble = addMsg('ai', '');
        setStatus('');
      }
      curBubble.textContent = model.acc;
      el.chat.scrollTop = el.chat.scrollHeight;
      host.layout.streamed();
    }
  }

  function answerButton(text) {
    const btn = doc.createElement('button');
    btn.type = 'button';
    btn.className = 'ai-to-edit';
    btn.textContent = t('aiToEdit');
    btn.addEventListener('click', () => {
      useAsEdit(model, text);
      renderEditZone();
      el.zone.scrollIntoView({ block: 'nearest' });
      toast(t('aiMovedToEdit'));
    });
    return btn;
  }

  function onDone(payload) {
    const ended = endTurn(model, payload && payload.job_id, 'done');
    if (!ended) return;
    if (ended.blank) {
      addMsg('note', t('aiEmptyResult'));
    } else if (ended.route === 'edit') {
      addMsg('note', t('aiEditedNote'));
    } else {
      // A reply too short to be routed (a beginning of "EDIT:") is an answer too.
      const bubble = curBubble || addMsg('ai', ended.acc);
      const body = doc.createElement('div');
      bubble.replaceChildren(body);
      settle('ai', 'answer', renderMdInto(body, ended.acc).then(() => {
        bubble.append(answerButton(ended.acc));
        el.chat.scrollTop = el.chat.scrollHeight;
        host.layout.contentChanged();
      }));
    }
    // The settled edit is now reviewed hunk by hunk.
    if (ended.route === 'edit') renderEditZone();
    setStatus('');
    endOfTurn();
  }

  function onEnded(payload, status) {
    const ended = endTurn(model, payload && payload.job_id, 'cancelled');
    if (ended === null) return;
    if (ended.route === 'edit') renderEditZone();
    setStatus(status);
    endOfTurn();
  }

  async function deliver(record, after) {
    try {
      const reached = await host.apply(record);
      if (reached === false) {
        setStatus(t('aiErrPrefix') + t('aiApplyNoTarget'));
        return;
      }
    } catch (err) {
      setStatus(t('aiErrPrefix') + String(err));
      return;
    }
    toast(t('aiApplied'));
    after();
    renderEditZone();
    setStatus('');
  }

  function applyEdit() {
    if (!model.selRange || model.editText === '' || applyBlocked()) return;
    const { start, end } = model.selRange;
    // The original with the accepted hunks: the whole edit when every hunk is accepted.
    const text = reviewedText(model);
    deliver(applyRecord(start, end, text, model.expect), () => {
      clearAfterApply(model, { dropTarget: true });
      // What comes next is inserted after the applied text, where the document's caret is.
      model.cursorPos = start + text.length;
    });
  }

  function insertEdit() {
    if (model.selRange || model.editText === '') return;
    const pos = model.cursorPos;
    const text = model.editText;
    deliver(insertRecord(pos, text), () => {
      clearAfterApply(model, { dropTarget: false });
      // A further insert follows this one instead of landing before it.
      model.cursorPos = pos + text.length;
    });
  }

  /** Closes the panel; a running request is cancelled first. */
  function closePop() {
    cancelRunning();
    Object.assign(model, { job: null, acc: '', selRange: null, curInstruction: '', routeMode: 'unknown' });
    curBubble = null;
    // Closing discards the review: the document window forgets it before the panel goes.
    syncReview();
    host.close();
  }

  function toggleView() {
    model.editViewMode = model.editViewMode === 'render' ? 'diff' : 'render';
    renderEditZone();
  }

  el.send.addEventListener('click', () => settle('ai', 'send', send()));
  el.input.addEventListener('keydown', (ev) => {
    if (ev.isComposing) return;
    if (ev.key === 'Enter' && !ev.shiftKey) {
      ev.preventDefault();
      settle('ai', 'send', send());
    } else if (ev.key === 'Escape') {
      ev.preventDefault();
      ev.stopPropagation();
      closePop();
    }
  });
  el.input.addEventListener('input', () => host.layout.contentChanged());
  el.undo.addEventListener('click', () => editUndo(model) && renderEditZone());
  el.redo.addEventListener('click', () => editRedo(model) && renderEditZone());
  el.view.addEventListener('click', toggleView);
  el.apply.addEventListener('click', applyEdit);
  el.insert.addEventListener('click', insertEdit);
  el.close.addEventListener('click', closePop);
  // A press in the dialog outside the input and the send button puts the caret back at the
  // end of the input (chat text is not selected there).
  el.dialog.addEventListener('mousedown', (ev) => {
    if (ev.target === el.input || el.send.contains(ev.target)) return;
    ev.preventDefault();
    el.input.focus();
    const end = el.input.value.length;
    el.input.setSelectionRange(end, end);
  });

  bridge.listen('ai-token', onToken);
  bridge.listen('ai-done', onDone);
  bridge.listen('ai-cancelled', (p) => onEnded(p, t('aiCancelled')));
  bridge.listen('ai-error', (p) => onEnded(p, t('aiErrPrefix') + String((p && p.message) ?? '')));
  lang.addDynamicLabels(labelViewButton);
  win.addEventListener('storage', (ev) => {
    if (!el.pop.hidden && (ev.key === null || String(ev.key).startsWith('md-ai-'))) settle('ai', 'active name', showActiveName());
  });

  return {
    model,
    el,
    applyTarget,
    renderEditZone,
    renderMdInto,
    closePop,
    send,
    showActiveName,
    get open() {
      return !el.pop.hidden;
    },
  };
}
