// Files dragged over the window show the drop hint. Enter and leave fire for every element
// crossed, so they are counted; the last leave or the drop clears the hint.

function carriesFiles(ev) {
  return Array.from(ev.dataTransfer?.types || []).includes('Files');
}

export function installDragFeedback({ win, doc, drops }) {
  const body = doc.body;
  let depth = 0;

  function clear() {
    depth = 0;
    body.classList.remove('dragging');
  }

  const on = (type, fn) => win.addEventListener(type, fn, true);
  on('dragenter', (ev) => {
    if (!carriesFiles(ev)) return;
    depth++;
    body.classList.add('dragging');
  });
  on('dragleave', (ev) => {
    if (!carriesFiles(ev)) return;
    depth = Math.max(0, depth - 1);
    if (depth === 0) body.classList.remove('dragging');
  });
  on('dragover', (ev) => {
    if (carriesFiles(ev)) ev.preventDefault();
  });
  on('drop', (ev) => {
    clear();
    if (!carriesFiles(ev)) return;
    // Dropped files never navigate the page nor reach the editor as text.
    ev.preventDefault();
    ev.stopPropagation();
    drops.handleDroppedFiles(Array.from(ev.dataTransfer.files));
  });

  return { clear };
}
