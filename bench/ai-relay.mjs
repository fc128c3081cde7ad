// AI relay benchmark: a loopback service streams 20,000 small tokens; the application
// relays each one as an event to a page's handler. Side by side: curl reading the same
// stream to /dev/null. Prints tokens per second for both and the latency the relay adds
// per token (page receive time minus server send time, on a paced stream).
import { spawn } from 'node:child_process';
import { performance } from 'node:perf_hooks';
import { startXvfb, makeSandbox, launchApp, waitBooted, sleep } from '../tests/e2e/app/harness.mjs';
import { startSseServer, openAiChunk, sseHead } from '../tests/e2e/app/sse-server.mjs';

const TOKENS = Number(process.env.BENCH_AI_TOKENS || 20000);
const PACED = 1000; // tokens sent one every PACE_MS for the latency figure
const PACE_MS = 2;
const now = () => performance.timeOrigin + performance.now();

// Burst: every token written as soon as the socket takes it. Paced: each token carries
// its send time, so the page can compute its own delay.
const server = await startSseServer(async (req, body, res) => {
  sseHead(res);
  if (req.url.startsWith('/paced')) {
    for (let i = 0; i < PACED; i++) {
      res.write(openAiChunk(`${now().toFixed(3)};`));
      await sleep(PACE_MS);
    }
  } else {
    let batch = '';
    for (let i = 0; i < TOKENS; i++) {
      batch += openAiChunk(`t${i % 10} `);
      if (batch.length > 16384) {
        if (!res.write(batch)) await new Promise((r) => res.once('drain', r));
        batch = '';
      }
    }
    res.write(batch);
  }
  res.end('data: [DONE]\n\n');
});

function curlSeconds(url) {
  return new Promise((resolve, reject) => {
    const t0 = now();
    const p = spawn('curl', ['-sN', '-o', '/dev/null', '-X', 'POST', '-d', '{}', url]);
    p.on('exit', (code) => (code === 0 ? resolve((now() - t0) / 1000) : reject(new Error(`curl ${code}`))));
  });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const xvfb = await startXvfb();
const sandbox = makeSandbox();
const app = await launchApp({ sandbox, display: xvfb.display });
try {
  const page = await app.pageFor('main');
  await waitBooted(page);
  const runJob = (endpoint, paced) =>
    page.evaluate(
      async ([endpoint, paced]) => {
        const now = () => performance.timeOrigin + performance.now();
        let count = 0;
        const delays = [];
        const off = window.__TOVA__.listen('ai-token', (p) => {
          count++;
          if (paced) delays.push(now() - parseFloat(p.delta));
        });
        const t0 = now();
        await window.__TOVA__.invoke('ai_rewrite', {
          jobId: 'bench', provider: 'openai', endpoint, apiKey: 'k', model: 'm', temperature: 0,
          selected: '', instruction: '', contextBefore: '', contextAfter: '', history: [],
        });
        const seconds = (now() - t0) / 1000;
        off();
        return { count, seconds, delays };
      },
      [endpoint, paced],
    );

  const curlRuns = [];
  const appRuns = [];
  for (let i = 0; i < 3; i++) {
    curlRuns.push(await curlSeconds(`${server.url}/burst/chat/completions`));
    const r = await runJob(`${server.url}/burst`, false);
    if (r.count !== TOKENS) throw new Error(`relayed ${r.count} of ${TOKENS} tokens`);
    appRuns.push(r.seconds);
  }
  const paced = await runJob(`${server.url}/paced`, true);
  const curlRate = TOKENS / median(curlRuns);
  const appRate = TOKENS / median(appRuns);
  console.log(`AI relay: ${TOKENS} tokens from a loopback service, median of 3 runs`);
  console.log(`  curl to /dev/null       ${curlRate.toFixed(0).padStart(9)} tokens/s`);
  console.log(`  tova relay to the page  ${appRate.toFixed(0).padStart(9)} tokens/s  (${(appRate / curlRate).toFixed(2)}x curl)`);
  console.log(
    `  added latency per token, paced stream (${PACED} tokens, one per ${PACE_MS} ms): ` +
      `median ${median(paced.delays).toFixed(3)} ms, p95 ${[...paced.delays].sort((a, b) => a - b)[Math.floor(paced.delays.length * 0.95)].toFixed(3)} ms`,
  );
} finally {
  await app.stop();
  sandbox.cleanup();
  await xvfb.stop();
  await server.close();
}
