import { spawn } from 'node:child_process';
import { copyFileSync } from 'node:fs';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { startXvfb, makeSandbox, appEnv, freePort, waitFor, sleep, TOVA } from '../tests/e2e/app/harness.mjs';
const xvfb = await startXvfb();
for (let i = 0; i < 3; i++) {
const sandbox = makeSandbox();
copyFileSync('bench/fixtures/notes.md', join(sandbox.dir, 'notes.md'));
const port = await freePort();
const env = appEnv(sandbox, xvfb.display, { QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}` });
const t0 = Date.now();
const BIN = process.env.BIN || TOVA; const proc = spawn(BIN, process.env.BIN ? [] : ['notes.md'], { env, cwd: sandbox.dir, stdio: 'ignore' });
await waitFor(async () => (await fetch(`http://127.0.0.1:${port}/json/version`)).ok, { timeout: 30000 });
const browser = await chromium.connectOverCDP(`http://127.0.0.1:${port}`, { noDefaults: true });
const page = await waitFor(() => browser.contexts()[0].pages()[0], { timeout: 30000 });
await waitFor(() => page.evaluate((f) => performance.getEntriesByName(f ? 'first-paint' : 'tova:first-preview-painted').length > 0, !!process.env.BIN), { timeout: 30000 });
const r = await page.evaluate(() => {
  const n = performance.getEntriesByType('navigation')[0];
  const o = performance.timeOrigin;
  const at = (x) => Math.round(o + x);
  const out = { navStart: at(0), fetchStart: at(n.fetchStart), responseEnd: at(n.responseEnd), domInteractive: at(n.domInteractive), domContentLoaded: at(n.domContentLoadedEventEnd) };
  for (const e of performance.getEntriesByType('paint')) out[e.name] = at(e.startTime);
  for (const e of performance.getEntriesByType('mark')) out[e.name] = at(e.startTime);
  return out;
});
console.log(Object.entries(r).sort((a, b) => a[1] - b[1]).map(([k, v]) => `${k}=${v - t0}`).join(' '));
await browser.close(); proc.kill('SIGTERM'); await new Promise((r) => proc.once('exit', r)); sandbox.cleanup();
}
await xvfb.stop();
