// Display formulas that are wider than the preview: broken at their top-level operators
// into several rows (math-wrap.js), or scaled down when that is impossible or not
// enough. Formulas never scroll sideways. Every pass starts from the formula's source
// in data-tex, so a formula goes back to one line when the preview widens again.
import { isMultiLine, wrapMultiLineToFit, wrapTexToFit } from './math-wrap.js';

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

/**
 * Scales a display element down to its visible width; KaTeX sizes everything in em, so
 * the whole formula shrinks evenly. Never below MIN_FONT px.
 */
export function fitOne(display, win = display.ownerDocument.defaultView) {
  const content = display.scrollWidth;
  const visible = display.clientWidth;
  if (content <= visible + 1) return;
  const base = parseFloat(win.getComputedStyle(display).fontSize) || 16;
  display.style.fontSize = `${Math.max(MIN_FONT, (base * visible / content) * 0.98)}px`;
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
   * An off-screen measuring element inside root (so it has root's font size), made on
   * first use. Its box is contained and of no size, so measuring lays out only the probe.
   */
  function createProbe(katex, root) {
    let box = null;
    let probe = null;
    const measure = (tex) => {
      if (!box) {
        box = doc.createElement('div');
        box.setAttribute('aria-hidden', 'true');
        box.style.cssText = 'position:absolute;left:-100000px;top:0;width:0;height:0;overflow:hidden;contain:strict;visibility:hidden;pointer-events:none';
        probe = doc.createElement('span');
        probe.style.cssText = 'position:absolute;left:0;top:0;white-space:nowrap';
        box.append(probe);
        root.append(box);
      }
      try {
        katex.render(tex, probe, DISPLAY_OPTIONS);
      } catch (err) {
        console.warn('display formula: measuring failed', err);
        return null;
      }
      if (probe.querySelector('.katex-error')) return null;
      const el = probe.querySelector('.katex');
      return el ? el.scrollWidth : null;
    };
    const remove = () => {
      if (box) box.remove();
      box = null;
    };
    return { measure, remove };
  }

  /** Breaks, or else scales, one overflowing formula. */
  function fitContainer(katex, container, display, tex, measure) {
    let current = display;
    if (tex) {
      const wrap = isMultiLine(tex) ? wrapMultiLineToFit : wrapTexToFit;
      const tag = tagOf(current);
      let allowed = current.clientWidth - (tag ? tag.getBoundingClientRect().width : 0) - MARGIN;
      for (let attempt = 0; attempt < ATTEMPTS; attempt++) {
        const broken = wrap(tex, allowed, measure);
        if (broken === null) break;
        const next = renderInto(katex, container, broken);
        if (!next) {
          // A break KaTeX cannot read must never replace a formula that it could.
          current = renderInto(katex, container, tex) || current;
          break;
        }
        current = next;
        container.setAttribute(FIT_ATTR, 'broken');
        if (firstRowFits(current)) break;
        allowed -= STEP;
      }
    }
    // A broken formula can still hold a row wider than the preview (a long fraction
    // without operators): it is scaled as well rather than cut off.
    fitOne(current, win);
    if (current.style.fontSize && !container.hasAttribute(FIT_ATTR)) container.setAttribute(FIT_ATTR, 'scaled');
  }

  /**
   * Fits every display formula under root. Formulas that fit are only measured; those
   * a previous pass broke or scaled start again from their source at natural size.
   * Reads are batched before writes, so that the common case costs one layout.
   */
  function wrapDisplayMath(root) {
    const katex = katexLib();
    if (!katex || !root) return;
    const containers = root.querySelectorAll('.mdmath');
    if (containers.length === 0) return;

    // Restore what an earlier pass changed (writes only).
    for (const container of containers) {
      if (!container.hasAttribute(FIT_ATTR)) continue;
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
      const display = container.querySelector('.katex-display');
      if (!display) continue;
      const visible = display.clientWidth;
      // Not laid out (a hidden preview): nothing to fit to.
      if (visible === 0) continue;
      if (display.scrollWidth - visible > SLACK) over.push({ container, display });
    }
    if (over.length === 0) return;

    const probe = createProbe(katex, root);
    try {
      for (const { container, display } of over) {
        if (!container.isConnected) continue;
        fitContainer(katex, container, display, decodeTex(container), probe.measure);
      }
    } finally {
      probe.remove();
    }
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

  events.on('preview-mounted', ({ element }) => wrapDisplayMath(element), { order: -10, name: 'display-math breaking' });
  events.on('math-typeset', ({ element }) => wrapDisplayMath(element), { name: 'display-math breaking' });
  watchWrapResize();

  return { wrapDisplayMath, watchWrapResize };
}
