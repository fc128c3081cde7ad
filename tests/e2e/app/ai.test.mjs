// AI jobs from a page of the real application against a loopback streaming service, and the
// exit of the application while a reply still streams.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useXvfb, makeSandbox, launchApp, waitBooted, waitFor, sleep } from './harness.mjs';
import { startSseServer, openAiChunk, sseHead } from './sse-server.mjs';

const xvfb = useXvfb();

test('a page streams an AI reply: tokens in order, then ai-done, then the answer', async () => {
  const tokens = ['Hel', 'lo', ', ', '世界', '!'];
  const server = await startSseServer(async (req, body, res) => {
    sseHead(res);
    res.write(': keep-alive\n\n');
    for (const t of tokens) {
      res.write(openAiChunk(t));
      await sleep(30);
    }
    res.end('data: [DONE]\n\n');
  });
  const sandbox = makeSandbox();
  const app = await launchApp({ sandbox, display: xvfb.display });
  try {
    const page = await app.pageFor('main');
    await waitBooted(page);
    const log = await page.evaluate(async (endpoint) => {
      const seen = [];
      const offs = ['ai-token', 'ai-done', 'ai-error', 'ai-cancelled'].map((name) =>
        window.__TOVA__.listen(name, (p) => seen.push([name, p.job_id, p.delta ?? p.message])),
      );
      let answer;
      try {
        answer = ['answer', await window.__TOVA__.invoke('ai_rewrite', {
          jobId: 'job-7', provider: 'openai', endpoint: `${endpoint}/v1/`, apiKey: ' sk-test ',
          model: 'm-1', temperature: 0.3, selected: 'old', instruction: 'fix it',
          contextBefore: 'before', contextAfter: 'after',
          history: [{ role: 'user', content: 'earlier' }, { role: 'assistant', content: 'reply' }],
        })];
      } catch (e) {
        answer = ['rejected', String(e)];
      }
      seen.push(answer);
      offs.forEach((off) => off());
      return seen;
    }, server.url);

    assert.deepEqual(log, [
      ...tokens.map((t) => ['ai-token', 'job-7', t]),
      ['ai-done', 'job-7', null],
      ['answer', null],
    ]);
    assert.equal(server.requests.length, 1);
    const [req] = server.requests;
    assert.equal(req.url, '/v1/chat/completions');
    assert.equal(req.headers.authorization, 'Bearer sk-test');
    const body = JSON.parse(req.body);
    assert.equal(body.model, 'm-1');
    assert.equal(body.stream, true);
    assert.equal(body.temperature, 0.3);
    assert.deepEqual(body.messages.slice(1).map((m) => m.role), ['user', 'assistant', 'user']);
    assert.ok(body.messages.at(-1).content.endsWith('【本轮指令】fix it'));
  } finally {
    await app.stop();
    sandbox.cleanup();
    await server.close();
  }
});

test('closing the last window during a streamed reply ends the process at once; a launch made meanwhile starts its own instance', async () => {
  // A reply that would last a minute unless the client goes away.
  const stream = { chunks: 0, finished: false, dropped: false };
  const server = await startSseServer(async (req, body, res) => {
    sseHead(res);
    res.on('close', () => (stream.dropped = true));
    for (let i = 0; i < 120 && !stream.dropped; i++) {
      res.write(openAiChunk(`t${i} `));
      stream.chunks++;
      await sleep(500);
    }
    if (stream.dropped) return;
    stream.finished = true;
    res.end('data: [DONE]\n\n');
  });
  const sandbox = makeSandbox();
  const first = await launchApp({ sandbox, display: xvfb.display });
  let second;
  try {
    const page = await first.pageFor('main');
    await waitBooted(page);
    await page.evaluate((endpoint) => {
      window.__aiSeen = [];
      window.__TOVA__.listen('ai-token', (p) => window.__aiSeen.push(p.delta));
      window.__TOVA__.invoke('ai_rewrite', {
        jobId: 'long-1', provider: 'openai', endpoint, apiKey: 'sk-test', model: 'm',
        temperature: 0, selected: '', instruction: 'write', contextBefore: '', contextAfter: '',
        history: [],
      }).catch(() => {});
    }, server.url);
    await waitFor(() => page.evaluate(() => window.__aiSeen.length >= 2), { what: 'the reply to stream' });

    const pageClosed = new Promise((r) => page.once('close', r));
    // Closing from a timer lets the evaluation answer before the page goes away.
    await page.evaluate(() => void setTimeout(() => window.__TOVA__.window.close(), 0));
    await pageClosed;
    // Launched while the first instance is ending: it must not hand itself to that one.
    second = await launchApp({ sandbox, display: xvfb.display });

    const code = await Promise.race([first.exited, sleep(10000).then(() => 'still running')]);
    assert.equal(code, 0, `the first instance must end by itself (${code}):\n${first.log()}`);
    assert.equal(stream.finished, false, 'the process must end before the reply does');
    await waitFor(() => stream.dropped, { what: 'the stream connection to close' });

    const main = await second.pageFor('main');
    await waitBooted(main);
    assert.deepEqual(await second.labels(), ['main']);
  } finally {
    await second?.stop();
    await first.stop();
    sandbox.cleanup();
    await server.close();
  }
});
