// Image files going into a document: the image command's chooser, pasted images, and
// the references written for them. Files go into the tab's image folder and are
// referenced by path; HTML documents, standalone mode and failed writes embed data URLs.
import { errorText } from '../shell/errors.js';
import {
  dataUrlPayload, imageExtension, imageFileName, imageFolderFor, imageMarkdown, imageStem, insertedCount,
  relPath, stripExtension, baseName,
} from './paths.js';

const IMAGE_PURPOSE = 'insert-images';

/** The file's contents as a data URL; "" when it cannot be read. */
function readDataUrl(win, file) {
  return new Promise((resolve) => {
    const reader = new win.FileReader();
    reader.onload = () => resolve(typeof reader.result === 'string' ? reader.result : '');
    reader.onerror = () => {
      console.warn('reading an image failed:', file.name, reader.error);
      resolve('');
    };
    reader.readAsDataURL(file);
  });
}

/**
 * Offers insertImages(files) (without files: the image command's chooser), ensureImgDir,
 * insertImageRef and the paste of images into the editor.
 */
export function createImages({ win, doc, state, bridge, editor, t, toast, tabs }) {
  let draftBase = null;

  /** The host's folder for unsaved documents' images, asked once per page. */
  function draftImagesBase() {
    if (!draftBase) {
      draftBase = bridge.invoke('draft_images_base').then(
        (dir) => (typeof dir === 'string' && dir !== '' ? dir : null),
        (err) => {
          console.warn('draft_images_base failed:', err);
          draftBase = null;
          return null;
        },
      );
    }
    return draftBase;
  }

  /** The tab's image folder, chosen on first need; null in standalone mode or without a place. */
  async function ensureImgDir(tab) {
    if (!tab) return null;
    if (tab.imgDir) return tab.imgDir;
    if (!state.bridge) return null;
    const base = tab.path ? null : await draftImagesBase();
    // The tab may have been saved (or given a folder) while the base was asked for.
    if (tab.imgDir) return tab.imgDir;
    const folder = imageFolderFor(tab, { draftBase: base, label: state.label });
    if (!folder) return null;
    tab.imgDir = folder.imgDir;
    tab.imgSub = folder.imgSub;
    return tab.imgDir;
  }

  /**
   * Puts text at the caret of the tab as one undo step, caret after it. A tab left in
   * the meantime gets it at its remembered caret instead.
   */
  function insertText(tab, text) {
    if (!text) return;
    if (tab.id === state.activeId) {
      const previous = editor.history.undoSnapshot();
      const at = editor.selectionStart;
      editor.replaceRange(at, editor.selectionEnd, text, at + text.length);
      editor.history.commitUndo(previous);
      return;
    }
    if (!state.tabs.includes(tab)) return;
    const at = Math.min(tab.selStart, tab.content.length);
    tab.content = tab.content.slice(0, at) + text + tab.content.slice(Math.min(tab.selEnd, tab.content.length));
    tab.selStart = tab.selEnd = at + text.length;
    tab.dirty = true;
    tabs.renderTabs();
  }

  /** Writes one image into the folder; resolves the reference, or null when it could not be written. */
  async function writeImage(tab, folder, file, dataUrl, stem) {
    const payload = dataUrlPayload(dataUrl);
    if (!payload) return null;
    const name = imageFileName(stem, imageExtension(file.name, file.type), Date.now());
    try {
      await bridge.invoke('write_bytes_at', { path: `${folder}/${name}`, data: payload });
      return `${tab.imgSub}/${name}`;
    } catch (err) {
      console.warn('writing an image failed; embedding it instead:', name, errorText(err));
      return null;
    }
  }

  /** Inserts image files at the caret of the active tab; resolves how many went to the folder. */
  async function insertImages(files) {
    const list = Array.from(files || []);
    const tab = tabs.activeTab();
    if (!tab || list.length === 0) return 0;
    const folder = tab.type === 'html' ? null : await ensureImgDir(tab);
    const useFolder = Boolean(folder && tab.imgSub);
    let text = '';
    let written = 0;
    for (const file of list) {
      const dataUrl = await readDataUrl(win, file);
      const stem = imageStem(file.name);
      const ref = useFolder ? await writeImage(tab, folder, file, dataUrl, stem) : null;
      if (ref) written++;
      text += imageMarkdown(stem, ref ?? dataUrl);
    }
    insertText(tab, text);
    toast(t('insImgPre') + insertedCount(written, list.length) + t('insImgSuf'));
    return written;
  }

  /** A reference to an image file already on disk (a drop): relative to the tab's folder when it has one. */
  function insertImageRef(path) {
    const tab = tabs.activeTab();
    if (!tab) return false;
    const ref = tab.dir ? relPath(tab.dir, path) : path;
    insertText(tab, imageMarkdown(stripExtension(baseName(path)), ref));
    return true;
  }

  /** The image command: the page's chooser for image files. */
  function pickImage() {
    const input = doc.getElementById('file-input');
    input.accept = 'image/*';
    input.multiple = true;
    input.dataset.purpose = IMAGE_PURPOSE;
    input.value = '';
    input.click();
  }

  const input = doc.getElementById('file-input');
  input.addEventListener('change', () => {
    if (input.dataset.purpose !== IMAGE_PURPOSE) return;
    const files = Array.from(input.files || []);
    input.value = '';
    input.multiple = false;
    insertImages(files).catch((err) => console.error('inserting images failed:', err));
  });

  // A paste that carries images inserts them instead of pasting.
  editor.addEventListener('paste', (ev) => {
    const items = Array.from(ev.clipboardData?.items || []);
    const files = items
      .filter((item) => item.kind === 'file' && item.type.startsWith('image/'))
      .map((item) => item.getAsFile())
      .filter(Boolean);
    if (files.length === 0) return;
    ev.preventDefault();
    ev.stopPropagation();
    insertImages(files).catch((err) => console.error('inserting pasted images failed:', err));
  }, true);

  return {
    ensureImgDir,
    insertImages,
    insertImageRef,
    pickImage,
    actions: { insertImages: (files) => (files ? insertImages(files) : pickImage()) },
  };
}
