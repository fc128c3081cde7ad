// Guarded web storage: a failing read gives null (the caller's default), a failing write is skipped.
// The user is not told; the console hears about the first failure only.

export function createStorage(win) {
  let warned = false;
  const warnOnce = (what, err) => {
    if (warned) return;
    warned = true;
    console.warn(`web storage: ${what} failed; settings use their defaults and are not kept`, err);
  };
  let store = null;
  try {
    store = win.localStorage;
  } catch (err) {
    warnOnce('opening', err);
  }
  return {
    get(key) {
      try {
        return store ? store.getItem(key) : null;
      } catch (err) {
        warnOnce(`reading "${key}"`, err);
        return null;
      }
    },
    set(key, value) {
      try {
        if (store) store.setItem(key, String(value));
      } catch (err) {
        warnOnce(`writing "${key}"`, err);
      }
    },
    /** A write whose failure (a full quota) the caller handles: answers whether it was stored. */
    trySet(key, value) {
      try {
        if (!store) return false;
        store.setItem(key, String(value));
        return true;
      } catch {
        return false;
      }
    },
  };
}
