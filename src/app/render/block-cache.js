// Sanitised blocks kept between renders. An edit re-renders the whole text, but almost
// every block's markup is the one sanitised a moment ago: when the document holds no
// markup of its own (no raw HTML, which may open an element in one block and close it
// in another), every block's markup is well-formed on its own and sanitises the same
// alone as within the whole. Such a render sanitises only the blocks whose markup is not
// in the cache, all of them in one go, and takes copies of the others.

/** Sanitised blocks kept, least recently used out; a render of more blocks sanitises the whole. */
export const BLOCK_CACHE_ENTRIES = 4000;

const MARK_ATTR = 'data-tova-block';

/** Whether any token (nested ones included) is markup of the document's own. */
export function hasRawHtml(tokens) {
  const stack = [tokens];
  while (stack.length) {
    const list = stack.pop();
    if (!list) continue;
    for (const token of list) {
      if (token.type === 'html') return true;
      if (token.tokens) stack.push(token.tokens);
      if (token.items) stack.push(token.items);
      if (token.type === 'table') {
        for (const cell of token.header || []) stack.push(cell.tokens);
        for (const row of token.rows || []) for (const cell of row) stack.push(cell.tokens);
      }
    }
  }
  return false;
}

/**
 * The parser's markup cut at its block markers: { head, blocks: [{ index, html }] }, head
 * being what comes before the first marker.
 */
export function splitAtBlockMarks(html, nonce) {
  const open = `<hr ${MARK_ATTR}="${nonce}:`;
  const blocks = [];
  let head = null;
  let last = 0;
  let index = -1;
  for (let at = html.indexOf(open); at >= 0; at = html.indexOf(open, last)) {
    const close = html.indexOf('">', at + open.length);
    const n = close < 0 ? NaN : Number(html.slice(at + open.length, close));
    if (!Number.isInteger(n)) break;
    const piece = html.slice(last, at);
    if (index < 0) head = piece;
    else blocks.push({ index, html: piece });
    index = n;
    last = close + 2;
  }
  if (index < 0) return { head: html, blocks };
  blocks.push({ index, html: html.slice(last) });
  return { head, blocks };
}

// Per library set (one sanitiser each): { owner, blocks: markup -> its sanitised fragment }.
// The fragments live in one inert document of their own (owner), where the copies of a
// render are made too: nothing is moved between documents.
const caches = new WeakMap();

function cacheFor(vendor, like) {
  let cache = caches.get(vendor);
  if (!cache) {
    cache = { owner: null, blocks: new Map() };
    caches.set(vendor, cache);
  }
  if (!cache.owner && like) cache.owner = like.implementation.createHTMLDocument('');
  return cache;
}

function marker(owner, nonce, index) {
  const hr = owner.createElement('hr');
  hr.setAttribute(MARK_ATTR, `${nonce}:${index}`);
  return hr;
}

/**
 * The blocks sanitised together (one marker before each), split at the markers again:
 * one fragment per block, or null when a marker did not come back at the top level.
 */
function sanitizeTogether(missing, nonce, sanitize) {
  const markup = missing.map((b, k) => `<hr ${MARK_ATTR}="${nonce}:${k}">${b.html}`).join('');
  const fragment = sanitize(markup);
  const owner = fragment.ownerDocument;
  const out = [];
  let current = null;
  for (const node of Array.from(fragment.childNodes)) {
    if (node.nodeType === 1 && node.tagName === 'HR' && node.getAttribute(MARK_ATTR) === `${nonce}:${out.length}`) {
      current = owner.createDocumentFragment();
      out.push(current);
      continue;
    }
    if (!current) return null;
    current.append(node);
  }
  return out.length === missing.length ? out : null;
}

/**
 * The sanitised fragment of the parser's markup cut into blocks (splitAtBlockMarks), with a
 * marker of the nonce before each block as the whole would have, from the cache where it
 * can; `sanitize(html)` sanitises markup into a fragment. Null when the whole must be
 * sanitised at once instead (more blocks than the cache keeps, or content before the
 * first block).
 */
export function sanitizeBlocks(vendor, { head, blocks }, nonce, sanitize, limit = BLOCK_CACHE_ENTRIES) {
  if ((head !== null && head.trim() !== '') || blocks.length === 0 || blocks.length > limit) return null;
  const { blocks: cache } = cacheFor(vendor, null);
  const got = new Map();
  const missing = [];
  for (const b of blocks) {
    if (got.has(b.html)) continue;
    const hit = cache.get(b.html);
    if (hit) {
      got.set(b.html, hit);
      cache.delete(b.html);
      cache.set(b.html, hit);
    } else {
      got.set(b.html, null);
      missing.push(b);
    }
  }
  if (missing.length) {
    const fresh = sanitizeTogether(missing, nonce, sanitize);
    if (!fresh) return null;
    const { owner: home } = cacheFor(vendor, fresh.length ? fresh[0].ownerDocument : null);
    missing.forEach((b, k) => {
      const kept = home.adoptNode(fresh[k]);
      got.set(b.html, kept);
      cache.set(b.html, kept);
    });
    while (cache.size > limit) cache.delete(cache.keys().next().value);
  }
  const { owner } = cacheFor(vendor, null);
  const out = owner.createDocumentFragment();
  for (const b of blocks) {
    out.append(marker(owner, nonce, b.index), got.get(b.html).cloneNode(true));
  }
  return out;
}
