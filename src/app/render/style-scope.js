// Style sheets that come with a document apply to the document alone: every
// selector is put under the scope (the preview, or a diagram's own root), rules
// that reach outside any element (@import, @font-face, @page, @namespace and
// the like) are dropped.

const ROOT_COMPOUNDS = /^(html|body|:root)(?=$|[\s>+~])/i;

/** Splits a selector list at its top-level commas (not inside brackets, parentheses or strings). */
export function splitSelectorList(list) {
  const out = [];
  let depth = 0;
  let quote = '';
  let start = 0;
  for (let i = 0; i < list.length; i++) {
    const c = list[i];
    if (quote) {
      if (c === '\\') i++;
      else if (c === quote) quote = '';
    } else if (c === '"' || c === "'") quote = c;
    else if (c === '\\') i++;
    else if (c === '(' || c === '[') depth++;
    else if (c === ')' || c === ']') depth = Math.max(0, depth - 1);
    else if (c === ',' && depth === 0) {
      out.push(list.slice(start, i));
      start = i + 1;
    }
  }
  out.push(list.slice(start));
  return out.map((s) => s.trim()).filter(Boolean);
}

function startsWithScope(selector, scope) {
  if (!selector.startsWith(scope)) return false;
  const next = selector.charAt(scope.length);
  // "#preview" and "#preview.x" or "#preview p" are the scope; "#previewer" is not.
  return next === '' || /[\s>+~.:[]/.test(next);
}

/**
 * One selector list placed under `scope` (a selector naming one element): a
 * selector that begins at the document's root (html, body, :root) starts at the
 * scope instead; one that already begins with the scope stays; any other is
 * prefixed with the scope as an ancestor.
 */
export function scopeSelectorList(list, scope) {
  return splitSelectorList(list).map((sel) => {
    if (startsWithScope(sel, scope)) return sel;
    const root = sel.match(ROOT_COMPOUNDS);
    if (root) return scope + sel.slice(root[0].length);
    return `${scope} ${sel}`;
  }).join(', ');
}

const STYLE_RULE = 1;
const MEDIA_RULE = 4;
const KEYFRAMES_RULE = 7;
const SUPPORTS_RULE = 12;

function scopeRules(rules, scope) {
  let out = '';
  for (const rule of rules) {
    if (rule.type === STYLE_RULE) {
      out += `${scopeSelectorList(rule.selectorText, scope)}{${rule.style.cssText}}`;
    } else if (rule.type === MEDIA_RULE || rule.type === SUPPORTS_RULE) {
      const prelude = rule.cssText.slice(0, rule.cssText.indexOf('{'));
      out += `${prelude}{${scopeRules(rule.cssRules, scope)}}`;
    } else if (rule.type === KEYFRAMES_RULE) {
      out += rule.cssText;
    }
  }
  return out;
}

/**
 * The CSS text with every rule under `scope`, parsed by the engine's own CSS parser
 * (`Sheet`, a CSSStyleSheet constructor). Without one nothing is kept.
 */
export function scopeCss(css, scope, Sheet = globalThis.CSSStyleSheet) {
  if (typeof Sheet !== 'function') return '';
  try {
    const sheet = new Sheet();
    sheet.replaceSync(css);
    return scopeRules(sheet.cssRules, scope);
  } catch (err) {
    console.warn('a document style sheet could not be read; it is left out:', err);
    return '';
  }
}

/** Scopes every <style> element under root (the root itself included). */
export function scopeStyleElements(root, scope) {
  const styles = root.querySelectorAll ? Array.from(root.querySelectorAll('style')) : [];
  if (root.nodeName === 'STYLE') styles.push(root);
  for (const el of styles) el.textContent = scopeCss(el.textContent, scope);
}
