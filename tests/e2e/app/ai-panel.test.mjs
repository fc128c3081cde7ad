// The AI panel in the real application: a document window opens a panel window for its
// selection, the panel streams a rewrite from a loopback service and applies it to the
// document as one undo step; the panel window fits its content, grows while an answer
// streams, gives the edit zone the separator's travel, and cancels its request on closing.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { useSharedApp, invoke, waitBooted, waitFor, configureAi } from './harness.mjs';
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

test('a selection is rewritten in a panel window and applied to the document as one undo step', async () => {
  const { main, app } = shared;
  const { url } = await service();
  await configureAi(main, url);
  await main.evaluate(() => {
    window.tova.editor.value = 'Intro. Hello world, outro.';
    window.tova.editor.resetHistory();
    window.tova.editor.setSelectionRange(7, 18);
    window.tova.editor.focus();
  });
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
