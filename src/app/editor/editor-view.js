// The source editor: one CodeMirror view per window behind an adapter that the rest
// of the page uses like a plain multi-line text field.
import { lineDirection } from './direction.js';
import { minimalChange } from './geometry.js';
import { createListenerSet } from './listeners.js';
import { createMarkFields } from './marks.js';
import { columnSelection, guardedMouseSelection } from './mouse-select.js';
import { installPressCorrection } from './press-view.js';
import { installScrollbar } from './scrollbar-view.js';
import { editorTheme } from './theme.js';
import { createUndo } from './undo-view.js';

const INDENT = '  ';

/**
 * Calls from the editor into the rest of the page, set with setHooks once those parts
 * exist. A hook that throws is logged and the editor carries on.
 */
const HOOK_NAMES = Object.freeze([
  'dragPaused', // (on) the scroll bar's drag started or ended
  'dragTick', // the scroll bar wrote a scroll position
  'clickAlign', // a click in the text has settled
  'programmaticScroll', // the page is about to set the editor's scroll position itself
]);

function createHooks() {
  const impl = {};
  const hooks = {};
  for (const name of HOOK_NAMES) {
    hooks[name] = (...args) => {
      if (typeof impl[name] !== 'function') return undefined;
      try {
        return impl[name](...args);
      } catch (err) {
        console.error(`editor hook ${name} failed:`, err);
        return undefined;
      }
    };
  }
  const set = (partial) => {
    for (const [name, fn] of Object.entries(partial || {})) {
      if (!HOOK_NAMES.includes(name)) throw new Error(`unknown editor hook: ${name}`);
      impl[name] = fn;
    }
  };
  return { hooks, set };
}

/**
 * Creates the editor in place of the placeholder text field: an element with the
 * placeholder's id ("editor") holding the CodeMirror view and the editor's scroll bar.
 */
