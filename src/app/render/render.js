// Preview rendering: the debounced scheduler, the Markdown and HTML render paths,
// the render generation that lets the newest render win, and the mount.
import { diagramBlocks } from './diagrams.js';
import { FIRST_PREVIEW_MARK, markFirstPreview } from './early-preview-view.js';
import { belowFirstScreen, firstScreenCut } from './first-screen.js';
import { createNearView } from './near-view.js';
import { createLazyHighlighter } from './highlight-view.js';
import { createImageResolver } from './images-view.js';
import { tagBlocks } from './mount-view.js';
import { KATEX_OPTIONS, PENDING_MATH, typesetPendingMath } from './math.js';
import {
  blockTokens, markdownParser, markdownStages, markdownToFragment, prepareSource, sanitizeToFragment, serializeFragment, takePendingMarks, WINDOW_MODE_CHARS,
  wrapTables,
} from './pipeline.js';
import { stageTimer } from './profile.js';
import { renderDelay } from './schedule.js';
import { hasBibText } from '../cite/bib-db.js';
import { cachedKatex } from '../largedoc/formula-cache.js';
import { guard } from '../shell/guard.js';
import { callSeam } from '../shell/seam.js';
import { provides, VIRTUAL_BLOCKS } from './seams.js';

/** Texts longer than this are parsed with their formulas pending (typeset at the mount). */
const LAZY_MATH_CHARS = 60000;

const AUTO_MATH_DELIMITERS = Object.freeze([
  { left: '$$', right: '$$', display: true },
  { left: '$', right: '$', display: false },
]);

/**
 * Libraries (libs: the page's loader) come at first use: the formula library when a
 * document has a formula, the diagram library with the first diagram, the highlighter
 * when a code block comes near the view. While a library is not loaded yet and the
 * preview shows a document's top, what lies below the first screen is mounted as it is
 * and completed when it comes near the view, so the first screen never waits for it.
 *
 * activeTab: the tab controller's accessor. Parts that answer a render join later with
 * join(name, part) (see seams.js) and are read at render time. Emits "preview-mounted"
 * and "preview-stale"; renders after "text-edited" (edits, not loads), "tab-switched",
 * "preview-outdated", "theme-changed" and "language-changed", and drops a pending render
 * on "tab-leaving".
 */
