// Display formulas that are wider than the preview: broken at their top-level operators
// into several rows (math-wrap.js), or scaled down when that is impossible or not
// enough. Formulas never scroll sideways. Every pass starts from the formula's source
// in data-tex, so a formula goes back to one line when the preview widens again.
import { isMultiLine, wrapMultiLineToFitSteps, wrapTexToFitSteps } from './math-wrap.js';

/** Overflow up to this many px is left alone: a numbered environment's empty number column. */
const SLACK = 4;
/** Room kept free beside the equation number, and the step by which the allowed width shrinks per attempt. */
const MARGIN = 12;
const STEP = 16;
const ATTEMPTS = 12;
/** Smallest font size a scaled formula gets, in px. */
const MIN_FONT = 8;
/** Quiet time after the last size change of the preview before formulas are fitted again, in ms. */
export const RESIZE_DEBOUNCE_MS = 150;

// Marks a container this module changed, so that the next pass knows to restore it.
const FIT_ATTR = 'data-fit';
/** Overflowing formulas away from the view are fitted this many at a time, one batch per task. */
const LATER_BATCH = 16;

const DISPLAY_OPTIONS = Object.freeze({ displayMode: true, throwOnError: false, trust: false, strict: false });

const tagOf = (display) => display.querySelector('.katex-tag, .tag');

function decodeTex(container) {
  try {
    return decodeURIComponent(container.getAttribute('data-tex') || '');
  } catch (err) {
    console.warn('display formula: undecodable source', err);
    return '';
  }
}

/**
 * Whether the first row of a broken formula clears its equation number: the rightmost
 * edge of the visible pieces level with the number stays 2 px left of it.
 */
function firstRowFits(display) {
  const tag = tagOf(display);
  if (!tag) return true;
  const left = display.getBoundingClientRect().left;
  const tagBox = tag.getBoundingClientRect();
  const html = display.querySelector('.katex-html') || display;
  let right = -Infinity;
  for (const el of html.querySelectorAll('*')) {
    if (el.firstElementChild || tag.contains(el)) continue;
    const box = el.getBoundingClientRect();
    if (box.width === 0 || Math.abs(box.top - tagBox.top) > 12) continue;
    right = Math.max(right, box.right - left);
  }
  return right <= tagBox.left - left - 2;
}

/** The font size in px that scales a display element down to its visible width, or null when it fits (reads only). */
function fittingFontSize(display, win) {
  const content = display.scrollWidth;
  const visible = display.clientWidth;
  if (content <= visible + 1) return null;
  const base = parseFloat(win.getComputedStyle(display).fontSize) || 16;
  return Math.max(MIN_FONT, (base * visible / content) * 0.98);
}

/**
 * Scales a display element down to its visible width; KaTeX sizes everything in em, so
 * the whole formula shrinks evenly. Never below MIN_FONT px.
 */
export function fitOne(display, win = display.ownerDocument.defaultView) {
  const size = fittingFontSize(display, win);
  if (size !== null) display.style.fontSize = `${size}px`;
}

/**
 * The fitting of display formulas. `libs`: the page's library loader (nothing happens
 * before KaTeX is loaded). Subscribes to "preview-mounted" (order -10: breaking changes
 * the heights others measure) and "math-typeset".
 */
