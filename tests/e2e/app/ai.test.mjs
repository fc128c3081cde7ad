// An AI job from a page of the real application against a loopback streaming service.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useXvfb, makeSandbox, launchApp, waitBooted, sleep } from './harness.mjs';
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
