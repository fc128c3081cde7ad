// Shared set-up of the standalone page tests: the built page, Debian's Chromium with a
// fresh profile, CSP and error collection, and a fake desktop-host bridge.
import { existsSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
// TOVA_PAGE_FILE lets parallel work test its own build of the page.
export const PAGE_FILE = process.env.TOVA_PAGE_FILE || join(ROOT, 'build/index.html');
export const PAGE_URL = pathToFileURL(PAGE_FILE).href;

const CHROMIUM_ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--no-first-run',
];

function newestMtime(dir) {
  let newest = 0;
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const p = join(dir, entry.name);
    newest = Math.max(newest, entry.isDirectory() ? newestMtime(p) : statSync(p).mtimeMs);
  }
  return newest;
}

/** Builds build/index.html when it is missing or older than its sources; a page named by TOVA_PAGE_FILE is used as it is. */
export async function ensureBuilt() {
  if (process.env.TOVA_PAGE_FILE) {
    if (!existsSync(PAGE_FILE)) throw new Error(`TOVA_PAGE_FILE names no file: ${PAGE_FILE}`);
    return;
  }
  const sources = Math.max(newestMtime(join(ROOT, 'src')), newestMtime(join(ROOT, 'tools/build-html')));
  if (existsSync(PAGE_FILE) && statSync(PAGE_FILE).mtimeMs >= sources) return;
  const { buildPage, writePage } = await import(pathToFileURL(join(ROOT, 'tools/build-html/build.mjs')).href);
  writePage(PAGE_FILE, await buildPage());
}

/**
 * Every language's string table, read from the sources (the page carries only Chinese and
 * English, and loads another language's table when it is chosen).
 */
export function stringTables() {
  const dir = join(ROOT, 'src/app/i18n');
  return Object.fromEntries(readdirSync(dir).filter((f) => f.endsWith('.json') && f !== 'labels.json')
    .map((f) => [f.slice(0, -'.json'.length), JSON.parse(readFileSync(join(dir, f), 'utf8'))]));
}

/** Debian's Chromium; Playwright gives every launch a fresh temporary profile. */
export async function launchBrowser() {
  await ensureBuilt();
  return chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });
}

