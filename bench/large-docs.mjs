// Large-document benchmark in the real application under Xvfb, for generated documents of
// 100 KB, 1 MB and 5 MB, each in a launch of its own (a fresh home folder each):
//   (a) a key typed into a paragraph in the middle of the document (a real key event through
//       the debugging port) → the frame after the preview shows it; median of several keys;
//   (b) spawn → the frame after the document's first heading is in the preview;
//   (c) frames over 50 ms while the preview is scrolled from top to bottom in steps, one
//       step per animation frame, and in the half second after the last step;
//   (d) peak memory of the process tree over the whole launch (PSS, RSS beside it).
// Figures are printed beside the goals; nothing fails on them. Every stage has a time
// limit and prints "did not finish within N s" instead of waiting for ever.
// BENCH_PROFILE=<folder> also records a CPU profile of the page over the keys and over the
// scroll of each size (<folder>/<size>-keys.cpuprofile, -scroll.cpuprofile; DevTools opens them).
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startXvfb, makeSandbox, launchApp, waitFor } from '../tests/e2e/app/harness.mjs';
import { generateLargeDoc } from '../tests/helpers/large-doc-gen.mjs';
import { median, sampleTreeMemory } from './lib/proc.mjs';

const KiB = 1024;
const MiB = 1024 * KiB;
const SIZES = (process.env.BENCH_SIZES || `${100 * KiB},${MiB},${5 * MiB}`).split(',').map(Number);
const KEYS = Number(process.env.BENCH_KEYS || 5);
const SCROLL_STEPS = Number(process.env.BENCH_SCROLL_STEPS || 300);
// Frames watched after the last step, while the preview mounts what the scroll stopped at.
const SETTLE_FRAMES = 30;
const LONG_FRAME_MS = 50;
const PROFILE_DIR = process.env.BENCH_PROFILE || null;
// Seconds allowed per stage; generous, since the machine is shared.
const LIMIT = { open: 120, key: 30, settle: 60, scroll: 180 };
// The preview's render counter standing still this long means the renders after an
// input (debounce, window extensions) are over.
const QUIET_MS = 1200;
const TITLE = 'Large document';

class Overdue extends Error {}

/** `promise`, or an Overdue error naming `what` after `seconds`. */
function within(seconds, promise, what) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Overdue(`did not finish within ${seconds} s (${what})`)), seconds * 1000);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

const sizeName = (bytes) => (bytes >= MiB ? `${+(bytes / MiB).toFixed(1)} MB` : `${Math.round(bytes / KiB)} KB`);

/** The page showing the document, once its first heading is in the preview; with the time of that frame. */
async function firstHeading(app) {
  return waitFor(async () => {
    for (const page of app.context.pages()) {
      const at = await page.evaluate((title) => {
        const h1 = document.querySelector('#preview h1');
        if (!h1 || !h1.textContent.includes(title)) return null;
        const mark = performance.getEntriesByName('tova:first-preview-painted')[0];
        // Without the mark (the heading came with a later mount) the time is now.
        return performance.timeOrigin + (mark ? mark.startTime : performance.now());
      }, TITLE).catch(() => null);
      if (at) return { page, at };
    }
    return null;
  }, { timeout: LIMIT.open * 1000, interval: 25, what: 'the first heading' });
}

/** Waits until the preview's render counter has stood still for QUIET_MS. */
function rendersQuiet(page) {
  return waitFor(() => page.evaluate((quietMs) => {
    const gen = document.getElementById('preview').dataset.renderGen;
    const now = performance.now();
    if (window.__benchGen !== gen) Object.assign(window, { __benchGen: gen, __benchGenAt: now });
    return now - window.__benchGenAt > quietMs;
  }, QUIET_MS), { timeout: LIMIT.settle * 1000, interval: 100, what: 'the renders to settle' });
}

/**
 * Puts the caret before the full stop of the paragraph nearest the middle of the text
 * ("… and ends at marker P<n>.") and answers the text before the caret that the preview
 * shows ("marker P<n>").
 */
async function caretInTheMiddle(page) {
  return page.evaluate(() => {
    const { editor } = window.tova;
    const text = editor.value;
    const re = /marker P(\d+)\./g;
    re.lastIndex = Math.floor(text.length / 2);
    const m = re.exec(text);
    if (!m) throw new Error('no paragraph marker after the middle of the document');
    const at = m.index + m[0].length - 1;
    editor.setSelectionRange(at, at, true);
    editor.focus();
    return { want: m[0].slice(0, -1), at };
  });
}

/**
 * Clicks the text at offset, as a user placing the caret there would: the preview follows
 * the click (a caret set by a script moves only the editor).
 */
async function clickAt(page, at) {
  const point = await waitFor(() => page.evaluate((off) => {
    const c = window.tova.editor.view.coordsAtPos(off);
    return c ? { x: c.left, y: (c.top + c.bottom) / 2 } : null;
  }, at), { timeout: 10_000, interval: 50, what: 'the caret on screen' });
  await page.mouse.click(point.x, point.y);
}

