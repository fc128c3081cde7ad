// The editor's look: it fills its pane on the page's own background and colours.

export function editorTheme(cm) {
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
    // The library draws a black cursor by default, invisible on the dark background.
    '.cm-cursor, .cm-dropCursor': { borderLeftColor: 'var(--fg)' },
    '.cm-gutters': { display: 'none' },
  });
}
