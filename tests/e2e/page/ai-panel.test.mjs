// The AI panel in the page: a panel window driven by a stand-in host (turns, streaming,
// the edit zone, applying), the document window's side (opening, marking, applying results
// as one undo step) and the floating panel of the standalone page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { calls, emit, launchBrowser, openPage } from '../../helpers/page.mjs';

const CONFIG = {
  'md-ai-provider': 'openai', 'md-ai-endpoint': 'http://127.0.0.1:9/v1', 'md-ai-model': 'm-1', 'md-ai-temp': '0.4',
};
const HAND_OVER = JSON.stringify({ start: 6, end: 17, selText: 'Hello world', ctxBefore: 'Intro ', ctxAfter: ' outro' });

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const callsOf = async (page, cmd) => (await calls(page)).filter(([c]) => c === cmd).map(([, a]) => a);
const text = (page, id) => page.evaluate((i) => document.getElementById(i).textContent, id);
const shown = (page, id) => page.evaluate((i) => {
  const el = document.getElementById(i);
  return !!el && getComputedStyle(el).display !== 'none' && !el.closest('[hidden]');
}, id);

async function sendInstruction(page, instruction) {
  await page.fill('#ai-input', instruction);
  await page.press('#ai-input', 'Enter');
}

/** The n-th ai_rewrite call, once it has been made. */
async function rewriteCall(page, n) {
  await page.waitForFunction((k) => window.__calls.filter(([c]) => c === 'ai_rewrite').length >= k, n);
  return (await callsOf(page, 'ai_rewrite'))[n - 1];
}

/** Streams pieces under the job, ends it with `end` and lets the held command answer. */
async function reply(page, jobId, pieces, end = ['ai-done', {}]) {
  for (const delta of pieces) await emit(page, 'ai-token', { job_id: jobId, delta });
  await emit(page, end[0], { job_id: jobId, message: null, ...end[1] });
  await page.evaluate(() => window.__release('ai_rewrite'));
}

async function openPanelWindow(answers = {}) {
  const opened = await openPage(browser, {
    storage: CONFIG,
    bridge: {
      label: 'ai-panel-4',
      answers: { take_ai_panel_content: HAND_OVER, ai_rewrite: { hold: null }, apply_ai_edit: true, ...answers },
    },
  });
  await opened.page.evaluate(() => window.tova.secrets.set('md-ai-key', 'sk-test'));
  return opened;
}

