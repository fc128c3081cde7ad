// The citation check dialog: what the active document's citations and bibliography get
// wrong (keys cited but unknown, keys defined twice and which definition is used,
// entries never cited, entries missing fields their reference line needs), rows that
// put the caret on the citation or definition, and the cited entries saved as a .bib.
import { errorText } from '../shell/errors.js';
import { fillPlaceholders } from '../shell/i18n.js';
import { stripDocExt } from '../tabs/model.js';
import { downloadText } from '../tabs/local-files-view.js';
import { checkCitations, citedBibText, EMBEDDED } from './integrity.js';

const BIB_TYPE = 'application/x-bibtex';

/**
 * Offers openCiteCheck (the toolbar's check button and the bibliography pop-up's item
 * run it). Follows "tab-switched", "text-edited" and "language-changed" while open.
 */
export function createCiteCheck({ win, doc, bridge, state, events, t, toast, editor, libs, tabs }) {
  const $ = (id) => doc.getElementById(id);
  const mask = $('cite-check-mask');
  const body = $('cite-check-body');
  const summary = $('cite-check-summary');
  const exportBtn = $('cite-check-export');
  let last = null;
  let request = 0;

  const isOpen = () => !mask.hidden;

  async function parser() {
    try {
      const lib = await libs.load('bibtex');
      return lib ? lib.bibtex : null;
    } catch (err) {
      console.warn('citation check: the bibliography parser is not available:', err);
      return null;
    }
  }

  /** The check of the active tab now; HTML tabs have no citations, only their loaded .bib. */
  async function analyse() {
    const tab = tabs.activeTab();
    if (!tab) return null;
    const text = tab.type === 'html' ? '' : editor.value;
    const bibText = tab.bibText || '';
    const lib = await parser();
    return { tab, result: checkCitations({ text, bibText, parser: lib }), parser: lib };
  }

  const sourceLabel = (source) => t(source === EMBEDDED ? 'citeCheckEmbedded' : 'citeCheckLoaded');

  function jumpTo(offset) {
    close();
    editor.focus();
    editor.setSelectionRange(offset, offset, true);
  }

  function row(key, note, offset) {
    const el = doc.createElement(offset >= 0 ? 'button' : 'div');
    el.className = 'cc-row';
    el.dataset.key = key;
    if (offset >= 0) {
      el.type = 'button';
      el.dataset.offset = String(offset);
      el.addEventListener('click', () => jumpTo(offset));
    }
    const k = doc.createElement('span');
    k.className = 'cc-key';
    k.textContent = key;
    const n = doc.createElement('span');
    n.className = 'cc-note';
    n.textContent = note;
    el.append(k, n);
    return el;
  }

  function group(name, label, rows) {
    if (!rows.length) return null;
    const section = doc.createElement('section');
    section.className = 'cc-group';
    section.dataset.group = name;
    const head = doc.createElement('h3');
    head.textContent = `${t(label)} (${rows.length})`;
    const list = doc.createElement('div');
    list.className = 'cc-list';
    list.append(...rows);
    section.append(head, list);
    return section;
  }

  function draw(result) {
    const { error, cited, unknown, duplicates, uncited, incomplete, citedEntries } = result;
    summary.textContent = error
      ? t('citeCheckParseFail') + error
      : fillPlaceholders(t('citeCheckSummary'), { n: cited.length });
    const groups = [
      group('unknown', 'citeCheckUnknown', unknown.map((u) => row(u.key, u.occurrences[0] ? u.occurrences[0].snippet : '',
        u.occurrences[0] ? u.occurrences[0].offset : -1))),
      group('duplicate', 'citeCheckDuplicate', duplicates.map((d) => row(d.key,
        `${d.definitions.map((x) => sourceLabel(x.source)).join(', ')} — ${t('citeCheckInUse')}${sourceLabel(d.winner.source)}`,
        d.winner.offset))),
      group('incomplete', 'citeCheckIncomplete', incomplete.map((i) => row(i.key,
        `${i.missing.join(', ')} · ${sourceLabel(i.source)}`, i.offset))),
      group('uncited', 'citeCheckUncited', uncited.map((u) => row(u.key, sourceLabel(u.source), u.offset))),
    ].filter(Boolean);
    if (!groups.length) {
      const clean = doc.createElement('p');
      clean.className = 'cc-clean';
      clean.textContent = t('citeCheckClean');
      groups.push(clean);
    }
    body.replaceChildren(...groups);
    exportBtn.disabled = citedEntries.length === 0;
  }

  /** Checks the active tab again and redraws; an older check overtaken by a newer one is dropped. */
  async function refresh() {
    const mine = ++request;
    const found = await analyse();
    if (mine !== request || !isOpen()) return;
    if (!found) {
      close();
      return;
    }
    last = found;
    draw(found.result);
  }

  async function openCiteCheck() {
    if (!tabs.activeTab()) return;
    $('bib-pop').hidden = true;
    mask.hidden = false;
    await refresh();
    if (isOpen()) exportBtn.focus();
  }

  function close() {
    request += 1;
    mask.hidden = true;
    body.replaceChildren();
    last = null;
  }

  /** Saves the cited entries (the definitions in use) as a .bib through the save dialog. */
  async function exportCitedBib() {
    await refresh();
    if (!last) return;
    const { tab, result, parser: lib } = last;
    if (result.citedEntries.length === 0) {
      toast(t('citeCheckNoneCited'));
      return;
    }
    const text = citedBibText(result.citedEntries, lib);
    const name = `${stripDocExt(tab.name || t('untitled'))}.bib`;
    const done = () => toast(fillPlaceholders(t('citeCheckExported'), { n: result.citedEntries.length }));
    if (!state.bridge) {
      downloadText(doc, name, text, BIB_TYPE);
      done();
      return;
    }
    let path;
    try {
      path = await bridge.invoke('save_as', { content: text, defaultName: name });
    } catch (err) {
      toast(t('saveFail') + errorText(err));
      return;
    }
    if (typeof path === 'string' && path !== '') done();
  }

  $('cite-check-btn').addEventListener('click', openCiteCheck);
  $('bib-integrity').addEventListener('click', openCiteCheck);
  $('cite-check-close').addEventListener('click', close);
  exportBtn.addEventListener('click', exportCitedBib);
  mask.addEventListener('click', (ev) => {
    if (ev.target === mask) close();
  });
  win.addEventListener('keydown', (ev) => {
    if (ev.key === 'Escape' && isOpen()) close();
  });

  const follow = () => {
    if (isOpen()) refresh();
  };
  events.on('tab-switched', follow, { name: 'cite check' });
  events.on('text-edited', follow, { name: 'cite check' });
  events.on('language-changed', follow, { name: 'cite check' });

  return { openCiteCheck, exportCitedBib, actions: { openCiteCheck } };
}
