// The AI panel in the real application: a document window opens a panel window for its
// selection, the panel streams a rewrite from a loopback service and applies it to the
// document as one undo step; the panel window fits its content, grows while an answer
// streams, gives the edit zone the separator's travel, and cancels its request on closing.
// A chat answer is shown as Markdown and can become the edit; a main AI window is reused by
// a second document window, whose document then receives the result.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { useSharedApp, invoke, waitBooted, waitFor, configureAi, runToExit, appEnv } from './harness.mjs';
import { startSseServer, openAiChunk, sseHead } from './sse-server.mjs';

const shared = useSharedApp(() => ({ env: { TOVA_TEST_HOOKS: '1' } }));

/** Replies scripted per instruction (the text after the last "【本轮指令】"). */
const scripts = new Map();
const streams = { open: 0, dropped: 0 };
let server;

async function service() {
  if (server) return server;
  server = await startSseServer(async (req, body, res) => {
    const instruction = JSON.parse(body).messages.at(-1).content.split('【本轮指令】').at(-1);
    const pieces = scripts.get(instruction) || ['(no script)'];
    sseHead(res);
    streams.open++;
    let dropped = false;
    res.on('close', () => {
      if (!res.writableEnded) {
        dropped = true;
        streams.dropped++;
      }
    });
    for (const piece of pieces) {
      if (dropped) return;
      if (typeof piece === 'number') await new Promise((r) => setTimeout(r, piece));
      else res.write(openAiChunk(piece));
    }
    res.end('data: [DONE]\n\n');
  });
  return server;
}

async function nativeWindow(page) {
  const r = await invoke(page, 'shell:test-window', {});
  assert.ok(r.ok, r.error);
  return r.value;
}

/** Types an instruction into the panel and sends it with Enter, as a user does. */
async function send(panel, instruction) {
  await panel.evaluate(() => document.getElementById('ai-input').focus());
  await panel.keyboard.type(instruction);
  await panel.keyboard.press('Enter');
}

const panelState = (panel) => panel.evaluate(() => {
  const body = document.getElementById('ai-edit-body');
  const chat = document.getElementById('ai-chat');
  const zone = document.getElementById('ai-edit-zone').getBoundingClientRect();
  const dialog = document.querySelector('.ai-dialog').getBoundingClientRect();
  return {
    ins: [...body.querySelectorAll('ins')].map((e) => e.textContent).join(''),
    del: [...body.querySelectorAll('del')].map((e) => e.textContent).join(''),
    bodyHeight: Math.round(body.getBoundingClientRect().height),
    zoneHeight: Math.round(zone.height),
    dialogHeight: Math.round(dialog.height),
    chatScrolls: chat.scrollHeight > chat.clientHeight + 1,
    // Ten lines of the chat plus its padding: what a fitted window gives a long chat.
    chatAtCap: (() => {
      const cs = getComputedStyle(chat);
      const cap = 10 * parseFloat(cs.lineHeight) + parseFloat(cs.paddingTop) + parseFloat(cs.paddingBottom);
      return Math.abs(chat.getBoundingClientRect().height - cap) <= 2;
    })(),
    send: !document.getElementById('ai-send').hidden,
    status: document.getElementById('ai-status').textContent,
    inner: window.innerHeight,
  };
});

let panel;
let panelLabel;

after(async () => {
  await server?.close();
});

/** How much taller the dialog is than its input row: 0 when the window fits an empty chat. */
const dialogSlack = (page) => page.evaluate(() => {
  const dialog = document.querySelector('.ai-dialog');
  const row = document.querySelector('.ai-input-row').getBoundingClientRect().height;
  const cs = getComputedStyle(dialog);
  return Math.round(dialog.getBoundingClientRect().height - row - parseFloat(cs.borderTopWidth) - parseFloat(cs.borderBottomWidth));
});

/** The main window's text with "Hello world" selected, and a fresh undo history. */
const selectHelloWorld = (main) => main.evaluate(() => {
  window.tova.editor.value = 'Intro. Hello world, outro.';
  window.tova.editor.resetHistory();
  window.tova.editor.setSelectionRange(7, 18);
  window.tova.editor.focus();
});

