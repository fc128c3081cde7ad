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
  const { Decoration, EditorView, RangeSetBuilder, StateEffect, StateField } = cm;
  const setSearchMarks = StateEffect.define();
  const setSearchMatches = StateEffect.define();
  const setAiTarget = StateEffect.define();
  const match = Decoration.mark({ class: 'search-mark' });
  const current = Decoration.mark({ class: 'search-mark current' });
  const aiMark = Decoration.mark({ class: 'ai-sel' });
  const aiPoint = Decoration.widget({ widget: insertionPointWidget(cm), side: -1 });

  // Search matches are kept as two offset arrays; only the ranges in view become
  // decorations, so a common word in a large document costs no more to draw than a rare one.
  const NO_MATCHES = Object.freeze({ from: [], to: [], current: -1 });

  function searchMatches(marks, length) {
    const pairs = [];
    let current = -1;
    for (const mark of Array.isArray(marks) ? marks : []) {
      const r = clampRange(mark, length);
      if (!r || r.end <= r.start) continue;
      if (mark.current) current = pairs.length;
      pairs.push(r);
    }
    if (pairs.length === 0) return NO_MATCHES;
    let sorted = true;
    for (let i = 1; i < pairs.length && sorted; i++) sorted = pairs[i - 1].start <= pairs[i].start;
    if (!sorted) {
      const currentPair = current >= 0 ? pairs[current] : null;
      pairs.sort((a, b) => a.start - b.start);
      current = currentPair ? pairs.indexOf(currentPair) : -1;
    }
    return { from: pairs.map((p) => p.start), to: pairs.map((p) => p.end), current };
  }

  /** Matches of one length from their ascending start offsets, without a record per match. */
  function uniformMatches({ starts, length: size, current }, docLength) {
    const n = starts && size > 0 ? starts.length : 0;
    const from = new Array(n);
    const to = new Array(n);
    let k = 0;
    let cur = -1;
    for (let i = 0; i < n; i++) {
      const a = starts[i];
      if (!(a >= 0) || a + size > docLength) continue;
      if (i === current) cur = k;
      from[k] = a;
      to[k] = a + size;
      k++;
    }
    if (k === 0) return NO_MATCHES;
    from.length = k;
    to.length = k;
    return { from, to, current: cur };
  }

  function mapMatches(matches, changes) {
    const from = [];
    const to = [];
    let current = -1;
    for (let i = 0; i < matches.from.length; i++) {
      const a = changes.mapPos(matches.from[i], 1);
      const b = changes.mapPos(matches.to[i], -1);
      if (b <= a) continue;
      if (i === matches.current) current = from.length;
      from.push(a);
      to.push(b);
    }
    return from.length ? { from, to, current } : NO_MATCHES;
  }

  /** First index whose range ends after pos. */
  function firstEndingAfter(ends, pos) {
    let lo = 0;
    let hi = ends.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (ends[mid] <= pos) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  function visibleSearchDecorations(view, matches) {
    if (matches.from.length === 0) return Decoration.none;
    const builder = new RangeSetBuilder();
    let next = 0;
    for (const { from, to } of view.visibleRanges) {
      let i = Math.max(next, firstEndingAfter(matches.to, from));
      for (; i < matches.from.length && matches.from[i] < to; i++) {
        builder.add(matches.from[i], matches.to[i], i === matches.current ? current : match);
      }
      next = i;
    }
    return builder.finish();
  }

  const searchField = StateField.define({
    create: () => NO_MATCHES,
    update(matches, tr) {
      let next = tr.docChanged && matches.from.length ? mapMatches(matches, tr.changes) : matches;
      for (const effect of tr.effects) {
        if (effect.is(setSearchMarks)) next = searchMatches(effect.value, tr.state.doc.length);
        else if (effect.is(setSearchMatches)) next = uniformMatches(effect.value, tr.state.doc.length);
      }
      return next;
    },
    provide: (field) => EditorView.decorations.of((view) => visibleSearchDecorations(view, view.state.field(field))),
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
    /** The same for matches of one length: ascending starts, the length, the current index. */
    searchMatchesEffect: (starts, length, current) => setSearchMatches.of({ starts, length, current }),
    /** The AI target: {start, end}, or null for none. */
    aiTargetEffect: (target) => setAiTarget.of(target),
    aiTarget: (state) => state.field(aiField),
  };
}
