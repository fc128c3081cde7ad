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
 * numbered keys in number order (element n-1 is the key numbered n).
 */
export function renderCitations(root, list, db, strings) {
  if (!list || list.length === 0) return [];
  const { order, restoreIn } = numberCitationsIn(list, db);
  restoreIn(root);
  appendBibliography(root, order, db, strings);
  return order;
}

/**
 * The whole-document half of renderCitations: the numbering and the reference list,
 * appended to `root` now; the tokens are put in place later, block by block, by
 * `restoreIn(element)` (a virtualised preview does it for the blocks it mounts).
 * Returns { order, restoreIn }.
 */
export function deferCitations(root, list, db, strings) {
  if (!list || list.length === 0) return { order: [], restoreIn: () => {} };
  const { order, restoreIn } = numberCitationsIn(list, db);
  appendBibliography(root, order, db, strings);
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

function appendBibliography(root, order, db, strings) {
  if (order.length === 0) return;
  const owner = root.nodeType === 9 ? root : root.ownerDocument;
  const template = owner.createElement('template');
  template.innerHTML = bibliographyHtml(order, db, strings);
  root.append(template.content);
}

/**
 * The citation feature of one page: parser() answers the library's members or null
 * while it is not loaded; strings() answers { heading, backTip } in the current
 * language. lastBibOrder() is the number order of the latest render.
 */
export function createCitationFeature({ parser, strings }) {
  const cache = createBibCache();
  let lastBibOrder = [];
  return Object.freeze({
    cache,
    buildBibDB: (tab, embedded) => cache.buildBibDB(tab, embedded, parser()),
    scanCitations,
    renderCitations(root, list, db) {
      lastBibOrder = renderCitations(root, list, db, strings());
    },
    deferCitations(root, list, db) {
      const { order, restoreIn } = deferCitations(root, list, db, strings());
      lastBibOrder = order;
      return list && list.length ? restoreIn : null;
    },
    lastBibOrder: () => lastBibOrder,
  });
}
