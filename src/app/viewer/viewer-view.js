// The viewer element ("mermaid-viewer"): one diagram or image, zoomed with the buttons,
// the keys and the wheel, panned by dragging, centred, fitted and shown full screen. In a
// document window it is a modal overlay; in a viewer window it is the whole page.
import {
  BUTTON_STEP, centredPan, DEFAULT_HEIGHT, DEFAULT_WIDTH, fitScale, imageNaturalSize, svgNaturalSize,
  WHEEL_STEP, zoomAt, zoomLabel,
} from './geometry.js';

export const FULLSCREEN_CLASS = 'mv-fs';
const DRAGGING_CLASS = 'mv-dragging';

/**
 * isWindow(): whether this page is a viewer window (closing then closes the window).
 * bridge: the shell's window interface for full screen; without the host the page's own
 * full-screen interface serves.
 */
export function createViewerElement({ win, doc, state, bridge, lang, isWindow }) {
  const el = (id) => doc.getElementById(id);
  const mask = el('mermaid-viewer');
  const card = mask.querySelector('.mv-card');
  const stage = el('mv-stage');
  const box = el('mv-content');
  const title = el('mv-title');
  const zoomText = el('mv-zoom');

  const view = {
    scale: 1,
    tx: 0,
    ty: 0,
    natural: { width: DEFAULT_WIDTH, height: DEFAULT_HEIGHT },
    content: null,
    bitmap: false,
    fit: 1,
    drag: null,
  };
  // Each new content supersedes what an image of the previous one still waits for.
  let contentSeq = 0;
  // How full screen was entered ('window' or 'page'), and whether the window already was.
  let fullscreenBy = null;
  let windowWasFullscreen = false;

  const shown = () => !mask.hidden;
  const stageSize = () => ({ width: stage.clientWidth, height: stage.clientHeight });
  const stageCentre = () => ({ x: stage.clientWidth / 2, y: stage.clientHeight / 2 });

  function relabelTitle() {
    const labels = lang.labels('viewer');
    const text = view.bitmap ? labels.imageTitle : labels.title;
    title.textContent = text || '';
  }
  lang.addDynamicLabels(relabelTitle);

  function applyPan() {
    box.style.transform = `translate(${view.tx}px, ${view.ty}px)`;
  }

  /** Draws the current view: an SVG is redrawn at its new size, so it stays sharp. */
  function display() {
    const w = view.natural.width * view.scale;
    const h = view.natural.height * view.scale;
    if (view.content) {
      view.content.setAttribute('width', String(w));
      view.content.setAttribute('height', String(h));
    }
    box.style.width = `${w}px`;
    box.style.height = `${h}px`;
    zoomText.textContent = zoomLabel(view.scale);
    applyPan();
  }

  /** Scale to fit, centred: on opening and on reset. */
  function recentre() {
    view.fit = fitScale(stageSize(), view.natural, view.bitmap);
    view.scale = view.fit;
    Object.assign(view, centredPan(stageSize(), view.natural, view.scale));
    display();
  }

  /** Centred at the current scale. */
  function centre() {
    Object.assign(view, centredPan(stageSize(), view.natural, view.scale));
    display();
  }

  /** Zooms by factor keeping the content under point (stage pixels; the stage centre by default) in place. */
  function zoomBy(factor, point = stageCentre()) {
    const next = zoomAt(view, factor, point);
    if (!next) return;
    Object.assign(view, next);
    display();
  }

  function sizeContent(natural) {
    view.natural = natural;
    view.content.setAttribute('width', String(natural.width));
    view.content.setAttribute('height', String(natural.height));
  }

  /**
   * Puts a copy of an SVG or an image into the stage; anything else leaves it empty.
   * Resolves once the natural size is known (an image's when it has loaded or failed).
   */
  function setContent(source) {
    const seq = ++contentSeq;
    box.replaceChildren();
    view.content = null;
    view.bitmap = false;
    view.natural = { width: DEFAULT_WIDTH, height: DEFAULT_HEIGHT };
    const name = source && source.nodeType === 1 ? source.localName.toLowerCase() : '';
    if (name === 'svg') {
      const copy = doc.importNode(source, true);
      copy.removeAttribute('style');
      view.content = copy;
      sizeContent(svgNaturalSize({
        width: source.getAttribute('width'),
        height: source.getAttribute('height'),
        viewBox: source.getAttribute('viewBox'),
      }));
      box.append(copy);
      relabelTitle();
      return Promise.resolve();
    }
    if (name !== 'img') {
      relabelTitle();
      return Promise.resolve();
    }
    const img = doc.createElement('img');
    img.alt = source.getAttribute('alt') || '';
    img.draggable = false;
    img.style.maxWidth = 'none';
    img.style.maxHeight = 'none';
    view.content = img;
    view.bitmap = true;
    relabelTitle();
    const src = source.getAttribute('src') || '';
    return new Promise((resolve) => {
      const done = () => {
        if (seq === contentSeq) sizeContent(imageNaturalSize(img.naturalWidth, img.naturalHeight));
        resolve();
      };
      img.addEventListener('load', done, { once: true });
      img.addEventListener('error', done, { once: true });
      box.append(img);
      if (src) img.src = src;
      else done();
    });
  }

  const nextFrame = () => new Promise((resolve) => win.requestAnimationFrame(() => resolve()));

  /**
   * Opens the viewer on an element (an SVG or an image): the overlay is shown first so
   * that the stage has a size, then the content is set and fitted in the next frame.
   * Resolves once the view is in place.
   */
  async function openViewer(element) {
    mask.hidden = false;
    const seq = contentSeq + 1;
    await setContent(element);
    await nextFrame();
    if (seq === contentSeq && shown()) recentre();
  }

  /** New content for the open viewer (a live diagram's update): the scale stays, the content is centred. */
  async function replaceContent(element) {
    if (!shown()) {
      await openViewer(element);
      return;
    }
    const seq = contentSeq + 1;
    await setContent(element);
    if (seq !== contentSeq) return;
    view.fit = fitScale(stageSize(), view.natural, view.bitmap);
    centre();
  }

  function relabelFullscreen() {
    lang.refreshDynamicLabels();
  }

  function markFullscreen(on) {
    mask.classList.toggle(FULLSCREEN_CLASS, on);
    relabelFullscreen();
  }

  async function enterFullscreen() {
    markFullscreen(true);
    try {
      if (state.bridge) {
        windowWasFullscreen = await bridge.window.isFullscreen();
        if (!windowWasFullscreen) await bridge.window.setFullscreen(true);
        fullscreenBy = 'window';
      } else {
        await card.requestFullscreen();
        fullscreenBy = 'page';
      }
    } catch (err) {
      console.warn('viewer: full screen failed:', err);
      fullscreenBy = null;
      markFullscreen(false);
    }
  }

  function leaveFullscreen() {
    if (!mask.classList.contains(FULLSCREEN_CLASS)) return;
    const by = fullscreenBy;
    fullscreenBy = null;
    markFullscreen(false);
    if (by === 'window' && !windowWasFullscreen) {
      Promise.resolve(bridge.window.setFullscreen(false)).catch((err) => console.warn('viewer: leaving full screen failed:', err));
    } else if (by === 'page' && doc.fullscreenElement) {
      doc.exitFullscreen().catch((err) => console.warn('viewer: leaving full screen failed:', err));
    }
  }

  function toggleFullscreen() {
    if (mask.classList.contains(FULLSCREEN_CLASS)) leaveFullscreen();
    else enterFullscreen();
  }

  /** Closes the viewer: a viewer window closes itself; the overlay is hidden and reset. */
  function closeViewer() {
    leaveFullscreen();
    if (isWindow()) {
      bridge.window.close();
      return;
    }
    contentSeq += 1;
    mask.hidden = true;
    box.replaceChildren();
    box.style.transform = '';
    Object.assign(view, { scale: 1, tx: 0, ty: 0, content: null, drag: null });
    stage.classList.remove(DRAGGING_CLASS);
  }

  /** The page's zoom keys while the viewer is shown. */
  function zoomKey(action) {
    if (action === 'in') zoomBy(BUTTON_STEP);
    else if (action === 'out') zoomBy(1 / BUTTON_STEP);
    else if (action === 'reset') recentre();
  }

  // ---- controls -------------------------------------------------------------------

  el('mv-in').addEventListener('click', () => zoomBy(BUTTON_STEP));
  el('mv-out').addEventListener('click', () => zoomBy(1 / BUTTON_STEP));
  el('mv-reset').addEventListener('click', () => recentre());
  el('mv-center').addEventListener('click', () => centre());
  el('mv-close').addEventListener('click', () => closeViewer());
  el('mv-fullscreen').addEventListener('click', () => toggleFullscreen());
  mask.addEventListener('click', (ev) => {
    if (ev.target === mask) closeViewer();
  });
  // A dialog open over the viewer (the help in a viewer window) takes Escape itself.
  const dialogOpen = () => doc.querySelector('.mask:not([hidden])') !== null;
  doc.addEventListener('keydown', (ev) => {
    if (ev.key !== 'Escape' || !shown() || ev.isComposing || dialogOpen()) return;
    ev.preventDefault();
    closeViewer();
  });

  const pointIn = (ev) => {
    const rect = stage.getBoundingClientRect();
    return { x: ev.clientX - rect.left, y: ev.clientY - rect.top };
  };

  stage.addEventListener('wheel', (ev) => {
    ev.preventDefault();
    if (!ev.deltaY) return;
    zoomBy(ev.deltaY < 0 ? WHEEL_STEP : 1 / WHEEL_STEP, pointIn(ev));
  }, { passive: false });

  stage.addEventListener('pointerdown', (ev) => {
    if (ev.pointerType === 'mouse' && ev.button !== 0) return;
    ev.preventDefault();
    try {
      stage.setPointerCapture(ev.pointerId);
    } catch (err) {
      console.warn('viewer: pointer capture failed:', err);
    }
    view.drag = { id: ev.pointerId, x: ev.clientX, y: ev.clientY, tx: view.tx, ty: view.ty };
    stage.classList.add(DRAGGING_CLASS);
  });
  stage.addEventListener('pointermove', (ev) => {
    const { drag } = view;
    if (!drag || ev.pointerId !== drag.id) return;
    view.tx = drag.tx + (ev.clientX - drag.x);
    view.ty = drag.ty + (ev.clientY - drag.y);
    applyPan();
  });
  const endDrag = (ev) => {
    if (!view.drag || ev.pointerId !== view.drag.id) return;
    view.drag = null;
    stage.classList.remove(DRAGGING_CLASS);
  };
  for (const type of ['pointerup', 'pointercancel', 'pointerleave', 'lostpointercapture']) stage.addEventListener(type, endDrag);
  stage.addEventListener('dragstart', (ev) => ev.preventDefault());
  // Links inside a diagram are never followed, and nothing behind the viewer sees the click.
  stage.addEventListener('click', (ev) => {
    ev.preventDefault();
    ev.stopPropagation();
  }, true);

  // A resize changes what fits; the view itself stays as the user left it.
  win.addEventListener('resize', () => {
    if (shown()) view.fit = fitScale(stageSize(), view.natural, view.bitmap);
  });
  // The page's full screen can also end by the browser's own key.
  doc.addEventListener('fullscreenchange', () => {
    if (fullscreenBy === 'page' && !doc.fullscreenElement) {
      fullscreenBy = null;
      markFullscreen(false);
    }
  });

  return { openViewer, replaceContent, closeViewer, zoomKey, zoomBy, recentre, centre, shown, view };
}
