// A key-value store in the web view's IndexedDB: database "tova", store "kv". The
// connection is opened once, on first use, and kept; when it cannot be opened every write
// answers false and every read null, so callers fall back to web storage.

export const DB_NAME = 'tova';
export const DB_VERSION = 1;
export const STORE = 'kv';

export function createKvStore(win) {
  let opening = null;

  function open() {
    if (opening) return opening;
    opening = new Promise((resolve) => {
      let request;
      try {
        const factory = win.indexedDB;
        if (!factory) {
          resolve(null);
          return;
        }
        request = factory.open(DB_NAME, DB_VERSION);
      } catch (err) {
        console.warn('IndexedDB: opening failed; the session lives in web storage only', err);
        resolve(null);
        return;
      }
      request.onupgradeneeded = () => {
        const db = request.result;
        if (!db.objectStoreNames.contains(STORE)) db.createObjectStore(STORE);
      };
      request.onsuccess = () => {
        const db = request.result;
        // Another page asking for a newer version must not wait on this one.
        db.onversionchange = () => db.close();
        resolve(db);
      };
      request.onerror = () => {
        console.warn('IndexedDB: opening failed; the session lives in web storage only', request.error);
        resolve(null);
      };
      request.onblocked = () => console.warn('IndexedDB: opening is blocked by another connection');
    });
    return opening;
  }

  /** Puts `value` under `key` in one read-write transaction; resolves whether it completed. */
  async function idbSet(key, value) {
    const db = await open();
    if (!db) return false;
    return new Promise((resolve) => {
      try {
        const tx = db.transaction(STORE, 'readwrite');
        tx.oncomplete = () => resolve(true);
        tx.onerror = () => resolve(false);
        tx.onabort = () => {
          console.warn('IndexedDB: writing', key, 'was aborted', tx.error);
          resolve(false);
        };
        tx.objectStore(STORE).put(value, key);
      } catch (err) {
        console.warn('IndexedDB: writing', key, 'failed', err);
        resolve(false);
      }
    });
  }

  /** The value under `key`, or null when there is none or the read fails. */
  async function idbGet(key) {
    const db = await open();
    if (!db) return null;
    return new Promise((resolve) => {
      try {
        const request = db.transaction(STORE, 'readonly').objectStore(STORE).get(key);
        request.onsuccess = () => resolve(request.result ?? null);
        request.onerror = () => {
          console.warn('IndexedDB: reading', key, 'failed', request.error);
          resolve(null);
        };
      } catch (err) {
        console.warn('IndexedDB: reading', key, 'failed', err);
        resolve(null);
      }
    });
  }

  return { idbSet, idbGet };
}
