// Reviewing an AI rewrite hunk by hunk in the page: the panel window shows each change
// with its own accept and reject buttons (reached from the keyboard) and its warnings,
// applies only the accepted changes and hands its pending review to the document window;
// the document window keeps that review in the session, brings it back into a panel after
// a restart, and refuses to apply a resumed review over text that has changed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { calls, emit, launchBrowser, openPage } from '../../helpers/page.mjs';

const CONFIG = {
  'md-ai-provider': 'openai', 'md-ai-endpoint': 'http://127.0.0.1:9/v1', 'md-ai-model': 'm-1', 'md-ai-temp': '0.4',
};
const ORIG = 'Alpha one, beta $x$ two, gamma three.';
const PROPOSAL = 'Alpha 1, beta $y$ two, gamma three [@nokey; @known].';
const HAND_OVER = { start: 7, end: 7 + ORIG.length, selText: ORIG, ctxBefore: 'Intro. ', ctxAfter: ' Outro.', libraryKeys: ['known'] };

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

/** The payloads the page sent with apply_ai_edit, parsed. */
const sent = async (page) => (await calls(page)).filter(([c]) => c === 'apply_ai_edit').map(([, a]) => JSON.parse(a.payload));
const lastReview = async (page) => (await sent(page)).filter((r) => r.kind === 'review').at(-1);

function openPanel(handOver) {
  return openPage(browser, {
    storage: CONFIG,
    bridge: {
      label: 'ai-panel-4',
      answers: {
        take_ai_panel_content: JSON.stringify(handOver), ai_rewrite: { hold: null }, apply_ai_edit: true, 'shell:secret-get': 'sk-test',
      },
    },
  });
}

const hunkState = (page) => page.evaluate(() => ({
  hunks: [...document.querySelectorAll('#ai-edit-body .ai-hunk')].map((h) => ({
    del: [...h.querySelectorAll('del')].map((e) => e.textContent).join(''),
    ins: [...h.querySelectorAll('ins')].map((e) => e.textContent).join(''),
    rejected: h.classList.contains('rejected'),
    warn: h.querySelector('.ai-hunk-warn')?.getAttribute('aria-label') ?? null,
  })),
  info: [...document.querySelectorAll('#ai-hunk-info > div')].map((d) => d.textContent),
  applyDisabled: document.getElementById('ai-apply').disabled,
}));

