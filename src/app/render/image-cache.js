// Local images of the preview: which sources are read through the host, and the
// cache of pending reads shared by every render.

const REMOTE = /^(data:|http:|https:|blob:|asset:)/i;
const ABSOLUTE = /^(\/|[A-Za-z]:[\\/])/;
const IMAGE_EXT = /\.(png|jpe?g|gif|webp|bmp|svg|ico|tiff?|avif|heic)$/i;

export const IMAGE_CACHE_LIMIT = 200;

/**
 * The absolute file path an image source stands for, or null when the image is not
 * read through the host: empty, remote or inline sources, relative sources with no
 * document directory (an unsaved tab), and names that are not image files.
 */
export function imagePathFor(src, dir) {
  if (!src || REMOTE.test(src)) return null;
  let path = src;
  try {
    // The Markdown parser percent-encodes non-ASCII file names.
    path = decodeURIComponent(src);
  } catch {
    path = src;
  }
  if (!ABSOLUTE.test(path)) {
    if (!dir) return null;
    path = `${dir}/${path}`;
  }
  return IMAGE_EXT.test(path) ? path : null;
}

/**
 * Absolute path → pending result (a data URL or null), least recently used first.
 * read(path) is the host read; a result that is not a data URL, or a failure, removes
 * the entry so that a later render tries again.
 */
export function createImageCache(read, limit = IMAGE_CACHE_LIMIT) {
  const entries = new Map();

  function load(path) {
    const pending = Promise.resolve()
      .then(() => read(path))
      .then((value) => {
        if (typeof value === 'string' && value.startsWith('data:')) return value;
        throw new Error(`not a data URL: ${String(value).slice(0, 60)}`);
      })
      .catch((err) => {
        console.warn('reading image failed:', path, err);
        if (entries.get(path) === pending) entries.delete(path);
        return null;
      });
    return pending;
  }

  /** The shared pending result for the path, read once and marked most recently used. */
  function get(path) {
    let pending = entries.get(path);
    if (pending) {
      entries.delete(path);
    } else {
      pending = load(path);
    }
    entries.set(path, pending);
    while (entries.size > limit) entries.delete(entries.keys().next().value);
    return pending;
  }

  return { get, has: (path) => entries.has(path), get size() { return entries.size; }, keys: () => [...entries.keys()] };
}