// Runs before any page script: records CSP violations from the first byte on.
function recordViolations() {
  window.__violations = [];
  document.addEventListener('securitypolicyviolation', (e) => {
    window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`);
  });
}

// A stand-in for the host's bridge: answers commands from a table, records calls,
// and lets the test fire host events with window.__emit(name, payload). With `early`, it
// asks the host's early questions as the document is created, as the host's bridge does
// (the window's file, then its text, claim and time), and hands their answers out.
function installFakeBridge({ label, answers, early: asksEarly = false }) {
  const handlers = new Map();
  const closeHandlers = [];
  window.__calls = [];
  // The answer table itself: a test may change an answer while the page runs.
  window.__answers = answers;
  window.__windowOps = [];
  window.__opened = [];
  // An answer { hold: value } waits until the test calls window.__release(cmd).
  const held = new Map();
  window.__release = (cmd) => (held.get(cmd) || []).splice(0).forEach((go) => go());
  window.__emit = (name, payload) => (handlers.get(name) || []).forEach((h) => h(payload));
  window.__requestClose = async () => {
    let kept = false;
    for (const h of closeHandlers) await h({ preventDefault: () => { kept = true; } });
    return kept;
  };
  // The host's secret store, in memory, unless the table answers its operations itself.
  const secrets = new Map();
  const secretOps = {
    'shell:secret-get': ({ name }) => (secrets.has(name) ? secrets.get(name) : null),
    'shell:secret-set': ({ name, value }) => { secrets.set(name, String(value)); return null; },
    'shell:secret-delete': ({ name }) => { secrets.delete(name); return null; },
  };
  const asked = new Map();
  const earlyKey = (name, args) => `${name} ${JSON.stringify(args ?? {})}`;
  const askEarly = (name, args = {}) => {
    const answer = window.__TOVA__.invoke(name, args);
    answer.catch(() => {});
    asked.set(earlyKey(name, args), answer);
    return answer;
  };
  window.__TOVA__ = Object.freeze({
    label,
    early(name, args) {
      const answer = asked.get(earlyKey(name, args));
      asked.delete(earlyKey(name, args));
      return answer || null;
    },
    peek: (name, args) => asked.get(earlyKey(name, args)) || null,
    invoke(cmd, args) {
      window.__calls.push([cmd, args]);
      if (Object.hasOwn(secretOps, cmd) && !Object.hasOwn(answers, cmd)) return Promise.resolve(secretOps[cmd](args || {}));
      const a = Object.prototype.hasOwnProperty.call(answers, cmd) ? answers[cmd] : null;
      if (a && typeof a === 'object' && 'error' in a) return Promise.reject(a.error);
      if (a && typeof a === 'object' && 'hold' in a) {
        return new Promise((resolve) => {
          if (!held.has(cmd)) held.set(cmd, []);
          held.get(cmd).push(() => resolve(a.hold));
        });
      }
      return Promise.resolve(a && typeof a === 'object' && 'value' in a ? a.value : a);
    },
    listen(name, handler) {
      if (!handlers.has(name)) handlers.set(name, []);
      handlers.get(name).push(handler);
      return () => handlers.set(name, handlers.get(name).filter((h) => h !== handler));
    },
    window: Object.freeze({
      onCloseRequested(h) {
        closeHandlers.push(h);
        return () => {};
      },
      close: () => window.__windowOps.push('close'),
      setSize: (w, h) => window.__windowOps.push(`setSize ${w} ${h}`),
      setMinSize: (w, h) => window.__windowOps.push(`setMinSize ${w} ${h}`),
      startDragging: () => window.__windowOps.push('startDragging'),
      setFullscreen: (on) => window.__windowOps.push(`setFullscreen ${on}`),
      isFullscreen: () => Promise.resolve(false),
    }),
    openUrl: (url) => window.__opened.push(url),
  });
  if (asksEarly) {
    askEarly('take_window_file').then((path) => {
      if (typeof path === 'string' && path !== '') for (const name of ['read_file_text', 'claim_file', 'file_mtime']) askEarly(name, { path });
    }, () => {});
    askEarly('app_icon_path');
    askEarly('take_viewer_content');
  }
}

function seedStorage(entries) {
  for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
}

/**
 * Opens the page in a new context. Options: colorScheme, storage (web storage seeded
 * before the head script runs), bridge ({ label, answers } for a fake host), initScripts
 * ([fn, arg] run before page scripts), url, waitBoot (default true), clock (true: the
 * page's timers, animation frames and dates run on Playwright's clock, stopped from the
 * first script on; they move only as far as the test runs it with page.clock.runFor(ms),
 * however slowly the machine runs).
 * Returns { context, page, errors } where errors collects uncaught page errors.
 */
export async function openPage(browser, opts = {}) {
  const { colorScheme = 'light', storage, bridge, initScripts = [], url = PAGE_URL, waitBoot = true, clock = false } = opts;
  const context = await browser.newContext({ colorScheme, viewport: { width: 1200, height: 750 } });
  if (clock) {
    await context.clock.install();
    await context.clock.pauseAt(Date.now());
  }
  await context.addInitScript(recordViolations);
  if (storage) await context.addInitScript(seedStorage, storage);
  if (bridge) await context.addInitScript(installFakeBridge, { label: 'main', answers: {}, ...bridge });
  for (const [fn, arg] of initScripts) await context.addInitScript(fn, arg);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (err) => errors.push(err.message));
  page.on('console', (msg) => {
    if (msg.type() === 'error' && /Content.Security.Policy/i.test(msg.text())) errors.push(msg.text());
  });
  await page.goto(url);
  if (waitBoot) await page.waitForFunction(() => window.tova && window.tova.state.booted);
  return { context, page, errors };
}

export function violations(page) {
  return page.evaluate(() => window.__violations);
}

/** Fires a host event at the page's stand-in bridge, as the host would send it. */
export function emit(page, name, payload) {
  return page.evaluate(([n, p]) => window.__emit(n, p), [name, payload]);
}

export function calls(page) {
  return page.evaluate(() => window.__calls);
}

/**
 * Waits until the preview's render counter (data-render-gen) has stood still for ms: the
 * start's later renders (the whole after the first screen, the one after the formula
 * library) are over.
 */
export function waitRendersQuiet(page, ms = 500) {
  return page.waitForFunction((quietMs) => {
    const gen = document.getElementById('preview').dataset.renderGen;
    const now = performance.now();
    // A preview that never rendered has no counter: it stands still from the first look.
    if (window.__genAt === undefined || window.__gen !== gen) Object.assign(window, { __gen: gen, __genAt: now });
    return now - window.__genAt > quietMs;
  }, ms, { polling: 100 });
}
