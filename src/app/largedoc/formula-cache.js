// Typeset formulas kept between renders: an edit re-renders the whole text, but almost
// all of its formulas are the ones typeset a moment ago. A facade over the formula
// library whose renderToString answers from a bounded cache (least recently used out).

export const FORMULA_CACHE_ENTRIES = 3000;

/** The facade over katex; failures are not cached. */
export function cachedKatex(katex, limit = FORMULA_CACHE_ENTRIES) {
  const cache = new Map();
  const facade = Object.create(katex);
  facade.renderToString = (tex, options = {}) => {
    const key = `${options.displayMode ? 'D' : 'I'}${options.throwOnError ? 'T' : 'F'}${options.strict ? 'S' : 'N'}${options.trust ? 'R' : 'U'}${tex}`;
    const hit = cache.get(key);
    if (hit !== undefined) {
      cache.delete(key);
      cache.set(key, hit);
      return hit;
    }
    const out = katex.renderToString(tex, options);
    cache.set(key, out);
    if (cache.size > limit) cache.delete(cache.keys().next().value);
    return out;
  };
  return facade;
}
