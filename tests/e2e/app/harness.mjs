// Starts the real desktop application under its own Xvfb with Qt WebEngine's
// remote-debugging port and connects playwright-core to it over CDP.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, chmodSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { createServer } from 'node:net';
import { fileURLToPath } from 'node:url';
import { before, after } from 'node:test';
import { chromium } from 'playwright-core';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
export const TOVA = join(ROOT, 'build/tova');

export function freePort() {
  return new Promise((res, rej) => {
    const srv = createServer();
    srv.unref();
    srv.on('error', rej);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => res(port));
    });
  });
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function waitFor(fn, { timeout = 15000, interval = 50, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    try {
      const v = await fn();
      if (v) return v;
    } catch (e) {
      last = e;
    }
    await sleep(interval);
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
}

// One Xvfb server per test file; -displayfd picks a free display number.
export function startXvfb() {
  return new Promise((res, rej) => {
    const proc = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
    });
    let buf = '';
    let err = '';
    proc.stderr.on('data', (d) => (err += d));
    proc.stdio[3].on('data', (d) => {
      buf += d;
      if (buf.includes('\n')) res({ display: `:${buf.trim()}`, stop: () => stopProcess(proc) });
    });
    proc.on('exit', (code) => rej(new Error(`Xvfb exited (${code}): ${err}`)));
  });
}

function stopProcess(proc, signal = 'SIGTERM') {
  return new Promise((res) => {
    if (proc.exitCode !== null || proc.signalCode !== null) return res();
    const t = setTimeout(() => proc.kill('SIGKILL'), 5000);
    proc.once('exit', () => {
      clearTimeout(t);
      res();
    });
    proc.kill(signal);
  });
}

// Starts one Xvfb for the calling test file (before its first test, stopped after the
// last); the answer's `display` is set once it runs.
export function useXvfb() {
  const screen = { display: null };
  let server;
  before(async () => {
    server = await startXvfb();
    screen.display = server.display;
  });
  after(async () => {
    await server?.stop();
  });
  return screen;
}

/**
 * One Xvfb and one application shared by every test of the calling file: started
 * before the first test with the options `opts(sandbox)` answers (it may prepare files
 * in the sandbox), stopped after the last. The answer's `app`, `main` (the booted main
 * page) and `sandbox` are set once it runs.
 */
export function useSharedApp(opts = () => ({})) {
  const shared = { app: null, main: null, sandbox: null };
  let server;
  before(async () => {
    server = await startXvfb();
    shared.sandbox = makeSandbox();
    shared.app = await launchApp({ sandbox: shared.sandbox, display: server.display, ...opts(shared.sandbox) });
    shared.main = await shared.app.pageFor('main');
    await waitBooted(shared.main);
  });
  after(async () => {
    await shared.app?.stop();
    shared.sandbox?.cleanup();
    await server?.stop();
  });
  return shared;
}

// Runs `fn(app, sandbox)` against the application launched in a fresh sandbox with the
// options `opts(sandbox)` answers; stops it and removes the sandbox afterwards.
export async function withApp(display, opts, fn) {
  const sandbox = makeSandbox();
  try {
    const app = await launchApp({ sandbox, display, ...opts(sandbox) });
    try {
      await fn(app, sandbox);
    } finally {
      await app.stop();
    }
  } finally {
    sandbox.cleanup();
  }
}

// A private HOME and XDG_RUNTIME_DIR isolate caches, storage and the single-instance socket.
export function makeSandbox() {
  const dir = mkdtempSync(join(tmpdir(), 'tova-e2e-'));
  const home = join(dir, 'home');
  const runtime = join(dir, 'runtime');
  mkdirSync(home);
  mkdirSync(runtime);
  chmodSync(runtime, 0o700);
  return { dir, home, runtime, cleanup: () => rmSync(dir, { recursive: true, force: true }) };
}

export function appEnv(sandbox, display, extra = {}) {
  const env = { ...process.env, HOME: sandbox.home, XDG_RUNTIME_DIR: sandbox.runtime, DISPLAY: display };
  delete env.WAYLAND_DISPLAY;
  delete env.QTWEBENGINE_REMOTE_DEBUGGING;
  return { ...env, ...extra };
}

