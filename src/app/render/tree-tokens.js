// Placeholder tokens restored in a sanitised tree, never in its serialised string:
// an engine that writes "<" and ">" unescaped inside attribute values would let
// markup put into the string there come back as live elements.
import { tokenPattern, ZWSP } from './tokens.js';

const SHOW_ELEMENT_AND_TEXT = 0x1 | 0x4;
const HTML_NS = 'http://www.w3.org/1999/xhtml';
// Elements whose content is plain text: a token there can only come back as text.
const TEXT_ONLY_PARENTS = new Set([
  'STYLE', 'SCRIPT', 'TEXTAREA', 'TITLE', 'XMP', 'IFRAME', 'NOEMBED', 'NOFRAMES', 'NOSCRIPT', 'PLAINTEXT',
]);

// Parsed markup of tokens, per document: markup text -> a fragment of that document that
// is only ever copied. Marks repeat their markup (the same citation numbers, the same
// pages) within a render and from one render to the next, and copying parsed nodes costs
// a fraction of parsing them. Only short markup is kept (a citation's or a link's, not a
// typeset formula's), and the map starts afresh once it is full.
const parsedMarkup = new WeakMap();
const PARSED_MARKUP_ENTRIES = 2000;
const PARSED_MARKUP_CHARS = 512;

function markupCacheOf(owner) {
  let cache = parsedMarkup.get(owner);
  if (!cache) {
    cache = new Map();
    parsedMarkup.set(owner, cache);
  }
  return cache;
}

/**
 * A fragment per markup text (in order) for the tokens' places: copies of kept ones, the
 * others parsed all in one go, each distinct text once, into its own inner template so
 * that one piece's markup cannot reach into the next.
 */
function parseMarkup(owner, markup) {
  const cache = markupCacheOf(owner);
  const out = new Array(markup.length);
  // Markup not kept -> the places that want it.
  const unparsed = new Map();
  markup.forEach((html, k) => {
    const kept = html.length <= PARSED_MARKUP_CHARS ? cache.get(html) : undefined;
    if (kept) out[k] = kept.cloneNode(true);
    else if (unparsed.has(html)) unparsed.get(html).push(k);
    else unparsed.set(html, [k]);
  });
  if (unparsed.size === 0) return out;
  const holder = owner.createElement('template');
  holder.innerHTML = Array.from(unparsed.keys(), (html) => `<template>${html}</template>`).join('');
  const parts = holder.content.children;
  if (cache.size + unparsed.size > PARSED_MARKUP_ENTRIES) cache.clear();
  let j = 0;
  for (const [html, places] of unparsed) {
    const parsed = parts[j++].content;
    if (html.length <= PARSED_MARKUP_CHARS) {
      const kept = owner.importNode(parsed, true);
      cache.set(html, kept);
      for (const k of places) out[k] = kept.cloneNode(true);
    } else {
      // The parsed nodes themselves go into the tree; a repeat takes a copy.
      places.forEach((k, n) => { out[k] = n < places.length - 1 ? parsed.cloneNode(true) : parsed; });
    }
  }
  return out;
}

function ownerOf(root) {
  return root.nodeType === 9 ? root : root.ownerDocument;
}

/** The text nodes and the elements (by attribute) under each root that hold a token of the tag. */
function findHolders(roots, needle) {
  const texts = [];
  const elements = [];
  for (const root of roots) collectHolders(root, needle, texts, elements);
  return { texts, elements };
}

function collectHolders(root, needle, texts, elements) {
  // A root element's own attributes count too (the walker starts below it).
  if (root.nodeType === 1 && hasTokenAttribute(root, needle)) elements.push(root);
  const walker = ownerOf(root).createTreeWalker(root, SHOW_ELEMENT_AND_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (node.nodeType === 3) {
      if (node.data.includes(needle)) texts.push(node);
    } else if (hasTokenAttribute(node, needle)) {
      elements.push(node);
    }
  }
}

function hasTokenAttribute(el, needle) {
  if (!el.hasAttributes()) return false;
  for (const attr of el.attributes) if (attr.value.includes(needle)) return true;
  return false;
}

function takesMarkup(textNode) {
  const parent = textNode.parentNode;
  if (!parent || parent.nodeType !== 1) return true;
  return parent.namespaceURI === HTML_NS && !TEXT_ONLY_PARENTS.has(parent.nodeName);
}

/**
 * Replaces every token of `tag` under `root` (a node, or an array of nodes of one
 * document: the blocks a virtualised preview is about to show). In ordinary text a
 * token becomes the trusted markup `html(i)`; in an attribute value, or inside an
 * element that holds only text, it becomes the plain text `text(i)`. An index either
 * function answers null for disappears. All markup is parsed in one go, however many
 * roots there are: parsing has a cost of its own per call.
 */
export function restoreTokensInTree(root, tag, { html, text }) {
  const roots = Array.isArray(root) ? root : [root];
  if (roots.length === 0) return;
  const needle = ZWSP + tag;
  const { texts, elements } = findHolders(roots, needle);
  const pattern = tokenPattern(tag);
  const plain = (_, i) => {
    const value = text(Number(i));
    return value == null ? '' : String(value);
  };
  for (const el of elements) {
    for (const { name, value } of Array.from(el.attributes)) {
      if (value.includes(needle)) el.setAttribute(name, value.replace(pattern, plain));
    }
  }
  const withMarkup = [];
  for (const node of texts) {
    if (takesMarkup(node)) withMarkup.push(node);
    else node.data = node.data.replace(pattern, plain);
  }
  if (withMarkup.length === 0) return;
  // Only the tokens' own markup is parsed (see parseMarkup); the text around a token is
  // left as it is.
  const pieces = [];
  const markup = [];
  for (const node of withMarkup) {
    for (const m of node.data.matchAll(pattern)) {
      const value = html(Number(m[1]));
      pieces.push({ node, start: m.index, length: m[0].length });
      markup.push(value == null ? '' : String(value));
    }
  }
  const parts = parseMarkup(ownerOf(roots[0]), markup);
  // From the last token back: the earlier tokens of a text node keep their positions.
  for (let i = pieces.length - 1; i >= 0; i--) {
    const { node, start, length } = pieces[i];
    const token = start > 0 ? node.splitText(start) : node;
    if (length < token.data.length) token.splitText(length);
    token.replaceWith(parts[i]);
  }
}
