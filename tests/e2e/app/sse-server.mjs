// A scripted OpenAI-compatible streaming service on 127.0.0.1 for tests and benchmarks.
import { createServer } from 'node:http';

/**
 * Starts a server; `script(req, body, res)` writes the response. Resolves
 * { url, requests, close } where `requests` collects {method, url, headers, body}.
 */
export async function startSseServer(script) {
  const requests = [];
  const server = createServer((req, res) => {
    let body = '';
    req.setEncoding('utf8');
    req.on('data', (d) => (body += d));
    req.on('end', () => {
      requests.push({ method: req.method, url: req.url, headers: req.headers, body });
      Promise.resolve(script(req, body, res)).catch((e) => res.destroy(e));
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    requests,
    close: () => new Promise((r) => server.close(r)),
  };
}

/** One OpenAI chat-completions chunk carrying `delta` as content. */
export const openAiChunk = (delta) => `data: ${JSON.stringify({ choices: [{ delta: { content: delta } }] })}\n\n`;

export function sseHead(res) {
  res.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-cache' });
}
