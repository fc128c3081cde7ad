// The two decoration layers of the editor: search matches and the AI target. Each is a
// state field, so both follow edits and survive re-measuring.

/** The AI insertion point: an empty inline element that the style sheet draws as a caret. */
function insertionPointWidget(cm) {
  class InsertionPoint extends cm.WidgetType {
    eq() {
      return true;
    }
    toDOM(view) {
      const el = view.dom.ownerDocument.createElement('span');
      el.className = 'ai-sel';
      el.setAttribute('aria-hidden', 'true');
      return el;
    }
    // Decoration only: the text under it handles the events.
    ignoreEvent() {
      return false;
    }
  }
  return new InsertionPoint();
}

/** A range inside 0..length with start <= end, or null. */
function clampRange(range, length) {
  if (!range) return null;
  const start = Number(range.start);
  const end = Number(range.end);
  if (!Number.isFinite(start) || !Number.isFinite(end)) return null;
  const s = Math.min(length, Math.max(0, Math.min(start, end)));
  const e = Math.min(length, Math.max(0, Math.max(start, end)));
  return { start: s, end: e };
}

export function createMarkFields(cm) {
  const { Decoration, EditorView, StateEffect, StateField } = cm;
  const setSearchMarks = StateEffect.define();
  const setAiTarget = StateEffect.define();
  const match = Decoration.mark({ class: 'search-mark' });
  const current = Decoration.mark({ class: 'search-mark current' });
  const aiMark = Decoration.mark({ class: 'ai-sel' });
  const aiPoint = Decoration.widget({ widget: insertionPointWidget(cm), side: -1 });

  function searchDecorations(marks, length) {
    const ranges = [];
    for (const mark of Array.isArray(marks) ? marks : []) {
      const r = clampRange(mark, length);
      if (r && r.end > r.start) ranges.push((mark.current ? current : match).range(r.start, r.end));
    }
    return Decoration.set(ranges, true);
  }

  const searchField = StateField.define({
    create: () => Decoration.none,
    update(deco, tr) {
      let next = deco.map(tr.changes);
      for (const effect of tr.effects) {
        if (effect.is(setSearchMarks)) next = searchDecorations(effect.value, tr.state.doc.length);
      }
      return next;
    },
    provide: (field) => EditorView.decorations.from(field),
  });

  const aiField = StateField.define({
    create: () => null,
    update(target, tr) {
      let next = target;
      if (next && tr.docChanged) {
        next = { start: tr.changes.mapPos(next.start, 1), end: tr.changes.mapPos(next.end, -1) };
        if (next.end < next.start) next.end = next.start;
      }
      for (const effect of tr.effects) {
        if (effect.is(setAiTarget)) next = clampRange(effect.value, tr.state.doc.length);
      }
      return next;
    },
    provide: (field) => EditorView.decorations.compute([field], (state) => {
      const target = state.field(field);
      if (!target) return Decoration.none;
      if (target.end > target.start) return Decoration.set([aiMark.range(target.start, target.end)]);
      return Decoration.set([aiPoint.range(target.start)]);
    }),
  });

  return {
    extensions: [searchField, aiField],
    /** Replaces the search marks: a list of {start, end, current}. */
    searchMarksEffect: (marks) => setSearchMarks.of(marks),
    /** The AI target: {start, end}, or null for none. */
    aiTargetEffect: (target) => setAiTarget.of(target),
    aiTarget: (state) => state.field(aiField),
  };
}
