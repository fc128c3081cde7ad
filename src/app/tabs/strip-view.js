// The tab strip above the editor, rebuilt whole on every change.
import { tabTooltip } from './model.js';

const MIDDLE_BUTTON = 1;

/** onSwitch(id) and onClose(id) are the tab actions. */
export function createStrip({ doc, state, t }, { onSwitch, onClose }) {
  const strip = doc.getElementById('tabs');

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

  function renderStrip() {
    strip.replaceChildren(...state.tabs.map(tabElement));
  }

  return { renderStrip };
}