test('panel window: a turn streams an edit into the zone as a difference, a second turn builds on it, apply sends the range', async () => {
  const { context, page, errors } = await openPanelWindow();
  try {
    const frame = await page.evaluate(() => ({
      root: document.documentElement.classList.contains('ai-panel-win'),
      topLevel: document.getElementById('ai-pop').parentElement === document.body,
      toolbar: getComputedStyle(document.querySelector('.toolbar')).display,
      focused: document.activeElement.id,
      order: window.__calls.map(([c]) => c).filter((c) => c.startsWith('take_ai') || c === 'ai_panel_loaded'),
    }));
    assert.deepEqual(frame, { root: true, topLevel: true, toolbar: 'none', focused: 'ai-input', order: ['take_ai_panel_content', 'ai_panel_loaded'] });
    assert.equal(await text(page, 'ai-edit-body'), 'Hello world');
    assert.equal(await text(page, 'ai-active-name'), 'm-1');
    assert.equal(await shown(page, 'ai-apply'), true);
    assert.equal(await shown(page, 'ai-insert'), false);

    await sendInstruction(page, '  make it friendlier ');
    const first = await rewriteCall(page, 1);
    assert.match(first.jobId, /^ai-/);
    assert.deepEqual({ ...first, jobId: null }, {
      jobId: null, provider: 'openai', endpoint: 'http://127.0.0.1:9/v1', apiKey: 'sk-test', model: 'm-1', temperature: 0.4,
      selected: 'Hello world', instruction: 'make it friendlier', contextBefore: 'Intro ', contextAfter: ' outro', history: [],
    });
    assert.equal(await page.inputValue('#ai-input'), '');
    assert.equal(await shown(page, 'ai-send'), false);
    assert.equal(await text(page, 'ai-status'), '生成中…');

    // Nothing shows until the fifth character decides the route.
    for (const delta of ['E', 'D', 'I', 'T']) await emit(page, 'ai-token', { job_id: first.jobId, delta });
    assert.equal(await text(page, 'ai-edit-body'), 'Hello world');
    assert.equal(await page.evaluate(() => document.querySelectorAll('.ai-msg-ai').length), 0);
    await reply(page, first.jobId, [':', '\nHello ', 'there']);
    assert.deepEqual(await page.evaluate(() => ({
      del: [...document.querySelectorAll('#ai-edit-body del')].map((e) => e.textContent),
      ins: [...document.querySelectorAll('#ai-edit-body ins')].map((e) => e.textContent),
      notes: [...document.querySelectorAll('.ai-msg-note')].map((e) => e.textContent),
      users: [...document.querySelectorAll('.ai-msg-user')].map((e) => e.textContent),
    })), { del: ['world'], ins: ['there'], notes: ['✓ 已更新（见编辑区）'], users: ['make it friendlier'] });
    assert.equal(await shown(page, 'ai-send'), true);
    assert.equal(await text(page, 'ai-status'), '');

    // Late pieces of the finished job change nothing.
    await emit(page, 'ai-token', { job_id: first.jobId, delta: 'late' });
    assert.equal(await page.evaluate(() => document.getElementById('ai-edit-body').textContent), 'Hello worldthere');

    await sendInstruction(page, 'shorter');
    const second = await rewriteCall(page, 2);
    assert.notEqual(second.jobId, first.jobId);
    assert.equal(second.selected, 'Hello there');
    assert.deepEqual(second.history, [
      { role: 'user', content: 'make it friendlier' }, { role: 'assistant', content: 'EDIT:\nHello there' },
    ]);
    await reply(page, second.jobId, ['EDIT:Hi']);

    // Versions: back to the first edit, then the selection itself, and forward again.
    await page.click('#ai-edit-undo');
    assert.equal(await page.evaluate(() => document.getElementById('ai-edit-body').textContent), 'Hello worldthere');
    await page.click('#ai-edit-undo');
    assert.equal(await text(page, 'ai-edit-body'), 'Hello world');
    assert.equal(await page.evaluate(() => document.getElementById('ai-edit-undo').disabled), true);
    await page.click('#ai-edit-redo');
    await page.click('#ai-edit-redo');
    assert.equal(await page.evaluate(() => document.getElementById('ai-edit-redo').disabled), true);

    await page.click('#ai-apply');
    // The same command also carries the panel's pending review to the document window.
    await page.waitForFunction(() => window.__calls.some(([c, a]) => c === 'apply_ai_edit' && JSON.parse(a.payload).kind === 'apply'));
    const [applied] = (await callsOf(page, 'apply_ai_edit')).filter((a) => JSON.parse(a.payload).kind !== 'review');
    assert.deepEqual(JSON.parse(applied.payload), { kind: 'apply', start: 6, end: 17, newText: 'Hi' });
    await page.waitForFunction(() => document.getElementById('ai-edit-body').textContent === '');
    assert.equal(await shown(page, 'ai-apply'), false, 'the range is used up');
    assert.deepEqual(await page.evaluate(() => window.__windowOps.filter((op) => op === 'close')), [], 'the window stays');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('panel window: answers go to the chat rendered as Markdown, can become the edit; errors, cancels and closing', async () => {
  const { context, page, errors } = await openPanelWindow();
  try {
    await sendInstruction(page, 'what is this?');
    const first = await rewriteCall(page, 1);
    await reply(page, first.jobId, ['EDITOR', 's say **bold** ', 'and $x^2$ <img src=x onerror="window.__pwned=1">\n\n<style>.ai-pop { display: none }</style>']);
    await page.waitForFunction(() => document.querySelector('.ai-msg-ai .ai-to-edit'));
    const answer = await page.evaluate(() => ({
      strong: document.querySelector('.ai-msg-ai strong')?.textContent,
      math: !!document.querySelector('.ai-msg-ai .katex'),
      handler: !!document.querySelector('.ai-msg-ai [onerror]'),
      pwned: window.__pwned === 1,
      style: !!document.querySelector('#ai-chat style'),
      panel: getComputedStyle(document.getElementById('ai-pop')).display,
    }));
    assert.deepEqual(answer, { strong: 'bold', math: true, handler: false, pwned: false, style: false, panel: 'flex' });

    await page.click('.ai-to-edit');
    // Shown against the selection: without the deleted tokens the body reads the answer.
    assert.equal(await page.evaluate(() => {
      const body = document.getElementById('ai-edit-body').cloneNode(true);
      const deleted = body.querySelectorAll('del');
      deleted.forEach((d) => d.remove());
      return deleted.length > 0 && body.textContent;
    }), 'EDITORs say **bold** and $x^2$ <img src=x onerror="window.__pwned=1">\n\n<style>.ai-pop { display: none }</style>');

    // An error ends the turn without history and keeps what the stream put in the zone.
    await sendInstruction(page, 'rewrite');
    const second = await rewriteCall(page, 2);
    await reply(page, second.jobId, ['EDIT:partial'], ['ai-error', { message: 'AI 服务返回 500' }]);
    assert.equal(await text(page, 'ai-status'), '⚠ AI 服务返回 500');
    assert.equal(await text(page, 'ai-edit-body').then((s) => s.includes('partial')), true);
    await sendInstruction(page, 'again');
    const third = await rewriteCall(page, 3);
    assert.equal(third.history.length, 2, 'only the finished first turn');

    // A rejected call shows its error and gives the send button back.
    await page.evaluate(() => {
      window.__answers.ai_rewrite = { error: '未配置 API Key。请在设置中填写。' };
    });
    await emit(page, 'ai-cancelled', { job_id: third.jobId, message: null });
    assert.equal(await text(page, 'ai-status'), '已取消');
    await sendInstruction(page, 'fails');
    await page.waitForFunction(() => document.getElementById('ai-status').textContent.startsWith('⚠'));
    assert.equal(await text(page, 'ai-status'), '⚠ 未配置 API Key。请在设置中填写。');
    assert.equal(await shown(page, 'ai-send'), true);

    // Render view of an unbalanced formula: it renders, the stored text keeps its one "$".
    await page.evaluate(() => {
      window.__answers.ai_rewrite = { hold: null };
    });
    await sendInstruction(page, 'price');
    const fourth = await rewriteCall(page, 5);
    await reply(page, fourth.jobId, ['EDIT:costs $5 and $x']);
    await page.click('#ai-edit-view');
    assert.equal(await text(page, 'ai-edit-view'), '源码');
    await page.waitForFunction(() => document.querySelector('#ai-edit-body.ai-md .katex'));
    await page.click('#ai-edit-view');
    assert.equal(await page.evaluate(() => {
      const body = document.getElementById('ai-edit-body').cloneNode(true);
      body.querySelectorAll('del').forEach((d) => d.remove());
      return body.textContent;
    }), 'costs $5 and $x');

    // Closing while a request runs cancels it and closes the window.
    await sendInstruction(page, 'long one');
    const fifth = await rewriteCall(page, 6);
    await page.press('#ai-input', 'Escape');
    assert.deepEqual(await callsOf(page, 'ai_cancel'), [{ jobId: fifth.jobId }]);
    assert.deepEqual(await page.evaluate(() => window.__windowOps.filter((op) => op === 'close')), ['close']);
    // The sanitiser's own parse of the answer reports the handler it then removes; nothing else may fail.
    assert.deepEqual(errors.filter((e) => !/inline event handler/.test(e)), []);
  } finally {
    await context.close();
  }
});

test('panel window: a cursor target inserts at its place; a new hand-over resets; the main-window menu', async () => {
  const { context, page } = await openPanelWindow({
    take_ai_panel_content: JSON.stringify({ cursorPos: 12, ctxBefore: '', ctxAfter: '' }),
    is_ai_panel_main: true,
  });
  try {
    assert.equal(await shown(page, 'ai-apply'), false);
    assert.equal(await page.evaluate(() => document.getElementById('ai-insert').disabled), true);
    await sendInstruction(page, 'write a line');
    const first = await rewriteCall(page, 1);
    assert.deepEqual([first.selected, first.contextBefore, first.contextAfter], ['', '', '']);
    await reply(page, first.jobId, ['EDIT:\nA new line.']);
    assert.equal(await page.evaluate(() => document.getElementById('ai-insert').disabled), false);
    await page.click('#ai-insert');
    await page.waitForFunction(() => window.__calls.some(([c]) => c === 'apply_ai_edit'));
    assert.deepEqual(JSON.parse((await callsOf(page, 'apply_ai_edit'))[0].payload), { kind: 'insert', pos: 12, text: 'A new line.' });

    await emit(page, 'ai-panel-payload', HAND_OVER);
    assert.equal(await page.evaluate(() => document.getElementById('ai-chat').children.length), 0);
    assert.equal(await text(page, 'ai-edit-body'), 'Hello world');
    await sendInstruction(page, 'x');
    assert.deepEqual((await rewriteCall(page, 2)).history, [], 'the conversation starts afresh');

    // A press in the dialog outside the input gives the input the focus, caret at the end.
    await page.fill('#ai-input', 'draft');
    await page.evaluate(() => document.getElementById('ai-input').blur());
    const row = await page.evaluate(() => {
      const r = document.querySelector('.ai-input-row').getBoundingClientRect();
      return { x: r.left + 3, y: r.top + 3 };
    });
    await page.mouse.click(row.x, row.y);
    assert.deepEqual(await page.evaluate(() => {
      const input = document.activeElement;
      return [input.id, input.selectionStart, input.selectionEnd];
    }), ['ai-input', 5, 5]);

    await page.click('#ai-edit-body', { button: 'right' });
    await page.waitForFunction(() => document.querySelector('.ai-main-menu button')?.textContent === '✓ 主AI窗口（点击取消）');
    await page.click('.ai-main-menu button');
    assert.deepEqual(await callsOf(page, 'set_ai_panel_main'), [{ label: 'ai-panel-4', isMain: false }]);
    assert.equal(await page.evaluate(() => document.querySelector('.ai-main-menu')), null);
  } finally {
    await context.close();
  }
});

test('document window: opening asks the host with the hand-over record; results apply as one undo step', async () => {
  const { context, page, errors } = await openPage(browser, { storage: CONFIG, bridge: { label: 'main', answers: { open_ai_panel: 'ai-panel-2' } } });
  try {
    const doc = `${'x'.repeat(650)} Hello world ${'y'.repeat(650)}`;
    await page.evaluate((d) => {
      window.tova.editor.value = d;
      window.tova.editor.resetHistory();
    }, doc);
    // Without a key the settings are asked for and nothing opens.
    await page.evaluate(() => window.tova.editor.setSelectionRange(651, 662));
    await page.click('.toolbar [data-act="ai-rewrite"]');
    await page.waitForFunction(() => document.getElementById('toast').textContent === '未配置 AI，正在打开设置…');
    assert.deepEqual(await callsOf(page, 'open_ai_panel'), []);
    // The settings dialog is what opened; the user closes it.
    await page.waitForFunction(() => !document.getElementById('ai-settings-mask').hidden
      && getComputedStyle(document.getElementById('ai-settings-mask')).display !== 'none');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.getElementById('ai-settings-mask').hidden
      || getComputedStyle(document.getElementById('ai-settings-mask')).display === 'none');

    await page.evaluate(() => window.tova.secrets.set('md-ai-key', 'sk-test'));
    await page.evaluate(() => window.tova.setViewMode('preview'));
    await page.click('.toolbar [data-act="ai-rewrite"]');
    await page.waitForFunction(() => document.getElementById('toast').textContent.startsWith('请切换到含编辑区的视图'));
    await page.evaluate(() => window.tova.setViewMode('split'));

    await page.evaluate(() => window.tova.editor.setSelectionRange(651, 662));
    await page.focus('#editor .cm-content');
    await page.keyboard.press('Control+j');
    await page.waitForFunction(() => window.__calls.some(([c]) => c === 'open_ai_panel'));
    const [opened] = await callsOf(page, 'open_ai_panel');
    assert.equal(opened.dark, false);
    assert.deepEqual(JSON.parse(opened.payload), {
      start: 651, end: 662, selText: 'Hello world', ctxBefore: `${'x'.repeat(599)} `, ctxAfter: ` ${'y'.repeat(599)}`,
    });
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#editor .ai-sel')].map((e) => e.textContent)), ['Hello world']);

    // The context menu captures the selection it was opened on.
    await page.evaluate(() => window.tova.editor.setSelectionRange(0, 3));
    const box = await page.evaluate(() => {
      const r = window.tova.editor.view.coordsAtPos(1);
      return { x: r.left + 2, y: (r.top + r.bottom) / 2 };
    });
    await page.mouse.click(box.x, box.y, { button: 'right' });
    assert.equal(await shown(page, 'ai-ctx'), true);
    await page.click('#ai-ctx-item');
    await page.waitForFunction(() => window.__calls.filter(([c]) => c === 'open_ai_panel').length === 2);
    assert.equal(JSON.parse((await callsOf(page, 'open_ai_panel'))[1].payload).selText, 'xxx');
    assert.equal(await shown(page, 'ai-ctx'), false);

    // A result from the panel: one undo step back to the text before it.
    await emit(page, 'apply-ai-edit', JSON.stringify({ kind: 'apply', start: 651, end: 662, newText: 'Hi there' }));
    const afterApply = await page.evaluate(() => {
      const ed = window.tova.editor;
      return { value: ed.value.slice(645, 665), sel: ed.value.slice(ed.selectionStart, ed.selectionEnd), toast: document.getElementById('toast').textContent };
    });
    assert.deepEqual(afterApply, { value: 'xxxxx Hi there yyyyy', sel: 'Hi there', toast: '已应用（Ctrl+Z 可撤销）' });
    for (const bad of ['{"kind":"apply","start":1}', 'garbage', '{"kind":"insert","text":"no pos"}']) await emit(page, 'apply-ai-edit', bad);
    await emit(page, 'apply-ai-edit', JSON.stringify({ kind: 'insert', pos: 0, text: '# T\n' }));
    const undone = await page.evaluate(() => {
      const ed = window.tova.editor;
      const steps = [ed.value.slice(0, 4)];
      ed.undo();
      steps.push(ed.value.slice(0, 4), ed.value.slice(645, 665));
      ed.undo();
      steps.push(ed.value.slice(645, 668));
      return steps;
    });
    assert.deepEqual(undone, ['# T\n', 'xxxx', 'xxxxx Hi there yyyyy', 'xxxxx Hello world yyyyy']);

    await emit(page, 'ai-panel-closed', 'ai-panel-2');
    assert.equal(await page.evaluate(() => document.querySelectorAll('#editor .ai-sel').length), 0);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('standalone page: the floating panel opens under the selection, is dragged within the viewport, closes with Escape', async () => {
  const { context, page, errors } = await openPage(browser, { storage: CONFIG });
  try {
    await page.evaluate(() => window.tova.secrets.set('md-ai-key', 'sk-test'));
    await page.evaluate(() => {
      window.tova.editor.value = 'First line\nSecond line with words\nThird';
      window.tova.editor.setSelectionRange(11, 17);
    });
    await page.focus('#editor .cm-content');
    await page.keyboard.press('Control+j');
    await page.waitForFunction(() => !document.getElementById('ai-pop').hidden);
    const placed = await page.evaluate(() => {
      const pop = document.getElementById('ai-pop').getBoundingClientRect();
      const sel = window.tova.editor.view.coordsAtPos(17);
      return {
        below: Math.round(pop.top - sel.bottom), width: Math.round(pop.width), focused: document.activeElement.id,
        body: document.getElementById('ai-edit-body').textContent, marked: document.querySelector('#editor .ai-sel')?.textContent,
      };
    });
    assert.deepEqual(placed, { below: 6, width: 360, focused: 'ai-input', body: 'Second', marked: 'Second' });

    const label = await page.evaluate(() => {
      const r = document.getElementById('ai-active-name').getBoundingClientRect();
      return { x: r.left + 5, y: r.top + r.height / 2 };
    });
    await page.mouse.move(label.x, label.y);
    await page.mouse.down();
    await page.mouse.move(label.x + 5000, label.y + 5000, { steps: 3 });
    await page.mouse.up();
    const dragged = await page.evaluate(() => {
      const r = document.getElementById('ai-pop').getBoundingClientRect();
      return [Math.round(r.left), Math.round(r.top)];
    });
    assert.deepEqual(dragged, [1200 - 40, 750 - 40]);

    await page.press('#ai-input', 'Escape');
    const closed = await page.evaluate(() => ({
      hidden: document.getElementById('ai-pop').hidden,
      marks: document.querySelectorAll('#editor .ai-sel').length,
      sel: [window.tova.editor.selectionStart, window.tova.editor.selectionEnd],
    }));
    assert.deepEqual(closed, { hidden: true, marks: 0, sel: [17, 17] });

    // At the cursor: a blinking insertion mark, and nothing to insert yet.
    await page.evaluate(() => window.tova.editor.setSelectionRange(5, 5));
    await page.focus('#editor .cm-content');
    await page.keyboard.press('Control+j');
    await page.waitForFunction(() => !document.getElementById('ai-pop').hidden);
    assert.deepEqual(await page.evaluate(() => ({
      caret: document.querySelectorAll('#editor span.ai-sel').length,
      apply: getComputedStyle(document.getElementById('ai-apply')).display,
      insertDisabled: document.getElementById('ai-insert').disabled,
    })), { caret: 1, apply: 'none', insertDisabled: true });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
