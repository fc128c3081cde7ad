// Clicks on wikilinks in the preview: a heading link moves the editor to the heading and
// brings the heading into view in the preview; a page link opens its document.
import { findHeadingOffset } from './wikilinks.js';

const TOP_GAP_PX = 20;
const FLASH_MS = 1400;

/** The attribute's percent-encoded text, decoded; the raw text when it does not decode. */
function decoded(value) {
  try {
    return decodeURIComponent(value);
  } catch {
    return value;
  }
}

/** The index of the last start at most offset in ascending starts, or -1. */
export function blockAt(starts, offset) {
  let lo = 0;
  let hi = starts.length - 1;
  let found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (starts[mid] <= offset) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return found;
}

/** nav: the navigation history (navPush); workspace: jumpToWikiPage. */
export function installWikiLinks({ win, doc, state, editor, t, toast, workspace, nav }) {
  const preview = doc.getElementById('preview');

  function scrollPreviewTo(el) {
    const top = el.getBoundingClientRect().top - preview.getBoundingClientRect().top;
    preview.scrollTop += top - TOP_GAP_PX;
  }

  function flash(el) {
    const before = el.style.background;
    el.style.transition = 'background .2s';
    el.style.background = 'var(--border)';
    win.setTimeout(() => {
      el.style.background = before;
    }, FLASH_MS);
  }

  /** Brings the preview's heading at offset into view, or else the block holding it. */
  function showInPreview(offset) {
    const exact = preview.querySelector(`[data-src-offset="${offset}"]`);
    if (exact && /^H[1-6]$/.test(exact.nodeName)) {
      scrollPreviewTo(exact);
      flash(exact);
      return;
    }
    const i = blockAt(state.srcBlockOffsets, offset);
    if (i < 0) return;
    const block = preview.querySelector(`[data-src-offset="${state.srcBlockOffsets[i]}"]`);
    if (block) scrollPreviewTo(block);
  }

  function jumpToHeading(heading) {
    const offset = findHeadingOffset(editor.value, heading);
    if (offset < 0) {
      toast(t('wikiNotFound').replace('{h}', heading));
      return false;
    }
    editor.focus();
    editor.setSelectionRange(offset, offset, true);
    nav.navPush();
    showInPreview(offset);
    return true;
  }

  preview.addEventListener('click', (ev) => {
    const link = ev.target instanceof Element ? ev.target.closest('a.wiki-link') : null;
    if (!link || !preview.contains(link)) return;
    ev.preventDefault();
    if (link.hasAttribute('data-wiki-h')) jumpToHeading(decoded(link.getAttribute('data-wiki-h')));
    else if (link.hasAttribute('data-wiki-p')) workspace.jumpToWikiPage(decoded(link.getAttribute('data-wiki-p')));
  });

  return { jumpToHeading };
}
