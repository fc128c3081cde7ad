// Reviewing an AI rewrite hunk by hunk in the real application: a rewrite with three
// changes is decided accept, reject, accept in the panel window; the pending review
// survives the application being killed before it is applied, reopens in a panel at the
// next start, and applying it changes the document by exactly the two accepted changes,
// undone with one Ctrl+Z.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { useXvfb, launchApp, makeSandbox, waitBooted, waitFor, configureAi } from './harness.mjs';
import { startSseServer, openAiChunk, sseHead } from './sse-server.mjs';

const xvfb = useXvfb();

const ORIG = 'Alpha one, beta two, gamma three.';
const DOC = `Intro. ${ORIG} Outro.`;
let server;

after(async () => {
  await server?.close();
});

async function panelOf(app) {
  const label = await waitFor(async () => (await app.labels()).find((l) => l.startsWith('ai-panel-')), { what: 'an AI panel window' });
  const panel = await app.pageFor(label);
  await waitBooted(panel);
  return panel;
}

const hunks = (panel) => panel.evaluate(() => [...document.querySelectorAll('#ai-edit-body .ai-hunk')].map((h) => ({
  del: [...h.querySelectorAll('del')].map((e) => e.textContent).join(''),
  ins: [...h.querySelectorAll('ins')].map((e) => e.textContent).join(''),
  rejected: h.classList.contains('rejected'),
})));

/**
 * The decisions of the review the session holds, when its two copies (web storage and the
 * database) agree on them; "differ" while they do not.
 */
const storedDecisions = (main) => main.evaluate(async () => {
  const decisionsIn = (text) => {
    const tab = JSON.parse(text || '{"tabs":[]}').tabs.find((t) => t.aiReview);
    return tab ? tab.aiReview.decisions.join(',') : null;
  };
  const dbCopy = await new Promise((resolve, reject) => {
    const open = indexedDB.open('tova', 1);
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const get = open.result.transaction('kv', 'readonly').objectStore('kv').get('session');
      get.onsuccess = () => resolve(get.result ?? null);
      get.onerror = () => reject(get.error);
    };
  });
  const web = decisionsIn(localStorage.getItem('md-session'));
  return web === decisionsIn(dbCopy) ? web : 'differ';
});

test('three hunks decided accept, reject, accept survive a kill -9 and apply as exactly the two accepted changes in one undo step', async () => {
  server = await startSseServer(async (_req, _body, res) => {
    sseHead(res);
    for (const piece of ['EDIT:', '\nAlpha 1, beta 2, ', 'gamma 3.']) res.write(openAiChunk(piece));
    res.end('data: [DONE]\n\n');
  });
  const sandbox = makeSandbox();
  let app;
  try {
    app = await launchApp({ sandbox, display: xvfb.display });
    let main = await app.pageFor('main');
    await waitBooted(main);
    await configureAi(main, server.url);
    await main.evaluate((doc) => {
      window.tova.editor.value = doc;
      window.tova.editor.setSelectionRange(7, 7 + 'Alpha one, beta two, gamma three.'.length);
      window.tova.editor.focus();
    }, DOC);
    await main.keyboard.press('Control+j');
    let panel = await panelOf(app);
    await configureAi(panel, server.url);
    await panel.evaluate(() => document.getElementById('ai-input').focus());
    await panel.keyboard.type('numbers');
    await panel.keyboard.press('Enter');
    await waitFor(async () => (await hunks(panel)).length === 3, { what: 'three hunks' });
    assert.deepEqual((await hunks(panel)).map((h) => [h.del, h.ins]), [['one', '1'], ['two', '2'], ['three', '3']]);

    // Accept, reject, accept, from the keyboard: the second hunk's reject button is three tabs on.
    await panel.evaluate(() => document.querySelector('.ai-hunk[data-hunk="0"] .ai-hunk-accept').focus());
    for (let i = 0; i < 3; i++) await panel.keyboard.press('Tab');
    await panel.keyboard.press('Enter');
    assert.deepEqual((await hunks(panel)).map((h) => h.rejected), [false, true, false]);
    // The document window keeps the review in its session; the process then dies unannounced.
    await waitFor(async () => (await storedDecisions(main)) === 'accept,reject,accept', { what: 'the review in the session' });
    app.proc.kill('SIGKILL');
    await app.exited;
    await app.stop();

    app = await launchApp({ sandbox, display: xvfb.display });
    main = await app.pageFor('main');
    await waitBooted(main);
    assert.equal(await main.evaluate(() => window.tova.editor.value), DOC, 'nothing was applied');
    panel = await panelOf(app);
    await waitFor(async () => (await hunks(panel)).length === 3, { what: 'the resumed review' });
    assert.deepEqual((await hunks(panel)).map((h) => h.rejected), [false, true, false]);

    await panel.evaluate(() => document.getElementById('ai-apply').click());
    const applied = 'Intro. Alpha 1, beta two, gamma 3. Outro.';
    await waitFor(() => main.evaluate((want) => window.tova.editor.value === want, applied), { what: 'the accepted hunks applied' });
    await waitFor(async () => (await storedDecisions(main)) === null, { what: 'the review to leave the session' });
    await main.keyboard.press('Control+z');
    await waitFor(() => main.evaluate((doc) => window.tova.editor.value === doc, DOC), { what: 'one undo step back to the original' });
  } finally {
    await app?.stop();
    sandbox.cleanup();
  }
});
