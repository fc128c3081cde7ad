// The edit zone's difference as hunks the user accepts or rejects one by one. Each hunk
// keeps the difference's markup (every changed token alone in <ins> or <del>) inside a
// span of its own, followed by its two buttons and, when it has any, a warning mark; the
// buttons carry no text (their signs come from the style sheet), so the body's text is
// the difference's alone. The line under the body counts the accepted hunks and spells
// out the warnings.
import { ACCEPT, REJECT, hunkWarnings, reviewOf } from './ai-hunks.js';

const WARN_KEYS = Object.freeze({ math: 'aiHunkWarnMath', code: 'aiHunkWarnCode', link: 'aiHunkWarnLink', cite: 'aiHunkWarnCite' });

/** The words of one warning. */
function warningText(t, warning) {
  const words = t(WARN_KEYS[warning.kind]);
  return warning.kind === 'cite' ? words + warning.keys.join(', ') : words;
}

const hunkName = (t, i) => t('aiHunk').replace('{n}', String(i + 1));

/**
 * Draws the panel's review into body and info. `onDecided()` runs after a button changed
 * a decision (the hunk and the info line are updated in place, so the focus stays on the
 * button).
 * Answers the review ({hunks, decisions}).
 */
export function drawHunkReview({ doc, body, info, model, ctx, t, onDecided }) {
  const review = reviewOf(model);
  const { hunks } = review;
  const warnings = hunkWarnings(hunks, {
    orig: model.origSelText, proposal: model.editText, before: ctx.before, after: ctx.after, libraryKeys: model.libraryKeys,
  });
  const orig = model.origSelText;
  const out = doc.createDocumentFragment();
  let at = 0;
  hunks.forEach((hunk, i) => {
    if (hunk.oldStart > at) out.append(orig.slice(at, hunk.oldStart));
    const span = doc.createElement('span');
    span.className = 'ai-hunk';
    span.dataset.hunk = String(i);
    for (const op of hunk.ops) {
      if (op.type === 'same') {
        span.append(op.text);
      } else {
        const mark = doc.createElement(op.type);
        mark.textContent = op.text;
        span.append(mark);
      }
    }
    const controls = doc.createElement('span');
    controls.className = 'ai-hunk-ctl';
    const buttons = {};
    for (const [decision, key] of [[ACCEPT, 'aiHunkAccept'], [REJECT, 'aiHunkReject']]) {
      const btn = doc.createElement('button');
      btn.type = 'button';
      btn.className = `ai-hunk-btn ai-hunk-${decision}`;
      const label = `${hunkName(t, i)}: ${t(key)}`;
      btn.title = label;
      btn.setAttribute('aria-label', label);
      btn.addEventListener('click', () => {
        if (model.decisions[i] === decision) return;
        model.decisions[i] = decision;
        mark();
        drawReviewInfo({ doc, info, model, t, hunks, warnings });
        onDecided();
      });
      buttons[decision] = btn;
      controls.append(btn);
    }
    const mark = () => {
      const rejected = model.decisions[i] === REJECT;
      span.classList.toggle('rejected', rejected);
      buttons[ACCEPT].setAttribute('aria-pressed', String(!rejected));
      buttons[REJECT].setAttribute('aria-pressed', String(rejected));
    };
    mark();
    if (warnings[i].length) {
      const warn = doc.createElement('span');
      warn.className = 'ai-hunk-warn';
      warn.setAttribute('role', 'img');
      const words = warnings[i].map((w) => warningText(t, w)).join('; ');
      warn.title = words;
      warn.setAttribute('aria-label', words);
      controls.append(warn);
    }
    span.append(controls);
    out.append(span);
    at = hunk.oldEnd;
  });
  if (at < orig.length) out.append(orig.slice(at));
  body.replaceChildren(out);
  drawReviewInfo({ doc, info, model, t, hunks, warnings });
  return review;
}

/**
 * The line under the body: a stale review's notice, the count of accepted hunks and each
 * warning in words; hidden when there is nothing to say.
 */
export function drawReviewInfo({ doc, info, model, t, hunks = [], warnings = [] }) {
  const lines = [];
  if (model.stale) lines.push(['ai-hunk-stale', t('aiReviewStale')]);
  const { decisions } = model;
  if (hunks.length > 1 || warnings.some((w) => w.length)) {
    const accepted = decisions.filter((d) => d !== REJECT).length;
    lines.push(['ai-hunk-count', t('aiHunkCount').replace('{n}', String(accepted)).replace('{c}', String(hunks.length))]);
  }
  warnings.forEach((list, i) => {
    for (const w of list) lines.push(['ai-hunk-note', `⚠ ${hunkName(t, i)}: ${warningText(t, w)}`]);
  });
  info.replaceChildren(...lines.map(([cls, text]) => {
    const line = doc.createElement('div');
    line.className = cls;
    line.textContent = text;
    return line;
  }));
  info.hidden = lines.length === 0;
}
