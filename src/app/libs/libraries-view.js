// Loads a library at first use: its style sheet and script from the page's own origin,
// each once; a failed load is forgotten, so that the next use tries again.
import { LAZY_MEMBERS, libraryFiles } from './libraries.js';

export function createLibraries({ win, doc }) {
  const pending = new Map();

  /** The library's registered members, or null while it is not loaded. */
  function get(name) {
    const registry = win.TovaLazy;
    return (registry && Object.hasOwn(registry, name) && registry[name]) || null;
  }

  /** Resolves once el has loaded; an element not yet in the page is put in its head. */
  function attach(el, what) {
    return new Promise((resolve, reject) => {
      el.addEventListener('load', () => resolve(el), { once: true });
      el.addEventListener('error', () => reject(new Error(`${what} could not be loaded`)), { once: true });
      if (!el.isConnected) doc.head.append(el);
    });
  }

  function fileElement(file) {
    if (file.endsWith('.css')) {
      const link = doc.createElement('link');
      link.rel = 'stylesheet';
      link.href = file;
      return link;
    }
    const script = doc.createElement('script');
    script.src = file;
    script.async = true;
    return script;
  }

  /** Resolves the library's members once its files are loaded; rejects with an Error saying which file failed. */
  function load(name) {
    const ready = get(name);
    if (ready) return Promise.resolve(ready);
    if (pending.has(name)) return pending.get(name);
    const elements = libraryFiles(name).map(fileElement);
    const loading = Promise.all(elements.map((el) => attach(el, el.getAttribute('src') || el.getAttribute('href'))))
      .then(() => {
        const lib = get(name);
        const missing = LAZY_MEMBERS[name].filter((m) => !lib || !lib[m]);
        if (missing.length) throw new Error(`library ${name} is incomplete: ${missing.join(', ')} missing`);
        return lib;
      });
    pending.set(name, loading);
    loading.catch(() => {
      pending.delete(name);
      for (const el of elements) el.remove();
    });
    return loading;
  }

  /**
   * A script beside the page that registers data (a string table, a help document): loaded
   * once, `registered()` answering what it registered (null while nothing is). A load the head
   * script already started (an element with that address) is waited on, not repeated; a
   * failed load is forgotten, so that the next use tries again.
   */
  function loadScript(src, registered) {
    const ready = registered();
    if (ready !== null) return Promise.resolve(ready);
    if (pending.has(src)) return pending.get(src);
    const started = [...doc.scripts].find((el) => el.getAttribute('src') === src && el.dataset.loadState !== 'failed');
    if (started && started.dataset.loadState === 'loaded') return Promise.reject(new Error(`${src} registered nothing`));
    const script = started || fileElement(src);
    const loading = attach(script, src).then(() => {
      const value = registered();
      if (value === null) throw new Error(`${src} registered nothing`);
      return value;
    });
    pending.set(src, loading);
    loading.catch(() => {
      pending.delete(src);
      script.remove();
    });
    return loading;
  }

  return { get, load, loadScript };
}
