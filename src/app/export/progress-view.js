// The progress line of a long export, with its cancel button. It shows only when an
// export takes longer than a moment, so short ones do not flash it.

export const SHOW_AFTER_MS = 400;

/** The error an export ends with when the user cancelled it. */
export class ExportCancelled extends Error {
  constructor() {
    super('export cancelled');
    this.name = 'ExportCancelled';
  }
}

/** { begin() } over the elements #export-progress, #export-progress-text, #export-progress-bar and #export-cancel. */
export function createExportProgress({ win, doc, t }) {
  const box = doc.getElementById('export-progress');
  const text = doc.getElementById('export-progress-text');
  const bar = doc.getElementById('export-progress-bar');
  const cancelButton = doc.getElementById('export-cancel');
  let current = null;

  cancelButton?.addEventListener('click', () => current?.cancel());

  /**
   * Starts one export's progress: { cancelled, check(), step(done, total), phase(key),
   * whenCancelled, cancel(), finish() }. check() throws ExportCancelled once the user
   * cancelled; phase(key) names what the line says from then on (default "exporting"). With
   * `now`, the line shows at once and the promise `shown` settles once it is painted (before
   * long work that holds the page's thread).
   */
  function begin({ now = false } = {}) {
    let cancelled = false;
    let label = 'exporting';
    let onCancel;
    const whenCancelled = new Promise((resolve) => {
      onCancel = resolve;
    });
    const timer = win.setTimeout(() => {
      if (box && task === current) box.hidden = false;
    }, SHOW_AFTER_MS);
    const task = {
      get cancelled() {
        return cancelled;
      },
      whenCancelled,
      check() {
        if (cancelled) throw new ExportCancelled();
      },
      /** done of total steps; total 0 shows a running bar without an amount. */
      step(done, total) {
        if (task !== current) return;
        if (text) text.textContent = total > 0 ? `${t(label)} ${done}/${total}` : t(label);
        if (bar) {
          if (total > 0) {
            bar.max = total;
            bar.value = done;
          } else {
            bar.removeAttribute('value');
          }
        }
      },
      phase(key) {
        label = key;
        task.step(0, 0);
      },
      cancel() {
        cancelled = true;
        onCancel();
      },
      finish() {
        win.clearTimeout(timer);
        if (task !== current) return;
        current = null;
        if (box) box.hidden = true;
      },
    };
    current = task;
    task.step(0, 0);
    task.shown = Promise.resolve();
    if (now && box) {
      box.hidden = false;
      task.shown = new Promise((resolve) => win.requestAnimationFrame(() => win.setTimeout(resolve, 0)));
    }
    return task;
  }

  return { begin };
}
