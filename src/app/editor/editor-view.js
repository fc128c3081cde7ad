// The source editor: one CodeMirror view per window behind an adapter that the rest
// of the page uses like a plain multi-line text field.
import { createListenerSet } from './listeners.js';

const INDENT = '  ';

function editorTheme(cm) {
  return cm.EditorView.theme({
    '&': { height: '100%', backgroundColor: 'transparent' },
    '&.cm-focused': { outline: 'none' },
    '.cm-scroller': {
      fontFamily: 'var(--mono)',
      fontSize: 'var(--editor-font-size, 14px)',
      lineHeight: '1.7',
      overflowY: 'auto',
      scrollbarGutter: 'stable',
    },
    '.cm-content': { padding: '20px 24px', color: 'var(--fg)', caretColor: 'var(--fg)', tabSize: '2' },
    '.cm-cursor, .cm-dropCursor': { borderLeftColor: 'var(--fg)' },
    '.cm-gutters': { display: 'none' },
  });
}

function insertIndent(cm) {
  return (view) => {
    view.dispatch(view.state.replaceSelection(INDENT), { scrollIntoView: true, userEvent: 'input' });
    return true;
  };
}

/**
 * Creates the editor in place of the placeholder text field: an element with the
 * placeholder's id ("editor") holding the CodeMirror view.
 * Undo, redo and Tab are bound here; the window-level shortcuts are handled before the editor sees them.
 */
export function createEditor({ cm, placeholder }) {
  const listeners = createListenerSet();
  const extensions = [
    cm.EditorView.lineWrapping,
    cm.EditorState.allowMultipleSelections.of(true),
    cm.history(),
    cm.drawSelection(),
    cm.markdown(),
    cm.keymap.of([
      { key: 'Tab', run: insertIndent(cm) },
      { key: 'Mod-z', run: cm.undo, preventDefault: true },
      { key: 'Mod-y', run: cm.redo, preventDefault: true },
      { key: 'Mod-Shift-z', run: cm.redo, preventDefault: true },
      ...cm.standardKeymap,
    ]),
    editorTheme(cm),
    cm.EditorView.contentAttributes.of({ spellcheck: 'false', autocorrect: 'off', autocapitalize: 'off' }),
    cm.EditorView.updateListener.of((update) => {
      if (update.docChanged) listeners.emit({ type: 'input' });
    }),
  ];
  const view = new cm.EditorView({ state: cm.EditorState.create({ doc: '', extensions }) });
  const host = placeholder.ownerDocument.createElement('div');
  host.id = placeholder.id;
  host.className = 'editor-host';
  host.append(view.dom);
  placeholder.replaceWith(host);
  const scroller = view.scrollDOM;

  const clamp = (n) => Math.min(view.state.doc.length, Math.max(0, Number(n) || 0));

  return {
    view,
    get value() {
      return view.state.doc.toString();
    },
    /** Replaces the whole text in one change; change listeners run as for typing. */
    set value(text) {
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: String(text ?? '') } });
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
    focus() {
      view.focus();
    },
    get scrollTop() {
      return scroller.scrollTop;
    },
    set scrollTop(top) {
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
    /** Forgets the undo history (after a tab's text was loaded). */
    resetUndo() {
      view.setState(cm.EditorState.create({ doc: view.state.doc, selection: view.state.selection, extensions }));
    },
    undo: () => cm.undo(view),
    redo: () => cm.redo(view),
    setFontSize(px) {
      view.dom.style.setProperty('--editor-font-size', `${px}px`);
      view.requestMeasure();
    },
  };
}
