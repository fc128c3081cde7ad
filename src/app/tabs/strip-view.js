// The tab strip above the editor, rebuilt whole on every change. It scrolls sideways without
// a visible bar (a bar would cover half of the labels): the wheel scrolls it, arrow buttons
// appear at its ends when the tabs overflow, and the active tab is always brought into view.
import { tabTooltip } from './model.js';
import { scrollToShow } from './strip-scroll.js';

const MIDDLE_BUTTON = 1;
/** How far one press of an arrow button moves the strip, as a share of its visible width. */
const ARROW_STEP = 0.6;

/** onSwitch(id) and onClose(id) are the tab actions. */
export function createStrip({ doc, state, t, events }, { onSwitch, onClose }) {
  const strip = doc.getElementById('tabs');
  const row = strip.parentElement;
  const startArrow = row.querySelector('.tabs-scroll-start');
  const endArrow = row.querySelector('.tabs-scroll-end');
  const editorHead = doc.querySelector('#pane-editor .pane-head');
  const previewHead = doc.querySelector('#pane-preview .pane-head');

  function tabElement(tab) {
    const el = doc.createElement('div');
    el.className = tab.id === state.activeId ? 'tab active' : 'tab';
    el.title = tabTooltip(tab);
    el.dataset.tabId = String(tab.id);
    if (tab.dirty) {
      const dot = doc.createElement('span');
      dot.className = 'tab-dirty';
      el.append(dot);
    }
    const name = doc.createElement('span');
    name.className = 'tab-name';
    name.textContent = tab.name;
    const close = doc.createElement('button');
    close.type = 'button';
    close.className = 'tab-close';
    close.textContent = '×';
    close.title = t('closeFile');
    el.append(name, close);

    close.addEventListener('click', (ev) => {
      // Closing never switches to the tab first.
      ev.stopPropagation();
      onClose(tab.id);
    });
    el.addEventListener('click', () => onSwitch(tab.id));
    el.addEventListener('mousedown', (ev) => {
      if (ev.button !== MIDDLE_BUTTON) return;
      // No auto-scroll cursor on the middle press.
      ev.preventDefault();
      onClose(tab.id);
    });
    return el;
  }

  /** The arrows show only while the tabs overflow; each is disabled at its own end. */
  function updateArrows() {
    const overflow = strip.scrollWidth - strip.clientWidth > 1;
    startArrow.hidden = !overflow;
    endArrow.hidden = !overflow;
    if (!overflow) return;
    // scrollLeft runs negative in a right-to-left page; the distance from the start is its size.
    const fromStart = Math.abs(strip.scrollLeft);
    startArrow.disabled = fromStart < 1;
    endArrow.disabled = fromStart >= strip.scrollWidth - strip.clientWidth - 1;
  }

  function showActive() {
    const active = strip.querySelector('.tab.active');
    if (active) {
      const view = strip.getBoundingClientRect();
      const box = active.getBoundingClientRect();
      strip.scrollLeft += scrollToShow({ left: view.left, right: view.right }, { left: box.left, right: box.right });
    }
    updateArrows();
  }

  function renderStrip() {
    strip.replaceChildren(...state.tabs.map(tabElement));
    // The arrows take room only once the tabs overflow: measure again after they appear.
    updateArrows();
    showActive();
  }

  // The wheel's vertical turn scrolls the strip sideways.
  strip.addEventListener('wheel', (ev) => {
    const delta = Math.abs(ev.deltaX) > Math.abs(ev.deltaY) ? ev.deltaX : ev.deltaY;
    if (!delta || strip.scrollWidth <= strip.clientWidth) return;
    ev.preventDefault();
    strip.scrollLeft += doc.documentElement.dir === 'rtl' ? -delta : delta;
  }, { passive: false });
  strip.addEventListener('scroll', updateArrows, { passive: true });

  const step = (sign) => {
    const rtl = doc.documentElement.dir === 'rtl' ? -1 : 1;
    strip.scrollBy({ left: sign * rtl * strip.clientWidth * ARROW_STEP });
  };
  startArrow.addEventListener('click', () => step(-1));
  endArrow.addEventListener('click', () => step(1));

  // The strip changes width with the window and the divider: keep the active tab in view.
  new doc.defaultView.ResizeObserver(() => showActive()).observe(strip);

  // The editor pane is hidden in preview-only view; the tabs move to the preview's head.
  events.on('view-mode-changed', ({ mode }) => {
    const head = mode === 'preview' ? previewHead : editorHead;
    if (row.parentElement === head) return;
    head.prepend(row);
    // A moved element loses its scroll position.
    showActive();
  }, { name: 'tab strip' });

  return { renderStrip };
}
