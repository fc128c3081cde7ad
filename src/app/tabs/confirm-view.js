// The modal confirmation dialog ("confirm-mask") in its two uses: closing a tab with
// unsaved edits and saving over a file that another program changed.

// Per use: the message key, the labels and answers of the three buttons (cancel,
// discard, save), the answer of a dismissal and the button that takes the focus.
const CLOSE = {
  msg: 'confirmClose',
  labels: ['cancel', 'dontSave', 'save'],
  answers: ['cancel', 'discard', 'save'],
  dismissed: 'cancel',
  focus: 1,
};
// The focus starts on cancel so that a stray Enter never overwrites.
const OVERWRITE = {
  msg: 'fileChangedOnDisk',
  labels: ['cancel', 'reload', 'overwrite'],
  answers: [null, 'reload', 'overwrite'],
  dismissed: null,
  focus: 0,
};

/** t: the current language's strings. */
export function createConfirmDialogs({ doc, t }) {
  const mask = doc.getElementById('confirm-mask');
  const msg = doc.getElementById('confirm-msg');
  const buttons = ['confirm-cancel', 'confirm-discard', 'confirm-save'].map((id) => doc.getElementById(id));
  // The one open request: { use, resolve, before } (before: the element focused before asking).
  let pending = null;

  function answer(value) {
    if (!pending) return;
    const { resolve, before } = pending;
    pending = null;
    const hadFocus = mask.contains(doc.activeElement);
    mask.hidden = true;
    if (hadFocus && before && before.isConnected && typeof before.focus === 'function') before.focus();
    resolve(value);
  }

  /** Answers an open request as dismissed (a newer request replaces it). */
  function dismiss() {
    if (pending) answer(pending.use.dismissed);
  }

  function ask(use) {
    const before = pending ? pending.before : doc.activeElement;
    dismiss();
    // Translation keys stay on the elements, so a language change relabels the open dialog.
    msg.dataset.i18n = use.msg;
    msg.textContent = t(use.msg);
    buttons.forEach((btn, i) => {
      btn.dataset.i18n = use.labels[i];
      btn.textContent = t(use.labels[i]);
    });
    const result = new Promise((resolve) => {
      pending = { use, resolve, before };
    });
    mask.hidden = false;
    buttons[use.focus].focus();
    return result;
  }

  buttons.forEach((btn, i) => {
    btn.addEventListener('click', () => {
      if (pending) answer(pending.use.answers[i]);
    });
  });
  mask.addEventListener('click', (ev) => {
    if (ev.target === mask) dismiss();
  });
  doc.addEventListener('keydown', (ev) => {
    if (ev.key !== 'Escape' || !pending) return;
    ev.preventDefault();
    dismiss();
  });

  return {
    /** → "cancel", "discard" or "save". */
    confirmCloseDialog: () => ask(CLOSE),
    /** → null, "reload" or "overwrite". */
    confirmOverwriteDialog: () => ask(OVERWRITE),
    isOpen: () => pending !== null,
  };
}
