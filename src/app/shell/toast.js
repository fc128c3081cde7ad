// The transient message line.

export const TOAST_MS = 1800;

export function createToast(el, { setTimer = setTimeout, clearTimer = clearTimeout } = {}) {
  let timer = null;
  return function toast(message) {
    el.textContent = String(message);
    el.classList.add('show');
    clearTimer(timer);
    timer = setTimer(() => {
      timer = null;
      el.classList.remove('show');
    }, TOAST_MS);
  };
}