export function createRenderer({ doc, win, state, vendor, libs, bridge, editor, events, diagrams, activeTab }) {
  const preview = doc.getElementById('preview');
  const highlighter = createLazyHighlighter({ win, preview, libs });
  const laterMath = createNearView({ win, preview });
  const laterDiagrams = createNearView({ win, preview });
  const images = createImageResolver({ bridge });
  const parts = Object.seal({ largeDoc: null, scrollSync: null, citations: null, wikilinks: null });
  let timer = null;
  // Render generation: bumped by every render path before it waits, so that a render
  // overtaken by a newer one discards its result.
  let generation = 0;
  const beginGeneration = () => ++generation;
  const isCurrentGeneration = (gen) => gen === generation;

  /** A part that answers renders (largeDoc, scrollSync) or joins the pipeline (citations, wikilinks). */
  function join(name, part) {
    if (!(name in parts)) throw new Error(`render: unknown part ${name}`);
    parts[name] = part;
  }

  // The Markdown stages with the citation and wikilink features present at render time.
  const stages = () => markdownStages({ citations: parts.citations, wikilinks: parts.wikilinks });

  /** Cancels a pending render; returns whether one was pending. */
  function cancel() {
    if (timer === null) return false;
    win.clearTimeout(timer);
    timer = null;
    return true;
  }

  /** KaTeX auto-render over mounted HTML documents; a failure leaves the text as it is. */
  const autoRenderMath = guard('render', 'mathematics of the HTML document', (element, lib) => {
    lib.renderMathInElement(element, { delimiters: AUTO_MATH_DELIMITERS, ...KATEX_OPTIONS });
  }, { level: 'warn' });

  // The formula library behind a cache of typeset formulas (see formula-cache.js).
  let cachedFor = null;
  let cached = null;
  const cachedFormulas = (katex) => {
    if (katex !== cachedFor) {
      cachedFor = katex;
      cached = katex ? cachedKatex(katex) : null;
    }
    return cached;
  };
  const katexLib = () => {
    const lib = libs.get('katex');
    return lib ? cachedFormulas(lib.katex) : null;
  };

  /** Runs use(library) once the formula library has come, unless the work is no longer current. */
  async function withKatex(isCurrent, use) {
    let lib;
    try {
      lib = await libs.load('katex');
    } catch (err) {
      console.warn('formulas are not available:', err);
      return;
    }
    if (isCurrent()) use(lib);
  }

  /** Typesets "$" formulas in mounted HTML, once the library has come and if nothing newer was mounted. */
  function renderMathAuto(element) {
    if (!element.textContent.includes('$')) return Promise.resolve();
    const gen = generation;
    return withKatex(() => gen === generation, (lib) => autoRenderMath(element, lib));
  }

  /** Typesets the formulas left pending under root, once the library has come. */
  const typesetWhenLoaded = (root, isCurrent) => withKatex(isCurrent, (lib) => typesetPendingMath(root, cachedFormulas(lib.katex)));

  /**
   * Whether the renderer may mount before a library comes, leaving what is below the
   * first screen to be completed: only at the top of the preview (a document being
   * opened, or one read from its start).
   */
  const atTop = () => preview.scrollTop === 0;

  /**
   * Start-up marks for the benchmark and the developer console: the first mount of a
   * document, and the frame after it, by which the first screen of it has been painted
   * (unless the early preview drew that first screen already).
   */
  let firstMountMarked = false;
  function markFirstMount() {
    if (firstMountMarked || !win.performance || typeof win.performance.mark !== 'function') return;
    firstMountMarked = true;
    if (win.performance.getEntriesByName(FIRST_PREVIEW_MARK).length === 0) markFirstPreview(win);
  }

  // The formulas of the HTML document mounted last, typeset once their library has come.
  let autoMath = null;
  // Mounts so far: the preview's data-render-gen, which tools and tests wait on.
  let mounts = 0;

  /** What follows every mount of new content into `element`: the renderer's own steps, then the event. */
  function afterMount(element, mode) {
    const tab = activeTab();
    markFirstMount();
    if (mode !== 'virtual') highlighter.highlightCodeLazy();
    autoMath = tab && tab.type === 'html' ? renderMathAuto(element) : null;
    if (state.bridge) images.resolveImages(element, tab ? tab.dir : '');
    events.emit('preview-mounted', { element, mode, generation });
    mounts += 1;
    preview.dataset.renderGen = String(mounts);
    preview.dataset.renderMode = mode;
  }

  /** A detached fragment of the content: HTML strings are parsed once, fragments taken as they are. */
  function asFragment(content) {
    if (typeof content !== 'string') return content;
    const template = doc.createElement('template');
    template.innerHTML = content;
    return template.content;
  }

  /**
   * Mounts finished content (a sanitised fragment, or an HTML string): tables wrapped,
   * kept as the last full HTML, top-level elements tagged with the current block
   * offsets, and mounted as it is, never parsed a second time.
   */
  function renderIntoPreview(content, profile = null) {
    const lap = stageTimer(profile);
    const fragment = asFragment(content);
    wrapTables(fragment);
    // Citation and wikilink marks left for the blocks a virtualised mount shows.
    const marks = typeof content === 'string' ? null : takePendingMarks(fragment);
    // Each block's markup before tagging: a virtualised mount keeps the copies of blocks
    // whose markup it already shows.
    const markup = marks ? null : [];
    state.lastFullHtml = marks ? null : serializeFragment(fragment, markup);
    lap('mountParse');
    const windowed = callSeam('largeDoc', parts.largeDoc, 'windowMount') || null;
    const text = state.srcText;
    tagBlocks(fragment, state.srcBlockOffsets, text, windowed ? windowed.end : text.length, state.srcBlockEnds);
    lap('mountTag');

    let target = windowed ? windowed.container : preview;
    let mode = windowed ? 'window' : 'full';
    // What waited for the content being replaced waits no more.
    laterMath.cancel();
    laterDiagrams.cancel();
    if (fragment.children.length > VIRTUAL_BLOCKS && callSeam('largeDoc', parts.largeDoc, 'mountVirtual', fragment, marks, markup) === true) {
      target = preview;
      mode = 'virtual';
    } else {
      if (marks) {
        marks([fragment]);
        state.lastFullHtml = serializeFragment(fragment);
      }
      highlighter.disconnect();
      target.replaceChildren(fragment);
    }
    lap('mountInsert');
    afterMount(target, mode);
    lap('afterMount');
  }

  /**
   * Under a new render generation: formulas and diagrams of the first screen (all of
   * them once their library is loaded), then the mount unless a newer render started,
   * then the rest.
   */
  async function mountLatest(fragment, { offsets, ends }, text, profile, beforeMount = null) {
    const gen = beginGeneration();
    const isCurrent = () => isCurrentGeneration(gen);
    const t0 = profile ? performance.now() : 0;
    // Below the first screen only at the preview's top; the text is measured once.
    let below = null;
    const isBelow = (el) => {
      below ??= atTop() ? belowFirstScreen(fragment) : () => false;
      return below(el);
    };

    // A virtualised mount typesets the formulas of the blocks it mounts, when it mounts them.
    const virtualised = fragment.children.length > VIRTUAL_BLOCKS && provides(parts.largeDoc, 'mountVirtual');
    const pendingMath = virtualised ? [] : Array.from(fragment.querySelectorAll(`span.${PENDING_MATH}`));
    const mathLater = pendingMath.length > 0 && pendingMath.every(isBelow);
    if (pendingMath.length > 0 && !mathLater) {
      await typesetWhenLoaded(fragment, isCurrent);
      if (!isCurrent()) return false;
    }
    const blocks = diagramBlocks(fragment);
    const diagramsLater = diagrams.loaded() ? [] : blocks.filter(isBelow);
    const diagramsNow = diagramsLater.length ? blocks.filter((b) => !isBelow(b)) : blocks;
    if (diagramsNow.length) {
      await diagrams.renderDiagrams(diagramsNow, isCurrent);
      if (!isCurrent()) return false;
    }
    if (profile && (blocks.length || pendingMath.length)) profile.diagrams = performance.now() - t0;

    if (beforeMount) beforeMount();
    state.srcBlockOffsets = offsets;
    state.srcBlockEnds = ends;
    state.srcText = text;
    renderIntoPreview(fragment, profile);
    // Below the first screen: completed in place when it comes near the view.
    if (mathLater) {
      laterMath.whenNear(pendingMath, () => withKatex(isCurrent, (lib) => {
        if (typesetPendingMath(preview, cachedFormulas(lib.katex)) > 0) events.emit('math-typeset', { element: preview });
      }));
    }
    if (diagramsLater.length) {
      laterDiagrams.whenNear(diagramsLater.map((code) => code.parentNode), () => diagrams.renderDiagrams(diagramsLater, isCurrent));
    }
    return true;
  }

  /**
   * The large-document renderer's mounts. mountWindow: a whole window through the
   * normal mount (the preview's window container), `beforeMount` run once it is sure
   * to mount. mountSlice: blocks of a window slice, tagged with their absolute ranges
   * (`lastEnd`: where the slice ends) and put in place by insert(fragment), which
   * answers the element it filled. Both under a new render generation, with formulas
   * typeset and diagrams drawn first; they resolve false when a newer render came.
   */
  const mountWindow = (fragment, ranges, text, beforeMount) => mountLatest(fragment, ranges, text, null, beforeMount);
  async function mountSlice(fragment, { offsets, ends, lastEnd }, insert) {
    const gen = beginGeneration();
    const isCurrent = () => isCurrentGeneration(gen);
    if (fragment.querySelector(`span.${PENDING_MATH}`)) {
      await typesetWhenLoaded(fragment, isCurrent);
      if (!isCurrent()) return false;
    }
    const blocks = diagramBlocks(fragment);
    if (blocks.length) {
      await diagrams.renderDiagrams(blocks, isCurrent);
      if (!isCurrent()) return false;
    }
    wrapTables(fragment);
    tagBlocks(fragment, offsets, state.srcText, lastEnd, ends);
    const target = insert(fragment);
    if (!target) return false;
    afterMount(target, 'window');
    return true;
  }

  /** Settles once the document is mounted and its "$" formulas are typeset. */
  async function renderHtmlTab(profile) {
    // No block offsets: clicks and scrolling map proportionally; "$" is left to auto-render.
    const mounted = await mountLatest(sanitizeToFragment(vendor, editor.value), { offsets: [], ends: [] }, '', profile);
    if (mounted && autoMath) await autoMath;
    return mounted;
  }

  /** After a first screen was mounted alone: the whole, once that frame is painted, unless a newer render came. */
  function renderWholeAfterPaint(mounted) {
    const gen = generation;
    if (mounted) {
      win.requestAnimationFrame(() => win.setTimeout(() => {
        if (isCurrentGeneration(gen)) render();
      }, 0));
    }
    return mounted;
  }

  /**
   * Whether the text has bibliography (loaded or embedded) that the citation feature
   * cannot read before the parser library comes. Only such renders wait for it.
   */
  const waitsForBibParser = (tab, embedded) => (
    Boolean(parts.citations) && !libs.get('bibtex') && hasBibText(tab, embedded)
  );

  /** Loads the bibliography parser under a new generation; true when this render is still current. */
  async function loadBibParser() {
    const gen = beginGeneration();
    try {
      await libs.load('bibtex');
    } catch (err) {
      console.warn('the bibliography parser is not available:', err);
    }
    return isCurrentGeneration(gen);
  }

  function renderMarkdownTab(tab, force, profile, firstScreenFirst = false, parserAsked = false) {
    const text = editor.value;
    callSeam('scrollSync', parts.scrollSync, 'rebuildLineStarts', text);
    const stageFns = stages();
    const lap = stageTimer(profile);
    const { raw, bib, bibDB } = prepareSource(text, { stages: stageFns, tab });
    if (!parserAsked && waitsForBibParser(tab, bib)) {
      return loadBibParser().then((current) => current && renderMarkdownTab(tab, force, profile, firstScreenFirst, true));
    }
    lap('blankBib');
    if (raw.length > WINDOW_MODE_CHARS && !force && provides(parts.largeDoc, 'renderWindow')) {
      const source = { raw, bibDB, stages: stageFns };
      return Promise.resolve(guard('largeDoc', 'window render', () => parts.largeDoc.renderWindow(source))());
    }
    // A long text's first screen alone first: it renders the same in the whole (see firstScreenCut).
    const cut = firstScreenFirst && atTop() ? firstScreenCut(raw, (s) => blockTokens(markdownParser(vendor), s)) : null;
    const source = cut === null ? raw : raw.slice(0, cut);
    // Long texts leave their formulas pending: a virtualised mount typesets only what it
    // mounts, so that a keystroke costs what is in view rather than the whole document.
    const katex = !force && source.length > LAZY_MATH_CHARS ? null : katexLib();
    // Unforced renders of many blocks are mounted virtualised: their citation and
    // wikilink marks are put in place block by block as the blocks are shown.
    const deferMarksOver = !force && provides(parts.largeDoc, 'mountVirtual') ? VIRTUAL_BLOCKS : null;
    const { fragment, offsets, ends } = markdownToFragment(source, { vendor, katex, stages: stageFns, bibDB, deferMarksOver, profile });
    const mounted = mountLatest(fragment, { offsets, ends }, source, profile);
    return cut === null ? mounted : mounted.then(renderWholeAfterPaint);
  }

  /**
   * Renders the active tab. In editor-only view, unless forced, it only notes that the
   * preview is stale. Forced renders build the whole document; the promise settles
   * once diagrams are drawn and the result is mounted (true) or discarded for a newer
   * one (false). `profile` (optional) receives the milliseconds spent per stage.
   */
  function render(force = false, profile = null, { firstScreenFirst = false } = {}) {
    const tab = activeTab();
    // A render still drawing diagrams belongs to what was shown before: it must not mount.
    if (!tab) {
      beginGeneration();
      return Promise.resolve(false);
    }
    if (state.viewMode === 'editor' && !force) {
      beginGeneration();
      state.previewDirty = true;
      events.emit('preview-stale', { generation });
      return Promise.resolve(false);
    }
    state.previewDirty = false;
    callSeam('largeDoc', parts.largeDoc, 'reset');
    return Promise.resolve(renderTab(tab, force, profile, firstScreenFirst));
  }

  /** A failed render is logged and leaves the preview as it was: the promise resolves false. */
  const renderTab = guard('render', 'render', (tab, force, profile, firstScreenFirst) => (
    tab.type === 'html' ? renderHtmlTab(profile) : renderMarkdownTab(tab, force, profile, firstScreenFirst)
  ), { fallback: false });

  /** Debounced render for edits and re-render requests. */
  function scheduleRender() {
    cancel();
    timer = win.setTimeout(() => {
      timer = null;
      render();
    }, renderDelay(editor.length));
  }

  const on = (event, fn) => events.on(event, fn, { name: 'render' });
  on('text-edited', ({ load }) => {
    if (!load) scheduleRender();
  });
  // A pending render belongs to the tab being left.
  on('tab-leaving', () => cancel());
  // The text shows first; the heavier preview follows on the next frame.
  on('tab-switched', ({ tab }) => {
    if (tab) renderNextFrame();
  });
  on('preview-outdated', ({ tab }) => {
    if (tab === activeTab()) render();
  });
  on('theme-changed', () => scheduleRender());
  on('language-changed', ({ by }) => {
    if (by !== 'boot') scheduleRender();
  });

  /** The preview owes a render (one was cancelled while it is hidden): the next showing renders. */
  function markStale() {
    state.previewDirty = true;
  }

  /** On the next frame, after the editor's text is drawn; a long text's first screen first. */
  function renderNextFrame() {
    win.requestAnimationFrame(() => render(false, null, { firstScreenFirst: true }));
  }

  return {
    join,
    render,
    scheduleRender,
    renderNextFrame,
    markStale,
    cancel,
    beginGeneration,
    isCurrentGeneration,
    renderIntoPreview,
    mountWindow,
    mountSlice,
    afterMount,
    katexLib,
    renderMathAuto,
    highlightCodeLazy: highlighter.highlightCodeLazy,
    highlightAll: highlighter.highlightAll,
    highlightIfLoaded: highlighter.highlightIfLoaded,
    highlightLoaded: highlighter.highlightLoaded,
    resolveImages: images.resolveImages,
    readImageCached: images.readImageCached,
  };
}
