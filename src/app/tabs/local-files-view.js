// Standalone mode: the page's own file chooser ("file-input") and downloads.
import { errorText } from '../shell/errors.js';

export const OPEN_ACCEPT = '.md,.markdown,.txt,.html,.htm,text/markdown,text/plain,text/html';
const OPEN_PURPOSE = 'open-document';
const REVOKE_AFTER_MS = 60000;

/** Shows the chooser for a document; the chosen file arrives through the change handler. */
export function chooseLocalFile(doc) {
  const input = doc.getElementById('file-input');
  input.accept = OPEN_ACCEPT;
  // The input is shared: the change handler acts only for the purpose set here.
  input.dataset.purpose = OPEN_PURPOSE;
  input.value = '';
  input.click();
}

/** docs.openLocalText(name, text) opens the file read. */
export function installLocalFiles({ doc, toast, t }, docs) {
  const input = doc.getElementById('file-input');
  input.addEventListener('change', async () => {
    if (input.dataset.purpose !== OPEN_PURPOSE) return;
    const file = input.files && input.files[0];
    if (!file) return;
    try {
      const text = await file.text();
      docs.openLocalText(file.name, text);
    } catch (err) {
      toast(t('openFail') + errorText(err));
    } finally {
      input.value = '';
    }
  });
}

/** Offers `text` as a download named `name`. */
export function downloadText(doc, name, text, type) {
  const win = doc.defaultView;
  const url = win.URL.createObjectURL(new win.Blob([text], { type }));
  const link = doc.createElement('a');
  link.href = url;
  link.download = name;
  link.hidden = true;
  doc.body.append(link);
  link.click();
  link.remove();
  // Revoking at once can cancel the download before the browser has read the blob.
  win.setTimeout(() => win.URL.revokeObjectURL(url), REVOKE_AFTER_MS);
}