/**
 * Types one key and answers the milliseconds from its keydown to the frame after the
 * preview first contains `want`.
 */
async function timeKey(page, key, want) {
  await page.evaluate((text) => {
    const preview = document.getElementById('preview');
    const probe = { t0: null, t1: null };
    window.__benchKey = probe;
    window.addEventListener('keydown', () => { probe.t0 = performance.now(); }, { capture: true, once: true });
    // Only what each mutation brought in is read: the whole preview's text, read at every
    // mutation, would cost the page more than the render being timed.
    const shows = (node) => Boolean(node && node.textContent && node.textContent.includes(text));
    const seen = new MutationObserver((records) => {
      if (probe.t0 === null) return;
      const found = records.some((r) => {
        if (r.type === 'characterData') return shows(r.target.parentNode);
        if ([...r.addedNodes].some(shows)) return true;
        // A text node added inside the paragraph: the paragraph tells.
        return r.addedNodes.length > 0 && r.target.nodeType === 1 && shows(r.target.closest('p'));
      });
      if (!found) return;
      seen.disconnect();
      requestAnimationFrame(() => { probe.t1 = performance.now(); });
    });
    seen.observe(preview, { childList: true, subtree: true, characterData: true });
  }, want);
  await page.keyboard.press(key);
  const probe = await within(LIMIT.key, waitFor(
    () => page.evaluate(() => (window.__benchKey.t1 === null ? null : window.__benchKey)),
    { timeout: LIMIT.key * 1000 + 1000, interval: 20, what: 'the typed key in the preview' },
  ), 'key to preview');
  return probe.t1 - probe.t0;
}

/**
 * Scrolls the preview from top to bottom, one step per frame, then holds it there for
 * SETTLE_FRAMES more frames (what the preview does once the scrolling stops counts too);
 * answers the frame times and whether the preview shows the end after them.
 */
function scrollEndToEnd(page) {
  return page.evaluate(({ steps, settle }) => new Promise((resolve) => {
    const preview = document.getElementById('preview');
    preview.scrollTop = 0;
    const deltas = [];
    window.__benchScroll = deltas; // read back when the scroll runs out of time
    let last = 0;
    let i = 0;
    function frame(now) {
      if (last) deltas.push(now - last);
      last = now;
      if (i > steps + settle) {
        resolve({ deltas, reachedEnd: preview.scrollTop + preview.clientHeight >= preview.scrollHeight - 2 });
        return;
      }
      if (i <= steps) preview.scrollTop = Math.round(((preview.scrollHeight - preview.clientHeight) * i) / steps);
      i += 1;
      requestAnimationFrame(frame);
    }
    requestAnimationFrame(frame);
  }), { steps: SCROLL_STEPS, settle: SETTLE_FRAMES });
}

/**
 * With BENCH_PROFILE: a CPU profile of the page while `fn` runs, written as
 * <folder>/<name>.cpuprofile. Without it, fn alone.
 */
async function profiled(page, name, fn) {
  if (!PROFILE_DIR) return fn();
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  await cdp.send('Profiler.start');
  try {
    return await fn();
  } finally {
    const { profile } = await cdp.send('Profiler.stop');
    mkdirSync(PROFILE_DIR, { recursive: true });
    writeFileSync(join(PROFILE_DIR, `${name}.cpuprofile`), JSON.stringify(profile));
    await cdp.detach().catch(() => {});
  }
}

/** One launch with a document of `bytes`: the four figures, or the reason each is missing. */
async function measureSize(bytes, display) {
  const sandbox = makeSandbox();
  const file = join(sandbox.dir, `large-${bytes}.md`);
  writeFileSync(file, generateLargeDoc(bytes));
  const out = { key: null, open: null, scroll: null, memory: null };
  const started = Date.now();
  let app = null;
  let memory = null;
  try {
    app = await within(LIMIT.open, launchApp({ args: [file], sandbox, display }), 'launch');
    memory = sampleTreeMemory(app.proc.pid);
    const { page, at } = await within(LIMIT.open, firstHeading(app), 'first heading');
    out.open = at - started;

    await within(LIMIT.settle, rendersQuiet(page), 'renders after opening');
    const { want: base, at: caret } = await caretInTheMiddle(page);
    await within(LIMIT.settle, rendersQuiet(page), 'renders after placing the caret');
    await clickAt(page, caret);
    await within(LIMIT.settle, rendersQuiet(page), 'renders after clicking the caret\'s place');
    const typed = 'qxjkwvzy';
    const times = [];
    const tag = sizeName(bytes).replace(/\s+/g, '');
    try {
      await profiled(page, `${tag}-keys`, async () => {
        for (let i = 0; i < KEYS; i++) {
          const ch = typed[i % typed.length];
          times.push(await timeKey(page, ch, `${base}${typed.slice(0, i + 1)}.`));
          await within(LIMIT.settle, rendersQuiet(page), 'renders after a key');
        }
      });
      out.key = { median: median(times), all: times };
    } catch (err) {
      out.key = { error: err.message, all: times };
    }

    try {
      const { deltas, reachedEnd } = await within(LIMIT.scroll, profiled(page, `${tag}-scroll`, () => scrollEndToEnd(page)), 'scrolling');
      out.scroll = {
        long: deltas.filter((d) => d > LONG_FRAME_MS).length,
        frames: deltas.length,
        worst: Math.max(...deltas),
        reachedEnd,
      };
    } catch (err) {
      const done = await page.evaluate(() => window.__benchScroll || []).catch(() => []);
      const long = done.filter((d) => d > LONG_FRAME_MS).length;
      out.scroll = { error: `${err.message} (${done.length} of ${SCROLL_STEPS + SETTLE_FRAMES} frames, ${long} over 50 ms)` };
    }
  } catch (err) {
    const stage = out.open ? 'key' : 'open';
    if (!out.open) out.open = { error: err.message };
    out.key ??= { error: stage === 'key' ? err.message : 'not reached' };
    out.scroll ??= { error: 'not reached' };
  } finally {
    if (memory) {
      out.memory = memory.peak();
      memory.stop();
    }
    await app?.stop();
    sandbox.cleanup();
  }
  return out;
}