test('a selection is rewritten in a panel window and applied to the document as one undo step', async () => {
  const { main, app } = shared;
  const { url } = await service();
  await configureAi(main, url);
  await selectHelloWorld(main);
  await main.keyboard.press('Control+j');
  await waitFor(async () => (await app.labels()).find((l) => l.startsWith('ai-panel-')), { what: 'an AI panel window' });
  panelLabel = (await app.labels()).find((l) => l.startsWith('ai-panel-'));
  panel = await app.pageFor(panelLabel);
  await waitBooted(panel);
  await waitFor(() => panel.evaluate(() => document.getElementById('ai-edit-body').textContent === 'Hello world'), {
    what: 'the selection in the edit zone',
  });
  assert.equal(await main.evaluate(() => document.querySelector('#editor .ai-sel')?.textContent), 'Hello world');
  const native = await nativeWindow(panel);
  assert.equal(native.title, 'Tova AI');
  // The first fit shrinks the window from its opening size to the edit zone and the input row.
  await waitFor(async () => Math.abs(await dialogSlack(panel)) <= 2, { what: 'the first fit' });
  assert.ok((await nativeWindow(panel)).innerHeight < 200, 'smaller than the opening size');

  await configureAi(panel, url);
  scripts.set('warmer', ['EDIT:', '\nHello ', 'there']);
  await send(panel, 'warmer');
  await waitFor(async () => {
    const s = await panelState(panel);
    return s.send && s.ins === 'there';
  }, { what: 'the streamed edit' });
  const state = await panelState(panel);
  assert.equal(state.del, 'world');
  const request = JSON.parse(server.requests.at(-1).body);
  const turn = request.messages.at(-1).content;
  assert.ok(turn.includes('前：Intro. ') && turn.includes('后：, outro.') && turn.includes('\nHello world\n'), turn);
  assert.equal(request.temperature, 0.2);

  await panel.evaluate(() => document.getElementById('ai-apply').click());
  await waitFor(() => main.evaluate(() => window.tova.editor.value === 'Intro. Hello there, outro.'), { what: 'the applied edit' });
  assert.equal(await main.evaluate(() => {
    const ed = window.tova.editor;
    return ed.value.slice(ed.selectionStart, ed.selectionEnd);
  }), 'Hello there');
  await main.keyboard.press('Control+z');
  await waitFor(() => main.evaluate(() => window.tova.editor.value === 'Intro. Hello world, outro.'), { what: 'one undo step' });
});