test('panel window: three hunks with their warnings, decided from the keyboard; apply sends only the accepted ones', async () => {
  const { context, page, errors } = await openPanel(HAND_OVER);
  try {
    await page.fill('#ai-input', 'tidy');
    await page.press('#ai-input', 'Enter');
    await page.waitForFunction(() => window.__calls.some(([c]) => c === 'ai_rewrite'));
    const jobId = (await calls(page)).find(([c]) => c === 'ai_rewrite')[1].jobId;
    // While the reply streams the zone shows the plain difference; no review leaves the panel.
    await emit(page, 'ai-token', { job_id: jobId, delta: `EDIT:\n${PROPOSAL.slice(0, 20)}` });
    assert.equal(await page.evaluate(() => document.querySelectorAll('.ai-hunk').length), 0);
    await emit(page, 'ai-token', { job_id: jobId, delta: PROPOSAL.slice(20) });
    assert.deepEqual(await sent(page), []);
    await emit(page, 'ai-done', { job_id: jobId });
    await page.evaluate(() => window.__release('ai_rewrite'));

    const settled = await hunkState(page);
    assert.deepEqual(settled.hunks, [
      { del: 'one', ins: '1', rejected: false, warn: null },
      { del: 'x', ins: 'y', rejected: false, warn: '改动了公式' },
      { del: '', ins: ' [@nokey; @known]', rejected: false, warn: '引用了文献库中没有的条目：nokey' },
    ]);
    assert.deepEqual(settled.info, ['已采纳 3/3 处修改', '⚠ 修改 2: 改动了公式', '⚠ 修改 3: 引用了文献库中没有的条目：nokey']);
    // The buttons add no text: the body reads as the difference.
    assert.equal(await page.evaluate(() => document.getElementById('ai-edit-body').textContent),
      'Alpha one1, beta $xy$ two, gamma three [@nokey; @known].');
    assert.deepEqual(await lastReview(page), {
      kind: 'review',
      label: 'ai-panel-4',
      review: {
        start: 7, end: 7 + ORIG.length, orig: ORIG, proposal: PROPOSAL, decisions: ['accept', 'accept', 'accept'],
        ctxBefore: 'Intro. ', ctxAfter: ' Outro.',
      },
    });

    // From the first hunk's accept button, three tabs reach the second hunk's reject button.
    await page.focus('.ai-hunk[data-hunk="0"] .ai-hunk-accept');
    for (let i = 0; i < 3; i++) await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.matches('.ai-hunk[data-hunk="1"] .ai-hunk-reject')), true);
    await page.keyboard.press('Enter');
    const decided = await hunkState(page);
    assert.deepEqual(decided.hunks.map((h) => h.rejected), [false, true, false]);
    assert.equal(decided.info[0], '已采纳 2/3 处修改');
    assert.equal(await page.evaluate(() => document.activeElement.matches('.ai-hunk[data-hunk="1"] .ai-hunk-reject[aria-pressed="true"]')), true,
      'the focus stays on the pressed button');
    assert.deepEqual((await lastReview(page)).review.decisions, ['accept', 'reject', 'accept']);

    // Everything rejected leaves nothing to apply.
    await page.click('.ai-hunk[data-hunk="0"] .ai-hunk-reject');
    await page.click('.ai-hunk[data-hunk="2"] .ai-hunk-reject');
    assert.equal((await hunkState(page)).applyDisabled, true);
    await page.click('.ai-hunk[data-hunk="0"] .ai-hunk-accept');
    await page.click('.ai-hunk[data-hunk="2"] .ai-hunk-accept');

    await page.click('#ai-apply');
    await page.waitForFunction(() => window.__calls.some(([c, a]) => c === 'apply_ai_edit' && JSON.parse(a.payload).kind === 'apply'));
    const results = await sent(page);
    assert.deepEqual(results.find((r) => r.kind === 'apply'), {
      kind: 'apply', start: 7, end: 7 + ORIG.length, newText: 'Alpha 1, beta $x$ two, gamma three [@nokey; @known].',
    });
    // Applied: the document window forgets the review.
    await page.waitForFunction(() => JSON.parse(window.__calls.filter(([c]) => c === 'apply_ai_edit').at(-1)[1].payload).review === null);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('panel window: a resumed review comes back with its decisions; a stale one is shown and cannot be applied', async () => {
  const review = { proposal: PROPOSAL, decisions: ['reject', 'accept', 'reject'] };
  for (const stale of [true, false]) {
    const { context, page, errors } = await openPanel({ ...HAND_OVER, review: { ...review, stale } });
    try {
      const state = await hunkState(page);
      assert.deepEqual(state.hunks.map((h) => h.rejected), [true, false, true]);
      assert.equal(state.info[0] === '文档中的原文已改变，此建议不能再应用', stale);
      assert.equal(state.applyDisabled, stale);
      if (stale) {
        // Undo in the edit zone goes back to the original itself.
        await page.click('#ai-edit-undo');
        assert.equal(await page.evaluate(() => document.querySelectorAll('.ai-hunk').length), 0);
      } else {
        await page.click('#ai-apply');
        await page.waitForFunction(() => window.__calls.some(([c, a]) => c === 'apply_ai_edit' && JSON.parse(a.payload).kind === 'apply'));
        // A resumed review names the text it was made for, which the document must still hold.
        assert.deepEqual((await sent(page)).find((r) => r.kind === 'apply'), {
          kind: 'apply', start: 7, end: 7 + ORIG.length, newText: 'Alpha one, beta $y$ two, gamma three.', expect: ORIG,
        });
      }
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  }
});

test('document window: the pending review is kept in the session, reopens in a panel after a restart, and is never applied over changed text', async () => {
  const { context, page, errors } = await openPage(browser, {
    storage: CONFIG,
    bridge: { label: 'main', answers: { open_ai_panel: 'ai-panel-2', 'shell:secret-get': 'sk-test' } },
  });
  try {
    const doc = `Intro. ${ORIG} Outro.`;
    const end = 7 + ORIG.length;
    await page.evaluate((d) => {
      window.tova.editor.value = d;
      window.tova.editor.setSelectionRange(7, 7 + 'Alpha one, beta $x$ two, gamma three.'.length);
    }, doc);
    await page.focus('#editor .cm-content');
    await page.keyboard.press('Control+j');
    await page.waitForFunction(() => window.__calls.some(([c]) => c === 'open_ai_panel'));
    const review = {
      start: 7, end, orig: ORIG, proposal: PROPOSAL, decisions: ['accept', 'reject', 'accept'], ctxBefore: 'Intro. ', ctxAfter: ' Outro.',
    };
    // A review from another panel than the one this tab opened is not this tab's.
    await emit(page, 'apply-ai-edit', JSON.stringify({ kind: 'review', label: 'ai-panel-9', review }));
    await emit(page, 'apply-ai-edit', JSON.stringify({ kind: 'review', label: 'ai-panel-2', review }));
    const stored = () => page.evaluate(() => {
      const session = JSON.parse(localStorage.getItem('md-session') || '{"tabs":[]}');
      return session.tabs.map((tab) => tab.aiReview);
    });
    await page.waitForFunction(() => (localStorage.getItem('md-session') || '').includes('"aiReview":{'));
    assert.deepEqual(await stored(), [review]);

    // A restart: the review opens in a panel again, against the original it was made for.
    await page.reload();
    await page.waitForFunction(() => window.tova?.state.booted && window.__calls.some(([c]) => c === 'open_ai_panel'));
    const resumed = JSON.parse((await calls(page)).find(([c]) => c === 'open_ai_panel')[1].payload);
    assert.deepEqual(resumed, {
      start: 7, end, selText: ORIG, ctxBefore: 'Intro. ', ctxAfter: ' Outro.',
      review: { proposal: PROPOSAL, decisions: ['accept', 'reject', 'accept'], stale: false },
    });
    assert.equal(await page.evaluate(() => document.querySelector('#editor .ai-sel')?.textContent), ORIG);

    // The text changed under a resumed review: its apply record is refused.
    await page.evaluate(() => {
      const ed = window.tova.editor;
      ed.value = `Hi! ${ed.value}`;
      ed.resetHistory();
    });
    const applied = 'Alpha 1, beta $x$ two, gamma three [@nokey; @known].';
    await emit(page, 'apply-ai-edit', JSON.stringify({ kind: 'apply', start: 7, end, newText: applied, expect: ORIG }));
    assert.equal(await page.evaluate(() => window.tova.editor.value), `Hi! ${doc}`);
    assert.equal(await page.evaluate(() => document.getElementById('toast').textContent), '⚠ 文档中的原文已改变，此建议不能再应用');
    // Over the text it was made for it applies as one undo step.
    await page.evaluate(() => {
      const ed = window.tova.editor;
      ed.value = ed.value.slice(4);
      ed.resetHistory();
    });
    await emit(page, 'apply-ai-edit', JSON.stringify({ kind: 'apply', start: 7, end, newText: applied, expect: ORIG }));
    assert.equal(await page.evaluate(() => window.tova.editor.value), `Intro. ${applied} Outro.`);
    await page.evaluate(() => window.tova.editor.undo());
    assert.equal(await page.evaluate(() => window.tova.editor.value), doc);

    // The review still pending, the text changed and written: the next start shows it as stale.
    await page.evaluate(() => {
      window.tova.editor.value = `Hi! ${window.tova.editor.value}`;
    });
    // Read as it comes: the record may be between writes when the predicate runs.
    await page.waitForFunction(() => (JSON.parse(localStorage.getItem('md-session') || 'null')?.tabs?.[0]?.content || '').startsWith('Hi! '));
    await page.reload();
    await page.waitForFunction(() => window.tova?.state.booted && window.__calls.some(([c]) => c === 'open_ai_panel'));
    const again = JSON.parse((await calls(page)).find(([c]) => c === 'open_ai_panel')[1].payload);
    assert.equal(again.review.stale, true);
    assert.equal(await page.evaluate(() => document.querySelectorAll('#editor .ai-sel').length), 0, 'no mark over unrelated text');

    // Closing the panel discards the review.
    await emit(page, 'apply-ai-edit', JSON.stringify({ kind: 'review', label: 'ai-panel-2', review: null }));
    await page.waitForFunction(() => !(localStorage.getItem('md-session') || '').includes('"aiReview":{'));
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('document window: a panel that another document window took over leaves this window\'s mark and pending review behind', async () => {
  const { context, page, errors } = await openPage(browser, {
    storage: CONFIG,
    bridge: { label: 'main', answers: { open_ai_panel: 'ai-panel-2', 'shell:secret-get': 'sk-test' } },
  });
  try {
    await page.evaluate((d) => {
      window.tova.editor.value = d;
      window.tova.editor.setSelectionRange(7, 7 + 'Alpha one, beta $x$ two, gamma three.'.length);
    }, `Intro. ${ORIG} Outro.`);
    await page.focus('#editor .cm-content');
    await page.keyboard.press('Control+j');
    await page.waitForFunction(() => window.__calls.some(([c]) => c === 'open_ai_panel'));
    const review = {
      start: 7, end: 7 + ORIG.length, orig: ORIG, proposal: PROPOSAL, decisions: ['accept', 'reject', 'accept'], ctxBefore: 'Intro. ', ctxAfter: ' Outro.',
    };
    await emit(page, 'apply-ai-edit', JSON.stringify({ kind: 'review', label: 'ai-panel-2', review }));
    await page.waitForFunction(() => (localStorage.getItem('md-session') || '').includes('"aiReview":{'));
    const state = () => page.evaluate(() => ({
      marks: document.querySelectorAll('#editor .ai-sel').length,
      review: Boolean(window.tova.state.tabs[0].aiReview),
    }));

    // What the document windows tell each other when one of them opens a panel; a second
    // listener shows when the messages have arrived.
    await page.evaluate(() => {
      window.__told = 0;
      new BroadcastChannel('tova-ai-panel-owner').onmessage = () => window.__told++;
      window.__tell = new BroadcastChannel('tova-ai-panel-owner');
    });
    const tell = (panel, owner) => page.evaluate(([p, o]) => window.__tell.postMessage({ panel: p, owner: o }), [panel, owner]);
    await tell('ai-panel-7', 'file-3');
    await tell('ai-panel-2', 'main');
    await page.waitForFunction(() => window.__told === 2);
    assert.deepEqual(await state(), { marks: 1, review: true }, 'another panel, or this window itself, changes nothing');
    await tell('ai-panel-2', 'file-3');
    await page.waitForFunction(() => !(localStorage.getItem('md-session') || '').includes('"aiReview":{'));
    assert.deepEqual(await state(), { marks: 0, review: false });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('standalone page: a review kept in the session reopens in the floating panel and applies its accepted hunks as one undo step', async () => {
  const doc = `Intro. ${ORIG} Outro.`;
  const end = 7 + ORIG.length;
  const session = JSON.stringify({
    ts: 1,
    activeId: 1,
    tabs: [{
      id: 1, name: 'a.md', content: doc, dirty: true,
      aiReview: { start: 7, end, orig: ORIG, proposal: PROPOSAL, decisions: ['accept', 'reject', 'accept'], ctxBefore: 'Intro. ', ctxAfter: ' Outro.' },
    }],
  });
  const { context, page, errors } = await openPage(browser, { storage: { ...CONFIG, 'md-session': session } });
  try {
    await page.waitForFunction(() => !document.getElementById('ai-pop').hidden && document.querySelectorAll('.ai-hunk').length === 3);
    assert.deepEqual((await hunkState(page)).hunks.map((h) => h.rejected), [false, true, false]);
    assert.equal(await page.evaluate(() => document.querySelector('#editor .ai-sel')?.textContent), ORIG);
    await page.click('#ai-apply');
    assert.equal(await page.evaluate(() => window.tova.editor.value), 'Intro. Alpha 1, beta $x$ two, gamma three [@nokey; @known]. Outro.');
    assert.equal(await page.evaluate(() => document.getElementById('ai-pop').hidden), true);
    await page.waitForFunction(() => !localStorage.getItem('md-session').includes('"aiReview":{'));
    await page.evaluate(() => window.tova.editor.undo());
    assert.equal(await page.evaluate(() => window.tova.editor.value), doc);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
