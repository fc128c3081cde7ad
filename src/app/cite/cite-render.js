// The citation functions of the Markdown pipeline: the database of a render, the
// recognition of citations, and their markup with the reference list put into the
// sanitised tree. The preview, the windowed renderer and the exports share them; only
// the bibliography parser (a library loaded at first use) and the two interface
// strings come from outside.
import { restoreTokensInTree } from '../render/tree-tokens.js';
import { createBibCache } from './bib-db.js';
import { bibliographyHtml, citationHtml, citationText } from './cite-format.js';
import { CITE_TAG, numberCitations, scanCitations } from './cite-scan.js';

/**
 * Puts the citations of `list` in place of their tokens under `root` and appends the
 * reference list when a cited key is known. strings: { heading, backTip }. Returns the
 * numbered keys in number order (element n-1 is the key numbered n). `refs` (optional,
 * createReferenceLists) keeps the reference list between renders.
 */
export function renderCitations(root, list, db, strings, refs = null) {
  if (!list || list.length === 0) return [];
  const { order, restoreIn } = numberCitationsIn(list, db);
  restoreIn(root);
  appendBibliography(root, order, db, strings, refs);
  return order;
}

/**
 * The whole-document half of renderCitations: the numbering and the reference list,
 * appended to `root` now; the tokens are put in place later, block by block, by
 * `restoreIn(elements)` (a virtualised preview does it for the blocks it mounts).
 * Returns { order, restoreIn }.
 */
export function deferCitations(root, list, db, strings, refs = null) {
  if (!list || list.length === 0) return { order: [], restoreIn: () => {} };
  const { order, restoreIn } = numberCitationsIn(list, db);
  appendBibliography(root, order, db, strings, refs);
  return { order, restoreIn };
}

function numberCitationsIn(list, db) {
  const { numbers, order } = numberCitations(list, db);
  const restoreIn = (root) => restoreTokensInTree(root, CITE_TAG, {
    html: (i) => (list[i] ? citationHtml(list[i], numbers) : null),
    text: (i) => (list[i] ? citationText(list[i], numbers) : null),
  });
  return { order, restoreIn };
}

function appendBibliography(root, order, db, strings, refs) {
  if (order.length === 0) return;
  const owner = root.nodeType === 9 ? root : root.ownerDocument;
  root.append(refs ? refs(owner, order, db, strings) : parseHtml(owner, bibliographyHtml(order, db, strings)));
}

function parseHtml(owner, html) {
  const template = owner.createElement('template');
  template.innerHTML = html;
  return template.content;
}

const sameKeys = (a, b) => a.length === b.length && a.every((key, i) => key === b[i]);

/**
 * A keeper of the latest reference list: refs(owner, order, db, strings) answers a copy
 * (in owner's document) of the list for those numbered keys, database and strings,
 * parsed only when one of them changed. Between keystrokes that touch no citation the
 * list stays the same, and copying parsed nodes costs a fraction of parsing markup. The
 * database is compared by identity: the parse cache answers the same map for the same
 * bibliography text.
 */
export function createReferenceLists() {
  let last = null;
  return (owner, order, db, strings) => {
    const { heading, backTip } = strings;
    if (!last || last.db !== db || last.heading !== heading || last.backTip !== backTip || !sameKeys(last.order, order)) {
      last = { db, order: [...order], heading, backTip, content: parseHtml(owner, bibliographyHtml(order, db, strings)) };
    }
    return owner.importNode(last.content, true);
  };
}

/**
 * The citation feature of one page: parser() answers the library's members or null
 * while it is not loaded; strings() answers { heading, backTip } in the current
 * language. lastBibOrder() is the number order of the latest render.
 */
export function createCitationFeature({ parser, strings }) {
  const cache = createBibCache();
  const refs = createReferenceLists();
  let lastBibOrder = [];
  return Object.freeze({
    cache,
    buildBibDB: (tab, embedded) => cache.buildBibDB(tab, embedded, parser()),
    scanCitations,
    renderCitations(root, list, db) {
      lastBibOrder = renderCitations(root, list, db, strings(), refs);
    },
    deferCitations(root, list, db) {
      const { order, restoreIn } = deferCitations(root, list, db, strings(), refs);
      lastBibOrder = order;
      return list && list.length ? restoreIn : null;
    },
    lastBibOrder: () => lastBibOrder,
  });
}
