// The toolbar stays one row: when the window is too narrow for it, formatting buttons from
// the end of their group move into the "more" pop-up, in their order, and come back when
// there is room again. Moved buttons keep their own listeners.

export function installToolbarOverflow({ win, doc, lang }) {
  const toolbar = doc.getElementById('toolbar');
  const group = toolbar.querySelector('.group-fmt');
  const more = doc.getElementById('tb-more');
  const pop = doc.getElementById('tb-more-pop');

  /** Whether the row's last control reaches past the toolbar's inner edge. */
  function overflows() {
    const box = toolbar.getBoundingClientRect();
    const style = win.getComputedStyle(toolbar);
    const last = toolbar.lastElementChild.getBoundingClientRect();
    if (style.direction === 'rtl') return last.left < box.left + parseFloat(style.paddingLeft) - 0.5;
    return last.right > box.right - parseFloat(style.paddingRight) + 0.5;
  }

  function closePop() {
    pop.hidden = true;
    more.setAttribute('aria-expanded', 'false');
  }

  function fit() {
    // Start from the full row each time: the window may have grown.
    group.append(...pop.children);
    more.hidden = true;
    if (!overflows()) {
      closePop();
      return;
    }
    more.hidden = false;
    while (overflows() && group.lastElementChild) pop.prepend(group.lastElementChild);
    if (!pop.children.length) more.hidden = true;
  }

  more.addEventListener('click', () => {
    const open = pop.hidden;
    // One pop-up at a time.
    for (const id of ['color-pop', 'bib-pop']) doc.getElementById(id).hidden = true;
    pop.hidden = !open;
    more.setAttribute('aria-expanded', String(open));
    if (!open) return;
    // Opened near the window's edge, the pop-up lines up with the button's other side.
    pop.classList.remove('pop-end');
    const rect = pop.getBoundingClientRect();
    if (rect.right > win.innerWidth || rect.left < 0) pop.classList.add('pop-end');
  });
  // A command chosen from the pop-up closes it; the colour button opens its palette in place.
  pop.addEventListener('click', (ev) => {
    const button = ev.target instanceof Element ? ev.target.closest('button') : null;
    if (button && button.id !== 'color-btn') closePop();
  });
  doc.addEventListener('pointerdown', (ev) => {
    if (pop.hidden || !(ev.target instanceof Node)) return;
    if (!pop.contains(ev.target) && !more.contains(ev.target)) closePop();
  }, true);

  lang.addDynamicLabels(() => {
    const name = lang.labels('toolbar').more;
    if (name) {
      more.title = name;
      more.setAttribute('aria-label', name);
    }
    // Labels change the widths of the text buttons.
    fit();
  });
  new win.ResizeObserver(() => fit()).observe(toolbar);
  return { fit };
}