const cell = (v, fmt) => (v && typeof v === 'object' && 'error' in v ? v.error : v == null ? '–' : fmt(v));
const ms = (n) => `${n.toFixed(0)} ms`;

const xvfb = await startXvfb();
try {
  const results = new Map();
  for (const bytes of SIZES) {
    results.set(bytes, await measureSize(bytes, xvfb.display));
    process.stderr.write(`large-docs: ${sizeName(bytes)} done\n`);
  }
  const sizes = [...results.keys()];
  const rows = [
    ['(a) key → preview (median)', (r) => cell(r.key, (k) => ms(k.median))],
    ['(b) spawn → first heading', (r) => cell(r.open, ms)],
    ['(c) frames over 50 ms', (r) => cell(r.scroll, (s) => `${s.long} of ${s.frames} (worst ${s.worst.toFixed(0)} ms)${s.reachedEnd ? '' : ', end not reached'}`)],
    ['(d) peak PSS / RSS', (r) => cell(r.memory, (m) => `${(m.pss / KiB).toFixed(0)} / ${(m.rss / KiB).toFixed(0)} MiB`)],
  ];
  const small = results.get(100 * KiB);
  const big = results.get(5 * MiB);
  const num = (v, pick) => (v && !('error' in v) ? pick(v) : null);
  const keySmall = num(small?.key, (k) => k.median);
  const openSmall = typeof small?.open === 'number' ? small.open : null;
  const goals = [
    `under 600 ms at 100 KB; 5 MB within 1.2x of it${keySmall ? ` (${ms(1.2 * keySmall)})` : ''}`,
    `5 MB within 3x of 100 KB${openSmall ? ` (${ms(3 * openSmall)})` : ''}`,
    'none',
    '5 MB under 1.2 GB = 1144 MiB (PSS)',
  ];
  const widths = [28, ...sizes.map((b) => Math.max(12, ...rows.map(([, f]) => f(results.get(b)).length)) + 2)];
  const line = (cells) => cells.map((c, i) => String(c).padEnd(widths[i] ?? 0)).join('');
  console.log(`large documents: one launch per size under Xvfb; (a) median of ${KEYS} keys typed in the middle `
    + `(the edit debounce included), (c) ${SCROLL_STEPS} scroll steps, one per frame, and ${SETTLE_FRAMES} frames after them`);
  console.log(line(['figure', ...sizes.map(sizeName), 'goal']));
  rows.forEach(([name, f], i) => console.log(line([name, ...sizes.map((b) => f(results.get(b))), goals[i]])));
  if (small && big) {
    const keyBig = num(big.key, (k) => k.median);
    const openBig = typeof big.open === 'number' ? big.open : null;
    const pssBig = big.memory ? (big.memory.pss * KiB) / 1e9 : null;
    const ratio = (a, b) => (a && b ? `${(a / b).toFixed(2)}x` : '–');
    console.log(`5 MB against the goals: (a) ${ratio(keyBig, keySmall)} of 100 KB (goal 1.2x), 100 KB ${keySmall ? ms(keySmall) : '–'} (goal 600 ms); `
      + `(b) ${ratio(openBig, openSmall)} of 100 KB (goal 3x); (c) ${cell(big.scroll, (s) => String(s.long))} long frames (goal 0); `
      + `(d) ${pssBig ? `${pssBig.toFixed(2)} GB` : '–'} (goal 1.2 GB)`);
  }
  for (const [bytes, r] of results) {
    if (r.key?.all?.length) console.log(`  keys at ${sizeName(bytes)}: ${r.key.all.map((t) => t.toFixed(0)).join(', ')} ms`);
  }
} finally {
  await xvfb.stop();
}
