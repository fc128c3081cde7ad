// The three elements a large document is mounted between: a top spacer, the content
// container (class "vcontent") and a bottom spacer whose heights stand for what is not
// mounted.

export function makeFrame(doc) {
  const top = doc.createElement('div');
  top.className = 'vspacer vspacer-top';
  const container = doc.createElement('div');
  container.className = 'vcontent';
  const bottom = doc.createElement('div');
  bottom.className = 'vspacer vspacer-bottom';
  return { top, container, bottom };
}

/** Sets a spacer's height; a non-finite or negative height becomes 0 (NaN would corrupt the layout). */
export function setHeight(el, h) {
  el.style.height = `${Number.isFinite(h) && h > 0 ? h : 0}px`;
}
