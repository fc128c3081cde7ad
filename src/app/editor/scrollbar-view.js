// The editor's own scroll bar. The native one stays invisible (its gutter keeps the text
// width fixed); this track sits over it. A press on the track never reaches the text, so
// it can never set a selection anchor, and the drag is the only writer of the scroll
// position while it lasts.
import { clamp, SB_PAGE_FRACTION, scrollForThumb, thumbLayout } from './geometry.js';

/**
 * host: the element holding the editor; gesture: { scrollbar } flag holder;
 * hooks: dragPaused(on), dragTick() for scroll synchronisation.
 */
export function installScrollbar({ view, host, win, gesture, hooks }) {
  const doc = host.ownerDocument;
  const scroller = view.scrollDOM;
  const track = doc.createElement('div');
  track.className = 'tova-sb';
  track.hidden = true;
  const thumb = doc.createElement('div');
  thumb.className = 'tova-sb-thumb';
  track.append(thumb);
  host.append(track);

  let layout = thumbLayout({ scrollTop: 0, scrollHeight: 0, clientHeight: 0 });
  let frame = 0;
  let drag = null;

  const metrics = () => ({
    scrollTop: scroller.scrollTop,
    scrollHeight: scroller.scrollHeight,
    clientHeight: scroller.clientHeight,
  });

  function placeThumb(top) {
    thumb.style.transform = `translateY(${top}px)`;
  }

  function applyLayout(next) {
    layout = next;
    track.hidden = next.hidden;
    if (next.hidden) return;
    thumb.style.height = `${next.height}px`;
    placeThumb(next.top);
  }

  /** At most one layout per animation frame; the drag places the thumb itself. */
  function scheduleLayout() {
    if (frame) return;
    frame = win.requestAnimationFrame(() => {
      frame = 0;
      if (!drag) applyLayout(thumbLayout(metrics()));
    });
  }

  function endDrag(ev) {
    if (!drag || (ev && ev.pointerId !== drag.pointerId)) return;
    const { pointerId } = drag;
    drag = null;
    track.classList.remove('dragging');
    if (track.hasPointerCapture(pointerId)) track.releasePointerCapture(pointerId);
    gesture.scrollbar = false;
    hooks.dragPaused(false);
    scheduleLayout();
  }

  track.addEventListener('pointerdown', (ev) => {
    if (ev.button !== 0) return;
    ev.preventDefault();
    ev.stopPropagation();
    let current = thumbLayout(metrics());
    if (current.hidden) return;
    track.setPointerCapture(ev.pointerId);
    track.classList.add('dragging');
    gesture.scrollbar = true;
    hooks.dragPaused(true);
    const y = ev.clientY - track.getBoundingClientRect().top;
    let grab;
    if (y >= current.top && y <= current.top + current.height) {
      grab = y - current.top;
    } else {
      // A press beside the thumb pages towards it, then drags from the thumb's middle.
      const page = SB_PAGE_FRACTION * scroller.clientHeight;
      scroller.scrollTop += y < current.top ? -page : page;
      current = thumbLayout(metrics());
      applyLayout(current);
      grab = current.height / 2;
      hooks.dragTick();
    }
    drag = { pointerId: ev.pointerId, grab, thumbHeight: current.height };
  });

  track.addEventListener('pointermove', (ev) => {
    if (!drag || ev.pointerId !== drag.pointerId) return;
    const m = metrics();
    const top = clamp(ev.clientY - track.getBoundingClientRect().top - drag.grab, 0, m.clientHeight - drag.thumbHeight);
    placeThumb(top);
    scroller.scrollTop = scrollForThumb(top, drag.thumbHeight, m);
    hooks.dragTick();
  });

  track.addEventListener('pointerup', endDrag);
  track.addEventListener('pointercancel', endDrag);
  track.addEventListener('lostpointercapture', endDrag);

  scroller.addEventListener('scroll', scheduleLayout, { passive: true });
  if (typeof win.ResizeObserver === 'function') new win.ResizeObserver(scheduleLayout).observe(scroller);
  scheduleLayout();

  return {
    /** Re-lays out the thumb on the next frame (the content height changed). */
    scheduleLayout,
    get layout() {
      return layout;
    },
    get dragging() {
      return drag !== null;
    },
  };
}
