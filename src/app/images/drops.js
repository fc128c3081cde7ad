// Files and folders dropped on the window: as absolute paths from the host, or as
// File objects from the page's own drop event in standalone mode.
import { guard } from '../shell/guard.js';
import { dropKind, isDocumentName, isImageName } from './paths.js';

/**
 * tabs: openPath and openLocalText; images: insertImageRef and insertImages; workspace:
 * openWorkspace(folder) (the sidebar's). Documents open one after another, then images
 * are referenced in the tab that is active at the end.
 */
export function createDrops({ bridge, t, toast, tabs, images, workspace }) {
  /** Whether a path without extension names something on disk; a failing check says no. */
  async function exists(path) {
    try {
      return (await bridge.invoke('path_exists', { path })) === true;
    } catch (err) {
      console.warn('path_exists failed:', path, err);
      return false;
    }
  }

  /** Opens dropped folders as the workspace and documents as tabs, then references dropped images. */
  async function handleDropPaths(paths) {
    if (!Array.isArray(paths) || paths.length === 0) return;
    const documents = [];
    const pictures = [];
    for (const path of paths) {
      if (typeof path !== 'string' || path === '') continue;
      const kind = dropKind(path);
      if (kind === 'folder?') {
        if (await exists(path)) await workspace.openWorkspace(path);
        else await tabs.openPath(path);
      } else if (kind === 'document') {
        documents.push(path);
      } else if (kind === 'image') {
        pictures.push(path);
      }
    }
    for (const path of documents) await tabs.openPath(path);
    if (pictures.length === 0) return;
    let inserted = 0;
    for (const path of pictures) if (images.insertImageRef(path)) inserted++;
    if (inserted > 0) toast(t('insImgPre') + inserted + t('insImgSuf'));
  }

  /** Standalone mode: the first dropped document opens, or else the images are inserted. */
  async function handleDroppedFiles(files) {
    const list = Array.from(files || []);
    const document = list.find((file) => isDocumentName(file.name));
    if (document) {
      try {
        tabs.openLocalText(document.name, await document.text());
      } catch (err) {
        toast(t('openFail') + (err && err.message ? err.message : String(err)));
      }
      return;
    }
    const pictures = list.filter((file) => isImageName(file.name) || (file.type || '').startsWith('image/'));
    if (pictures.length) await images.insertImages(pictures);
  }

  return {
    handleDropPaths: guard('drops', 'dropped paths', handleDropPaths),
    handleDroppedFiles: guard('drops', 'dropped files', handleDroppedFiles),
  };
}
