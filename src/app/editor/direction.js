// Text direction of the source: the editor is left-to-right whatever the interface
// language is, and each line takes its own direction from its first strong character,
// so an Arabic or Urdu paragraph reads right-to-left beside English ones. The library
// reads each line's direction from its style, so the visible lines carry dir="auto".

export function lineDirection(cm) {
  const { Decoration, EditorView, RangeSetBuilder, ViewPlugin } = cm;
  const auto = Decoration.line({ attributes: { dir: 'auto' } });

  function visibleLines(view) {
    const builder = new RangeSetBuilder();
    const { doc } = view.state;
    let last = -1;
    for (const { from, to } of view.visibleRanges) {
      for (let pos = from; pos <= to;) {
        const line = doc.lineAt(pos);
        if (line.from > last) builder.add(line.from, line.from, auto);
        last = line.from;
        pos = line.to + 1;
      }
    }
    return builder.finish();
  }

  const plugin = ViewPlugin.fromClass(class {
    constructor(view) { this.decorations = visibleLines(view); }
    update(update) {
      if (update.docChanged || update.viewportChanged) this.decorations = visibleLines(update.view);
    }
  }, { decorations: (p) => p.decorations });

  return [
    EditorView.perLineTextDirection.of(true),
    EditorView.editorAttributes.of({ dir: 'ltr' }),
    plugin,
  ];
}
