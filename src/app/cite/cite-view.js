// Citations in the page: the feature the renderer runs, the bibliography button with
// its count and pop-up, loading and unloading a tab's .bib, and the two jumps in the
// preview (citation → reference entry, entry → its citations, with a chooser when a
// work is cited more than once).
import { errorText } from '../shell/errors.js';
import { fillPlaceholders } from '../shell/i18n.js';
import { createCitationFeature } from './cite-render.js';
import { findCiteOccurrences } from './cite-scan.js';
import { extractEmbeddedBib } from '../render/bib-blank.js';

export const BIB_ACCEPT = '.bib,.txt,text/x-bibtex';
const BIB_PURPOSE = 'load-bib';
/** How long a reference entry or a citation stays highlighted after a jump. */
export const FLASH_MS = 1400;
/** Where a reference entry lands below the preview's top. */
const ENTRY_MARGIN = 40;
/** Where a block lands below the preview's top when no citation element is found. */
const BLOCK_MARGIN = 20;

/**
 * Offers loadBib and unloadBib. Joins the renderer as its citation feature. Follows
 * "tab-switched" (the badge counts the new tab's loaded bibliography) and the boot's
 * "language-changed" (the restored tab's count); emits "bibliography-changed".
 */
export function createCitations({ win, doc, bridge, state, events, t, toast, editor, libs, tabs, render }) {
  const $ = (id) => doc.getElementById(id);
  const preview = $('preview');
  const button = $('bib-btn');
  const count = $('bib-count');
  const pop = $('bib-pop');
  const chooser = $('cite-jump-mask');
  const chooserList = $('cite-jump-list');

  const parser = () => {
    const lib = libs.get('bibtex');
    return lib ? lib.bibtex : null;
  };
  const feature = createCitationFeature({
    parser,
    strings: () => ({ heading: t('references'), backTip: t('citeJumpTip') }),
  });
  render.join('citations', feature);

  // ----- the badge -----

  /** The count after the button's label: a blank and n when there are entries, else nothing. */
  function updateBibBadge(n) {
    count.textContent = n > 0 ? ` ${n}` : '';
  }

  /** How many entries a loaded text holds; a parse failure counts 0. */
  async function countLoaded(text) {
    if (!text || !text.trim()) return 0;
    try {
      await libs.load('bibtex');
    } catch (err) {
      console.warn('the bibliography parser is not available:', err);
      return 0;
    }
    const db = feature.cache.parseBib(text, parser());
    return db ? db.size : 0;
  }

  /** The badge of the active tab, from its loaded bibliography alone. */
  async function refreshBadge() {
    const tab = tabs.activeTab();
    const text = tab ? tab.bibText : '';
    const n = await countLoaded(text);
    const now = tabs.activeTab();
    if ((now ? now.bibText : '') === text) updateBibBadge(n);
  }

  // ----- loading and unloading -----

  /** Puts the text on the tab, counts its entries and shows the result. */
  async function applyBibText(tab, text) {
    tab.bibText = text;
    let n = 0;
    let failure = null;
    try {
      await libs.load('bibtex');
      n = feature.cache.parseOrThrow(text, parser()).size;
    } catch (err) {
      // The text stays on the tab: the render tries it again.
      failure = err;
    }
    events.emit('bibliography-changed', { tab });
    if (tab === tabs.activeTab()) {
      updateBibBadge(n);
      await render.render();
    }
    // The failure's message is not covered by a count of 0 shown after it.
    toast(failure ? t('bibLoadFail') + errorText(failure) : fillPlaceholders(t('bibLoaded'), { n }));
    return n;
  }

  /** Asks for a .bib file (the host's dialog, or the page's chooser in standalone mode). */
  async function loadBib() {
    const tab = tabs.activeTab();
    if (!tab) return null;
    if (!state.bridge) {
      const input = $('file-input');
      input.accept = BIB_ACCEPT;
      input.multiple = false;
      input.dataset.purpose = BIB_PURPOSE;
      input.value = '';
      input.click();
      return null;
    }
    let picked;
    try {
      picked = await bridge.invoke('pick_and_read_bib');
    } catch (err) {
      toast(t('bibLoadFail') + errorText(err));
      return null;
    }
    if (picked == null) return null;
    if (typeof picked.content !== 'string') {
      toast(t('bibLoadFail') + 'pick_and_read_bib');
      return null;
    }
    return applyBibText(tab, picked.content);
  }

  const fileInput = $('file-input');
  fileInput.addEventListener('change', async () => {
    if (fileInput.dataset.purpose !== BIB_PURPOSE) return;
    const file = fileInput.files && fileInput.files[0];
    const tab = tabs.activeTab();
    if (!file || !tab) return;
    let text;
    try {
      text = await file.text();
    } catch (err) {
      toast(t('bibLoadFail') + errorText(err));
      return;
    } finally {
      fileInput.value = '';
    }
    await applyBibText(tab, text);
  });

  /** Clears the active tab's loaded bibliography; embedded blocks stay. */
  async function unloadBib() {
    const tab = tabs.activeTab();
    if (!tab) return;
    if (!tab.bibText || !tab.bibText.trim()) {
      toast(t('bibEmpty'));
      return;
    }
    tab.bibText = '';
    events.emit('bibliography-changed', { tab });
    updateBibBadge(0);
    await render.render();
    toast(t('bibUnloaded'));
  }

  // ----- the button and its pop-up -----

  const closePop = () => {
    pop.hidden = true;
  };
  button.addEventListener('click', (ev) => {
    ev.stopPropagation();
    const tab = tabs.activeTab();
    if (!tab || !tab.bibText || !tab.bibText.trim()) {
      closePop();
      loadBib();
      return;
    }
    pop.hidden = !pop.hidden;
  });
  $('bib-replace').addEventListener('click', () => {
    closePop();
    loadBib();
  });
  $('bib-unload').addEventListener('click', () => {
    closePop();
    unloadBib();
  });
  doc.addEventListener('click', (ev) => {
    if (pop.hidden || !(ev.target instanceof win.Node)) return;
    if (!pop.contains(ev.target) && !button.contains(ev.target)) closePop();
  });

  // ----- flashes and scrolling in the preview -----

  /** Highlights a reference entry for a moment. */
  function flashBib(el) {
    el.classList.add('bib-flash');
    win.setTimeout(() => el.classList.remove('bib-flash'), FLASH_MS);
  }

  /** Gives an element the theme's border colour as background for a moment. */
  function flashEl(el) {
    const previous = { background: el.style.background, transition: el.style.transition };
    el.style.transition = 'background 0.2s';
    el.style.background = win.getComputedStyle(doc.documentElement).getPropertyValue('--border').trim() || '#d0d7de';
    win.setTimeout(() => {
      el.style.background = previous.background;
      el.style.transition = previous.transition;
    }, FLASH_MS);
  }

  /** Scrolls the preview so that el's top stands `margin` px below the preview's top. */
  function scrollPreviewTo(el, margin) {
    const delta = el.getBoundingClientRect().top - preview.getBoundingClientRect().top;
    preview.scrollTop += delta - margin;
  }

  /** Scrolls to the reference entry numbered n and flashes it. */
  function scrollToCite(n) {
    const entry = preview.querySelector(`#ref-${Number(n)}`);
    if (!entry) return false;
    scrollPreviewTo(entry, ENTRY_MARGIN);
    flashBib(entry);
    return true;
  }

  /** The last top-level block of the preview whose source starts at or before offset. */
  function blockAt(offset) {
    const blocks = Array.from(preview.children).filter((el) => el.hasAttribute('data-src-offset'));
    let lo = 0;
    let hi = blocks.length - 1;
    let found = null;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      if (Number(blocks[mid].getAttribute('data-src-offset')) <= offset) {
        found = blocks[mid];
        lo = mid + 1;
      } else hi = mid - 1;
    }
    return found;
  }

  // ----- citations of a reference entry -----

  /** Puts the editor's caret on occurrence i of the key numbered n and shows its citation in the preview. */
  function jumpToCitation(occurrences, i, n) {
    const occ = occurrences[i];
    if (!occ) return;
    editor.focus();
    editor.setSelectionRange(occ.offset, occ.offset, true);
    const href = `#ref-${n}`;
    const sups = Array.from(preview.querySelectorAll('sup.cite'))
      .filter((sup) => Array.from(sup.querySelectorAll('a')).some((a) => a.getAttribute('href') === href));
    const sup = sups[i];
    if (sup) {
      scrollPreviewTo(sup, Math.max(BLOCK_MARGIN, Math.floor(preview.clientHeight / 3)));
      flashEl(sup);
      return;
    }
    const block = blockAt(occ.offset);
    if (block) scrollPreviewTo(block, BLOCK_MARGIN);
  }

  function closeChooser() {
    chooser.hidden = true;
    chooserList.replaceChildren();
  }

  function openChooser(occurrences, n) {
    $('cite-jump-title').textContent = fillPlaceholders(t('citeJumpTitle'), { n: occurrences.length });
    chooserList.replaceChildren(...occurrences.map((occ, i) => {
      const item = doc.createElement('button');
      item.type = 'button';
      item.className = 'cite-jump-item';
      const idx = doc.createElement('span');
      idx.className = 'cj-idx';
      idx.textContent = String(i + 1);
      const snip = doc.createElement('span');
      snip.className = 'cj-snip';
      snip.textContent = occ.snippet;
      item.append(idx, snip);
      item.addEventListener('click', () => {
        closeChooser();
        jumpToCitation(occurrences, i, n);
      });
      return item;
    }));
    chooser.hidden = false;
  }
  $('cite-jump-cancel').addEventListener('click', closeChooser);
  chooser.addEventListener('click', (ev) => {
    if (ev.target === chooser) closeChooser();
  });

  /** From the "[n]" of a reference entry to the citations of its work in the editor text. */
  function jumpBackToCitations(n) {
    const key = feature.lastBibOrder()[Number(n) - 1];
    if (!key) return;
    // Embedded bibliography blocks are blanked: a "\cite{…}" in an entry's note is no citation.
    const occurrences = findCiteOccurrences(extractEmbeddedBib(editor.value).text, key);
    if (occurrences.length === 0) toast(t('citeJumpNone'));
    else if (occurrences.length === 1) jumpToCitation(occurrences, 0, Number(n));
    else openChooser(occurrences, Number(n));
  }

  // Runs before the document's link handlers: these links never navigate.
  preview.addEventListener('click', (ev) => {
    const tab = tabs.activeTab();
    if (!tab || tab.type === 'html' || !(ev.target instanceof win.Element)) return;
    const back = ev.target.closest('a.bib-back[data-ref]');
    if (back && preview.contains(back)) {
      ev.preventDefault();
      jumpBackToCitations(back.getAttribute('data-ref'));
      return;
    }
    const link = ev.target.closest('sup.cite a[href^="#ref-"]');
    if (link && preview.contains(link)) {
      ev.preventDefault();
      scrollToCite(link.getAttribute('href').slice('#ref-'.length));
    }
  });

  events.on('tab-switched', () => {
    refreshBadge();
  }, { name: 'citations' });
  events.on('language-changed', ({ by }) => {
    if (by === 'boot') refreshBadge();
  }, { name: 'citations' });

  return {
    feature,
    loadBib,
    unloadBib,
    updateBibBadge,
    scrollToCite,
    jumpBackToCitations,
    jumpToCitation,
    flashBib,
    flashEl,
    actions: { loadBib, unloadBib },
  };
}