// Runs a process to completion (used for second launches).
export function runToExit(args, { env, cwd, timeout = 10000 } = {}) {
  return new Promise((res, rej) => {
    const started = Date.now();
    const proc = spawn(TOVA, args, { env, cwd, stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    proc.stdout.on('data', (d) => (out += d));
    proc.stderr.on('data', (d) => (out += d));
    const t = setTimeout(() => {
      proc.kill('SIGKILL');
      rej(new Error(`second launch did not exit within ${timeout} ms:\n${out}`));
    }, timeout);
    proc.on('exit', (code) => {
      clearTimeout(t);
      res({ code, ms: Date.now() - started, out });
    });
  });
}

/**
 * Starts build/tova and connects over CDP. Returns { browser, context, proc, port,
 * pageFor(label), stop() }. `args` are command-line arguments, `cwd` its folder.
 */
export async function launchApp({ args = [], cwd, env: extraEnv = {}, sandbox, display, ownGroup = false } = {}) {
  const port = await freePort();
  const env = appEnv(sandbox, display, { QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`, ...extraEnv });
  // ownGroup: the application and its engine's processes in a process group of their own.
  const proc = spawn(TOVA, args, { env, cwd: cwd ?? sandbox.dir, stdio: ['ignore', 'pipe', 'pipe'], detached: ownGroup });
  let log = '';
  proc.stdout.on('data', (d) => (log += d));
  proc.stderr.on('data', (d) => (log += d));
  const exited = new Promise((r) => proc.once('exit', r));

  await waitFor(
    async () => {
      if (proc.exitCode !== null) throw new Error(`tova exited early (${proc.exitCode}):\n${log}`);
      const r = await fetch(`http://127.0.0.1:${port}/json/version`);
      return r.ok;
    },
    { timeout: 30000, what: 'the remote-debugging port' },
  );
  const browser = await chromium.connectOverCDP(`http://127.0.0.1:${port}`, { noDefaults: true });
  const context = browser.contexts()[0];

  async function labelOf(page) {
    try {
      return await page.evaluate(() => window.__TOVA__ && window.__TOVA__.label);
    } catch {
      return undefined;
    }
  }

  return {
    browser,
    context,
    proc,
    port,
    env,
    exited,
    log: () => log,
    /** The page of the window labelled `label`, waiting until it exists and has booted. */
    async pageFor(label, { timeout = 20000 } = {}) {
      return waitFor(
        async () => {
          for (const p of context.pages()) {
            if ((await labelOf(p)) === label) return p;
          }
          return null;
        },
        { timeout, what: `window "${label}"` },
      );
    },
    async labels() {
      const out = [];
      for (const p of context.pages()) {
        const l = await labelOf(p);
        if (l) out.push(l);
      }
      return out.sort();
    },
    async stop() {
      try {
        await browser.close();
      } catch {
        /* the app may be gone already */
      }
      await stopProcess(proc);
    },
  };
}

/**
 * Waits until the page's boot sequence has finished. Polls with evaluate: Playwright's
 * waitForSelector relies on DOM APIs that the application's engine lacks.
 */
export function waitBooted(page, timeout = 30000) {
  return waitFor(() => page.evaluate(() => Boolean(window.tova && window.tova.state.booted)), {
    timeout,
    what: 'the page to boot',
  });
}

/** Calls a host command from a page; resolves {ok, value} or {ok:false, error}. */
export function invoke(page, cmd, args) {
  return page.evaluate(
    ([c, a]) =>
      window.__TOVA__.invoke(c, a).then(
        (value) => ({ ok: true, value }),
        (error) => ({ ok: false, error: String(error) }),
      ),
    [cmd, args],
  );
}

/** The web-storage mirror of an AI configuration and its key (in the secret store), in one window's page. */
export async function configureAi(page, endpoint) {
  await page.evaluate(async (url) => {
    localStorage.setItem('md-ai-provider', 'openai');
    localStorage.setItem('md-ai-endpoint', url);
    localStorage.setItem('md-ai-model', 'test-model');
    localStorage.setItem('md-ai-temp', '0.2');
    await window.tova.secrets.set('md-ai-key', 'sk-test');
  }, endpoint);
}