export function createMathFit({ win, doc, libs, events }) {
  const katexLib = () => {
    const lib = libs.get('katex');
    return lib ? lib.katex : null;
  };

  /** Renders tex into container; the new display element, or null when KaTeX failed. */
  function renderInto(katex, container, tex) {
    try {
      katex.render(tex, container, DISPLAY_OPTIONS);
    } catch (err) {
      console.warn('display formula: render failed', err);
      return null;
    }
    if (container.querySelector('.katex-error')) return null;
    return container.querySelector('.katex-display');
  }

  /**
   * Off-screen measuring inside root (so the candidates have root's font size): an
   * invisible box in the flow, of no size and contained, so that it moves nothing. A
   * batch replaces the previous one. Made on first use, removed at the end of the pass.
   */
  function createProbe(katex, root) {
    let box = null;
    const remove = () => {
      if (box) box.remove();
      box = null;
    };
    /** The widths of several candidates: all rendered first, then all read (one layout). */
    function measureAll(texs) {
      if (!box) {
        box = doc.createElement('div');
        box.setAttribute('aria-hidden', 'true');
        box.style.cssText = 'display:block;width:0;height:0;margin:0;padding:0;border:0;overflow:hidden;contain:strict;visibility:hidden;pointer-events:none';
        root.append(box);
      }
      const slots = texs.map((tex) => {
        const slot = doc.createElement('span');
        slot.style.cssText = 'display:block;width:max-content;white-space:nowrap';
        try {
          katex.render(tex, slot, DISPLAY_OPTIONS);
        } catch (err) {
          console.warn('display formula: measuring failed', err);
          return null;
        }
        return slot;
      });
      box.replaceChildren(...slots.filter(Boolean));
      return slots.map((slot) => {
        if (!slot || slot.querySelector('.katex-error')) return null;
        const k = slot.querySelector('.katex');
        return k ? k.scrollWidth : null;
      });
    }
    return { measureAll, remove };
  }

  /**
   * Runs the breaking generators side by side: each round measures what every one still
   * asking wants (one TeX, or a list), all in one batch. Returns their results in order.
   */
  function runAll(gens, probe) {
    const steps = gens.map((g) => g.next());
    for (;;) {
      const asking = [];
      steps.forEach((step, i) => {
        if (!step.done) asking.push(i);
      });
      if (asking.length === 0) return steps.map((step) => step.value);
      const texs = asking.flatMap((i) => steps[i].value);
      const widths = probe.measureAll(texs);
      let at = 0;
      for (const i of asking) {
        const ask = steps[i].value;
        const n = Array.isArray(ask) ? ask.length : 1;
        const got = widths.slice(at, at + n);
        at += n;
        steps[i] = gens[i].next(Array.isArray(ask) ? got : got[0]);
      }
    }
  }

  /**
   * Breaks, or else scales, the overflowing formulas. All of them go through each stage
   * together, reads and writes in separate phases: break attempts (each measures its
   * candidates in batches and writes its results, then checks them in one read), then
   * the scaling of what still overflows.
   */
  function fitOverflowing(katex, over, probe) {
    const work = over.map(({ container, display }) => {
      const tex = decodeTex(container);
      const tag = tagOf(display);
      return {
        container,
        display,
        tex,
        steps: isMultiLine(tex) ? wrapMultiLineToFitSteps : wrapTexToFitSteps,
        allowed: display.clientWidth - (tag ? tag.getBoundingClientRect().width : 0) - MARGIN,
        // The room it is fitted to, read before the writes: neither the display's width
        // nor the container's font size depends on the formula's own size.
        room: roomOf(container, display),
        trying: Boolean(tex),
      };
    });
    for (let attempt = 0; attempt < ATTEMPTS; attempt++) {
      const trying = work.filter((w) => w.trying);
      if (trying.length === 0) break;
      const results = runAll(trying.map((w) => w.steps(w.tex, w.allowed)), probe);
      // Writes.
      const rendered = [];
      trying.forEach((w, i) => {
        w.trying = false;
        if (results[i] === null) return;
        const next = renderInto(katex, w.container, results[i]);
        if (!next) {
          // A break KaTeX cannot read must never replace a formula that it could.
          w.display = renderInto(katex, w.container, w.tex) || w.display;
          return;
        }
        w.display = next;
        w.container.setAttribute(FIT_ATTR, 'broken');
        rendered.push(w);
      });
      // Reads: an equation number still covered by the first row asks for a narrower break.
      for (const w of rendered) {
        if (firstRowFits(w.display)) continue;
        w.allowed -= STEP;
        w.trying = true;
      }
    }
    // A broken formula can still hold a row wider than the preview (a long fraction
    // without operators): it is scaled as well rather than cut off.
    const sizes = work.map((w) => fittingFontSize(w.display, win));
    work.forEach((w, i) => {
      if (sizes[i] === null) return;
      w.display.style.fontSize = `${sizes[i]}px`;
      if (!w.container.hasAttribute(FIT_ATTR)) w.container.setAttribute(FIT_ATTR, 'scaled');
    });
    for (const w of work) if (w.container.hasAttribute(FIT_ATTR)) fittedTo.set(w.container, w.room);
  }

  /**
   * Fits every display formula under root. Formulas that fit are only measured; those
   * a previous pass broke or scaled start again from their source at natural size.
   * Reads are batched before writes, so that the common case costs one layout.
   */
  // The latest pass over each root: batches of an older pass stop.
  const passes = new WeakMap();
  // Per container a pass changed: the room it was fitted to (see roomOf). Fitting the same
  // formula to the same room again gives the same result, so such a container is kept as
  // it is (a virtualised preview keeps the copies it had mounted while it scrolls).
  const fittedTo = new WeakMap();
  const roomOf = (container, display) => `${display.clientWidth}:${win.getComputedStyle(container).fontSize}`;

  function wrapDisplayMath(root, { belowLater = false } = {}) {
    const katex = katexLib();
    if (!katex || !root) return;
    const containers = root.querySelectorAll('.mdmath');
    if (containers.length === 0) return;

    // Which of the changed containers were fitted to the room they have now (reads only).
    const unchanged = new Set();
    for (const container of containers) {
      if (!container.hasAttribute(FIT_ATTR) || !fittedTo.has(container)) continue;
      const display = container.querySelector('.katex-display');
      if (display && display.clientWidth > 0 && fittedTo.get(container) === roomOf(container, display)) unchanged.add(container);
    }

    // Restore what an earlier pass changed (writes only).
    for (const container of containers) {
      if (!container.hasAttribute(FIT_ATTR) || unchanged.has(container)) continue;
      fittedTo.delete(container);
      const broken = container.getAttribute(FIT_ATTR) === 'broken';
      container.removeAttribute(FIT_ATTR);
      const display = container.querySelector('.katex-display');
      if (display) display.style.fontSize = '';
      const tex = decodeTex(container);
      if (broken && tex) renderInto(katex, container, tex);
    }

    // Measure (reads only): the formulas wider than their room.
    const over = [];
    for (const container of containers) {
      if (unchanged.has(container)) continue;
      const display = container.querySelector('.katex-display');
      if (!display) continue;
      const visible = display.clientWidth;
      // Not laid out (a hidden preview): nothing to fit to.
      if (visible === 0) continue;
      if (display.scrollWidth - visible > SLACK) over.push({ container, display });
    }
    if (over.length === 0) return;

    // What is on screen, and a screen around it, is fitted at once; the rest follows in
    // small batches, so that a document with many wide formulas never holds the page. A
    // later pass over the same root drops the batches still waiting.
    // belowLater (a virtualised mount): what lies below the preview's view is fitted on
    // the next frame instead, so that the frame which lays out newly mounted blocks does
    // not lay their formulas out a second time; nothing above the view moves when those
    // heights change.
    const height = win.innerHeight;
    const viewBottom = belowLater ? doc.getElementById('preview').getBoundingClientRect().bottom : 2 * height;
    const now = [];
    const later = [];
    for (const item of over) {
      const box = item.display.getBoundingClientRect();
      (box.bottom > -height && box.top < viewBottom ? now : later).push(item);
    }
    const pass = (passes.get(root) || 0) + 1;
    passes.set(root, pass);
    fitBatch(katex, root, now);
    const schedule = (fn) => (belowLater ? win.requestAnimationFrame(fn) : win.setTimeout(fn, 0));
    const next = () => {
      if (passes.get(root) !== pass || !root.isConnected) return;
      if (fitBatch(katex, root, later.splice(0, LATER_BATCH).filter(({ container }) => container.isConnected))) {
        events.emit('math-fitted', { element: root });
      }
      if (later.length > 0) schedule(next);
    };
    if (later.length > 0) schedule(next);
  }

  /** Fits the given overflowing formulas under root, with one measuring probe; whether there were any. */
  function fitBatch(katex, root, items) {
    if (items.length === 0) return false;
    const probe = createProbe(katex, root);
    try {
      fitOverflowing(katex, items, probe);
    } finally {
      probe.remove();
    }
    return true;
  }

  /**
   * Fits the whole preview again RESIZE_DEBOUNCE_MS after the last change of its width,
   * or of its font size (the preview's zoom): either changes how wide every formula is
   * against its room.
   */
  let watching = false;
  function watchWrapResize() {
    const preview = doc.getElementById('preview');
    if (watching || !preview || typeof win.ResizeObserver !== 'function') return;
    watching = true;
    let timer = null;
    let width = preview.clientWidth;
    let font = preview.style.fontSize;
    const refit = () => {
      if (timer !== null) win.clearTimeout(timer);
      timer = win.setTimeout(() => {
        timer = null;
        wrapDisplayMath(preview);
      }, RESIZE_DEBOUNCE_MS);
    };
    new win.ResizeObserver(() => {
      // A change of height alone is no reason.
      if (preview.clientWidth === width) return;
      width = preview.clientWidth;
      refit();
    }).observe(preview);
    new win.MutationObserver(() => {
      if (preview.style.fontSize === font) return;
      font = preview.style.fontSize;
      refit();
    }).observe(preview, { attributes: true, attributeFilter: ['style'] });
  }

  events.on('preview-mounted', ({ element, mode }) => wrapDisplayMath(element, { belowLater: mode === 'virtual' }), { order: -10, name: 'display-math breaking' });
  events.on('math-typeset', ({ element }) => wrapDisplayMath(element), { name: 'display-math breaking' });
  watchWrapResize();

  return { wrapDisplayMath, watchWrapResize };
}