test('the panel window fits its content, grows while an answer streams, and gives the edit zone the separator\'s travel', async () => {
  assert.ok(panel, 'the panel window of the first test');
  // The first fit has settled: the window holds the zone, the separator and the input row.
  const before = await panelState(panel);

  const lines = Array.from({ length: 30 }, (_, i) => `line ${i + 1}\n`);
  scripts.set('explain', ['Here is why:\n', 20, ...lines.flatMap((l) => [l, 10])]);
  await send(panel, 'explain');
  await waitFor(async () => (await panelState(panel)).send, { what: 'the answer to end', timeout: 30000 });
  // The end of the reply asks for a last fit; the window then holds ten chat lines and the chat scrolls.
  await waitFor(async () => (await panelState(panel)).inner > before.inner + 100, { what: 'the window to grow with the answer' });
  await waitFor(async () => {
    const s = await panelState(panel);
    return s.chatScrolls && s.chatAtCap;
  }, { what: 'the chat to hold ten lines and scroll' });
  const grown = await panelState(panel);
  assert.ok(grown.inner < before.inner + 400, `up to ten chat lines only (${grown.inner})`);
  assert.equal(grown.zoneHeight, before.zoneHeight, 'the edit zone keeps its height');
  const windowHeight = (await nativeWindow(panel)).innerHeight;

  // The separator: the edit zone takes the travel, the dialog keeps its size, the window grows.
  const bar = await panel.evaluate(() => {
    const r = document.getElementById('ai-resizer').getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  await panel.mouse.move(bar.x, bar.y);
  await panel.mouse.down();
  await panel.mouse.move(bar.x, bar.y + 30, { steps: 3 });
  await panel.mouse.move(bar.x, bar.y + 60, { steps: 3 });
  await panel.mouse.up();
  await waitFor(async () => (await nativeWindow(panel)).innerHeight >= windowHeight + 55, { what: 'the window to take the travel' });
  const dragged = await panelState(panel);
  assert.ok(dragged.zoneHeight >= grown.zoneHeight + 55, `the edit zone took the travel (${grown.zoneHeight} -> ${dragged.zoneHeight})`);
  assert.ok(Math.abs(dragged.dialogHeight - grown.dialogHeight) <= 3, `the dialog kept its size (${grown.dialogHeight} -> ${dragged.dialogHeight})`);
  const min = await nativeWindow(panel);
  assert.ok(min.minHeight >= dragged.zoneHeight, `the minimum height keeps the edit zone and input (${min.minHeight})`);
});

test('closing the panel while a reply streams cancels the request and clears the mark in the document', async () => {
  const { main, app } = shared;
  assert.ok(panel, 'the panel window of the first test');
  await main.evaluate(() => {
    window.__closed = [];
    window.__TOVA__.listen('ai-panel-closed', (label) => window.__closed.push(label));
  });
  scripts.set('slow', ['EDIT:start', 500, ' more', 30000, ' never']);
  const dropped = streams.dropped;
  await send(panel, 'slow');
  await waitFor(() => panel.evaluate(() => document.getElementById('ai-edit-body').textContent.includes('more')), {
    what: 'the slow reply to stream',
  });
  await panel.evaluate(() => document.getElementById('ai-input').focus());
  // The window closes during the key press itself.
  await panel.keyboard.press('Escape').catch(() => {});
  await waitFor(async () => !(await app.labels()).includes(panelLabel), { what: 'the panel window to close' });
  await waitFor(() => streams.dropped > dropped, { what: 'the request to be cancelled' });
  await waitFor(() => main.evaluate(() => window.__closed.length === 1), { what: 'ai-panel-closed' });
  assert.equal(await main.evaluate(() => document.querySelectorAll('#editor .ai-sel').length), 0);
});

/** The first AI panel window that is not `except`, booted. */
async function newPanel(app, except) {
  const label = await waitFor(async () => (await app.labels()).find((l) => l.startsWith('ai-panel-') && l !== except), {
    what: 'a new AI panel window',
  });
  const page = await app.pageFor(label);
  await waitBooted(page);
  return { label, page };
}

/** Clicks the element matched by `selector` with the mouse, after scrolling it into view. */
async function clickOn(page, selector, button = 'left') {
  const at = await page.evaluate((sel) => {
    const el = document.querySelector(sel);
    el.scrollIntoView({ block: 'nearest' });
    const r = el.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  }, selector);
  await page.mouse.click(at.x, at.y, { button });
}

/** The edit zone's body read as the edit: the difference without its deleted tokens. */
const editRead = (page) => page.evaluate(() => {
  const body = document.getElementById('ai-edit-body').cloneNode(true);
  body.querySelectorAll('del').forEach((d) => d.remove());
  return body.textContent;
});

const REPLY = '## Steps\n\nUse **bold** words and $x^2$:\n\n- one\n- two\n';
let chatPanel;

test('a chat answer renders as Markdown, becomes the edit content, and applies as one undo step', async () => {
  const { main, app } = shared;
  const { url } = await service();
  await configureAi(main, url);
  await selectHelloWorld(main);
  await main.keyboard.press('Control+j');
  chatPanel = await newPanel(app, panelLabel);
  const { page } = chatPanel;
  await waitFor(() => page.evaluate(() => document.getElementById('ai-edit-body').textContent === 'Hello world'), {
    what: 'the selection in the edit zone',
  });

  // Pieces that split the reply's first characters: it is an answer, not an edit.
  scripts.set('summarise', ['##', ' Steps\n\nUse **bold** ', 'words and $x^2$:\n\n- one\n- two\n']);
  await send(page, 'summarise');
  await waitFor(() => page.evaluate(() => document.querySelector('.ai-msg-ai .ai-to-edit')), { what: 'the finished answer' });
  const answer = await page.evaluate(() => {
    const msg = document.querySelector('.ai-msg-ai');
    return {
      heading: msg.querySelector('h2')?.textContent,
      strong: msg.querySelector('strong')?.textContent,
      items: [...msg.querySelectorAll('li')].map((li) => li.textContent),
      formula: Boolean(msg.querySelector('.katex')),
      raw: /\*\*|##/.test(msg.textContent),
      button: msg.querySelector('.ai-to-edit').textContent,
    };
  });
  const { button, ...look } = answer;
  assert.deepEqual(look, { heading: 'Steps', strong: 'bold', items: ['one', 'two'], formula: true, raw: false });
  assert.equal(button, await page.evaluate(() => window.tova.t('aiToEdit')));
  assert.ok(['→ 用作编辑区内容', '→ Use as edit content'].includes(button), button);
  assert.equal(await page.evaluate(() => document.getElementById('ai-edit-body').querySelectorAll('ins').length), 0);

  await clickOn(page, '.ai-msg-ai .ai-to-edit');
  // The edit zone shows the answer against the selection.
  await waitFor(async () => (await editRead(page)) === REPLY, { what: 'the answer in the edit zone' });
  const zone = await panelState(page);
  assert.equal(zone.del, 'Helloworld');
  assert.ok(zone.ins.includes('Steps') && zone.ins.includes('bold'), zone.ins);

  await clickOn(page, '#ai-apply');
  const applied = `Intro. ${REPLY}, outro.`;
  await waitFor(() => main.evaluate((want) => window.tova.editor.value === want, applied), { what: 'the applied answer' });
  await main.keyboard.press('Control+z');
  await waitFor(() => main.evaluate(() => window.tova.editor.value === 'Intro. Hello world, outro.'), { what: 'one undo step' });
  // The history was reset before: the change was a single entry.
  await main.keyboard.press('Control+z');
  assert.equal(await main.evaluate(() => window.tova.editor.value), 'Intro. Hello world, outro.');
});

test('a second document window reuses the main AI window, and its result lands in that window\'s document', async () => {
  const { main, app, sandbox } = shared;
  assert.ok(chatPanel, 'the panel window of the previous test');
  const { page, label } = chatPanel;
  // The panel's own menu makes it the main AI window.
  await clickOn(page, '#ai-edit-body', 'right');
  await waitFor(() => page.evaluate(() => document.querySelector('.ai-main-menu button')?.textContent === '设为主AI窗口'), {
    what: 'the main-window menu',
  });
  await clickOn(page, '.ai-main-menu button');
  await waitFor(async () => (await invoke(page, 'is_ai_panel_main', { label })).value === true, { what: 'the main AI window' });

  // A second launch hands the running application a file: it opens in a window of its own.
  const path = join(sandbox.dir, 'second.md');
  writeFileSync(path, 'Second: alpha beta gamma.\n');
  const launch = await runToExit([path], { env: appEnv(sandbox, app.env.DISPLAY), cwd: sandbox.dir });
  assert.equal(launch.code, 0, launch.out);
  const fileLabel = await waitFor(async () => (await app.labels()).find((l) => l.startsWith('file-')), { what: 'a file window' });
  const file = await app.pageFor(fileLabel);
  await waitBooted(file);
  await waitFor(() => file.evaluate(() => window.tova.editor.value === 'Second: alpha beta gamma.\n'), { what: 'the file in its window' });
  const mainText = await main.evaluate(() => window.tova.editor.value);
  const mainMarks = () => main.evaluate(() => document.querySelectorAll('#editor .ai-sel').length);
  assert.equal(await mainMarks(), 1, 'the main window marks where the panel inserts next');

  await file.evaluate(() => {
    window.tova.editor.resetHistory();
    window.tova.editor.setSelectionRange(8, 18);
    window.tova.editor.focus();
  });
  await file.keyboard.press('Control+j');
  // The main AI window takes the new target and starts its conversation afresh.
  await waitFor(() => page.evaluate(() => document.getElementById('ai-edit-body').textContent === 'alpha beta'), {
    what: 'the file window\'s target in the main AI window',
  });
  assert.equal(await page.evaluate(() => document.getElementById('ai-chat').children.length), 0);
  assert.deepEqual((await app.labels()).filter((l) => l.startsWith('ai-panel-')), [label], 'no second panel window');
  assert.equal(await file.evaluate(() => document.querySelector('#editor .ai-sel')?.textContent), 'alpha beta');
  // The panel works for the file window now: the first owner's mark goes, as if it had closed.
  await waitFor(async () => (await mainMarks()) === 0, { what: 'the main window\'s mark to go' });

  scripts.set('capitals', ['EDIT:', 'ALPHA ', 'BETA']);
  await send(page, 'capitals');
  await waitFor(async () => {
    const s = await panelState(page);
    return s.send && s.ins === 'ALPHABETA';
  }, { what: 'the streamed edit' });
  const turn = JSON.parse(server.requests.at(-1).body).messages.at(-1).content;
  assert.ok(turn.includes('前：Second: ') && turn.includes('后： gamma.'), turn);

  await clickOn(page, '#ai-apply');
  await waitFor(() => file.evaluate(() => window.tova.editor.value === 'Second: ALPHA BETA gamma.\n'), {
    what: 'the result in the file window',
  });
  assert.equal(await main.evaluate(() => window.tova.editor.value), mainText, 'the first owner\'s document is untouched');
  await file.keyboard.press('Control+z');
  await waitFor(() => file.evaluate(() => window.tova.editor.value === 'Second: alpha beta gamma.\n'), { what: 'one undo step' });
});