export function createEditor({ cm, placeholder }) {
  const doc = placeholder.ownerDocument;
  const win = doc.defaultView;
  const listeners = createListenerSet();
  const { hooks, set: setHooks } = createHooks();
  const marks = createMarkFields(cm);
  // Left button held in the text, or the scroll bar being dragged.
  const gesture = { text: false, scrollbar: false };
  let undo = null;
  let scrollbar = null;

  const insertIndent = (view) => {
    view.dispatch(view.state.replaceSelection(INDENT), { scrollIntoView: true, userEvent: 'input' });
    return true;
  };
  const runUndo = () => (undo.doUndo(), true);
  const runRedo = () => (undo.doRedo(), true);

  const extensions = [
    cm.EditorView.lineWrapping,
    ...lineDirection(cm),
    cm.EditorState.allowMultipleSelections.of(true),
    // The library's history stays on but unbound: the editor's own undo owns the keys.
    cm.history(),
    cm.drawSelection(),
    editorTheme(cm),
    ...marks.extensions,
    cm.EditorView.updateListener.of((update) => {
      if (update.docChanged) listeners.emit({ type: 'input' });
      else if (update.selectionSet) undo.onSelection(update.state.selection.main.from, update.state.selection.main.to);
      if (update.geometryChanged || update.heightChanged) scrollbar?.scheduleLayout();
    }),
    guardedMouseSelection(cm),
    columnSelection(cm, {
      onStart: () => { gesture.text = true; },
      onEnd: () => { gesture.text = false; },
    }),
    cm.Prec.high(cm.keymap.of([
      { key: 'Tab', run: insertIndent },
      { key: 'Mod-z', run: runUndo, preventDefault: true },
      { key: 'Mod-y', run: runRedo, preventDefault: true },
      { key: 'Mod-Shift-z', run: runRedo, preventDefault: true },
    ])),
    // Undo from the platform's edit menu or context menu goes the same way as the keys.
    cm.Prec.high(cm.EditorView.domEventHandlers({
      beforeinput(ev) {
        if (ev.inputType === 'historyUndo') return runUndo();
        if (ev.inputType === 'historyRedo') return runRedo();
        return false;
      },
    })),
    cm.keymap.of(cm.standardKeymap),
    cm.EditorView.contentAttributes.of({ spellcheck: 'false', autocorrect: 'off', autocapitalize: 'off' }),
  ];
  const view = new cm.EditorView({ state: cm.EditorState.create({ doc: '', extensions }) });
  const host = doc.createElement('div');
  host.id = placeholder.id;
  host.className = 'editor-host';
  host.append(view.dom);
  placeholder.replaceWith(host);
  const scroller = view.scrollDOM;

  // Readers of one revision share one copy of its text (a copy of megabytes is costly).
  const copied = { doc: null, text: '' };
  const currentText = () => {
    const current = view.state.doc;
    if (copied.doc !== current) {
      copied.doc = current;
      copied.text = current.toString();
    }
    return copied.text;
  };
  const clamp = (n) => Math.min(view.state.doc.length, Math.max(0, Math.trunc(Number(n)) || 0));

  const editor = {
    view,
    get value() {
      return currentText();
    },
    /**
     * Replaces the whole text in one change; change listeners run as for typing. Only the
     * part that differs is touched, so the rest keeps its measured layout. The caret goes
     * to the start.
     */
    set value(text) {
      const next = String(text ?? '');
      const change = minimalChange(currentText(), next);
      // Loads and restored snapshots would only fill the library's unbound history.
      const annotations = cm.Transaction.addToHistory.of(false);
      if (change) view.dispatch({ changes: change, selection: { anchor: 0 }, annotations });
      else {
        view.dispatch({ selection: { anchor: 0 } });
        listeners.emit({ type: 'input' });
      }
    },
    /**
     * The text as the editor's immutable document: a new object after every change and
     * the same one otherwise, so that a reader can tell whether the text changed without
     * copying it out.
     */
    get revision() {
      return view.state.doc;
    },
    /** Length of the text without copying it out. */
    get length() {
      return view.state.doc.length;
    },
    get selectionStart() {
      return view.state.selection.main.from;
    },
    get selectionEnd() {
      return view.state.selection.main.to;
    },
    /** Selects start..end (end defaults to start); scrolls only when scroll is exactly true. */
    setSelectionRange(start, end = start, scroll) {
      const head = clamp(end);
      const anchor = Math.min(clamp(start), head);
      view.dispatch({ selection: { anchor, head }, scrollIntoView: scroll === true });
    },
    /** Replaces from..to by text in one change and selects selStart..selEnd of the new text. */
    replaceRange(from, to, text, selStart, selEnd = selStart) {
      const a = clamp(Math.min(from, to));
      const b = clamp(Math.max(from, to));
      const insert = String(text ?? '');
      const length = view.state.doc.length - (b - a) + insert.length;
      const fit = (n) => Math.min(length, Math.max(0, Math.trunc(Number(n)) || 0));
      view.dispatch({
        changes: { from: a, to: b, insert },
        selection: { anchor: fit(selStart), head: fit(selEnd) },
        userEvent: 'input',
      });
    },
    /**
     * Vertical pixel position of offset inside the scrolled content: the visual row
     * (soft wrapping and font size included) when it is drawn, else the top of its line
     * from the height map. null when the editor cannot tell.
     */
    offToEditorY(offset) {
      const pos = clamp(offset);
      const box = scroller.getBoundingClientRect();
      const coords = view.coordsAtPos(pos);
      if (coords) return coords.top - box.top + scroller.scrollTop;
      const block = view.lineBlockAt(pos);
      if (!block) return null;
      return block.top + view.documentTop - box.top + scroller.scrollTop;
    },
    /**
     * Runs read() in the editor's next measuring phase, once its layout is up to date,
     * and write(result) in the writing phase after it.
     */
    measure(read, write) {
      view.requestMeasure({ read: () => read(), write: (value) => write(value) });
    },
    /** Line number (1-based) and start offset of the line holding offset. */
    lineOf(offset) {
      const line = view.state.doc.lineAt(clamp(offset));
      return { number: line.number, from: line.from };
    },
    focus() {
      view.focus();
    },
    get hasFocus() {
      return view.hasFocus;
    },
    get scrollTop() {
      return scroller.scrollTop;
    },
    set scrollTop(top) {
      scroller.scrollTop = top;
    },
    /** Sets the scroll position on the page's behalf; scroll synchronisation is told first. */
    restoreScroll(top) {
      hooks.programmaticScroll();
      scroller.scrollTop = top;
    },
    get scrollHeight() {
      return scroller.scrollHeight;
    },
    get clientHeight() {
      return scroller.clientHeight;
    },
    get clientWidth() {
      return scroller.clientWidth;
    },
    get style() {
      return scroller.style;
    },
    /** The scrolling element, for size observation and geometry. */
    get element() {
      return scroller;
    },
    getBoundingClientRect() {
      return scroller.getBoundingClientRect();
    },
    addEventListener(type, fn, options) {
      if (type === 'input') listeners.add(fn);
      else scroller.addEventListener(type, fn, options);
    },
    removeEventListener(type, fn, options) {
      if (type === 'input') listeners.remove(fn);
      else scroller.removeEventListener(type, fn, options);
    },
    dispatchEvent(event) {
      if (event.type === 'input') listeners.emit(event);
      return scroller.dispatchEvent(event);
    },
    addChangeListener: (fn) => listeners.add(fn),
    removeChangeListener: (fn) => listeners.remove(fn),
    /** True while the left button is held in the text or the scroll bar is dragged. */
    get gestureActive() {
      return gesture.text || gesture.scrollbar;
    },
    setHooks,
    /** Search matches to mark: a list of {start, end, current}; an empty list clears them. */
    setSearchMarks(list) {
      view.dispatch({ effects: marks.searchMarksEffect(list) });
    },
    /** Search matches of one length: ascending start offsets, the length and the current index (-1: none). */
    setSearchMatches(starts, length, current = -1) {
      view.dispatch({ effects: marks.searchMatchesEffect(starts, length, current) });
    },
    /** The AI target: {start, end} (an empty range marks an insertion point), or null. */
    setAiTarget(target) {
      view.dispatch({ effects: marks.aiTargetEffect(target) });
    },
    get aiTarget() {
      return marks.aiTarget(view.state);
    },
    setFontSize(px) {
      view.dom.style.setProperty('--editor-font-size', `${px}px`);
      view.requestMeasure();
    },
  };

  undo = createUndo({ editor, win });
  listeners.add(undo.onChange);
  Object.assign(editor, {
    /** The undo history: pushUndo, undoSnapshot, commitUndo(previous), applyReplacement, depth. */
    history: undo,
    undo: undo.doUndo,
    redo: undo.doRedo,
    /** Forgets the undo history (after a tab's text was loaded). */
    resetHistory: undo.resetUndo,
  });

  installPressCorrection({ view, win, gesture, hooks });
  scrollbar = installScrollbar({ view, host, win, gesture, hooks });
  return editor;
}
