// Local images of the preview, read through the host as data URLs.
import { createImageCache, imagePathFor } from './image-cache.js';

/** bridge: reads local image files through the host. */
export function createImageResolver({ bridge }) {
  const cache = createImageCache((path) => bridge.invoke('read_image_data_url', { path }));

  /**
   * Points every local image under the element at its data URL. Images of a
   * superseded render wait on the same shared read and never block the newest.
   */
  function resolveImages(element, dir) {
    for (const img of element.querySelectorAll('img')) {
      const path = imagePathFor(img.getAttribute('src') || '', dir);
      if (!path) continue;
      cache.get(path).then((url) => {
        if (url && img.isConnected) img.src = url;
      });
    }
  }

  /** The shared pending read of one absolute path: a data URL or null. */
  const readImageCached = (path) => cache.get(path);

  return { resolveImages, readImageCached, cache };
}
