// Names and paths of image files and dropped files: plain string work, no DOM, no host.

const STEM_UNSAFE = /[\\/:*?"<>|\s]/g;
const SAFE_EXT = /^[a-z0-9]{1,10}$/;
const DOC_PATH = /\.(md|markdown|txt|html?|xhtml)$/i;
const IMAGE_PATH = /\.(png|jpe?g|gif|webp|svg|bmp|ico|avif|tiff?)$/i;
const HAS_EXT = /\.[A-Za-z0-9]{1,8}$/;

/** The last component of a path split at "/" or "\", a trailing separator ignored. */
export function baseName(path) {
  const trimmed = String(path).replace(/[\\/]+$/, '');
  const i = Math.max(trimmed.lastIndexOf('/'), trimmed.lastIndexOf('\\'));
  return i < 0 ? trimmed : trimmed.slice(i + 1);
}

/** A file name without its last extension ("a.b.png" → "a.b"; ".png" stays as it is). */
export function stripExtension(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

/** The stem of an image file name with characters unsafe in file names replaced by "_"; "image" when empty. */
export function imageStem(fileName) {
  const stem = stripExtension(String(fileName ?? '')).replace(STEM_UNSAFE, '_');
  return stem || 'image';
}

/**
 * Extension for an image file: its name's own (lower case), else the MIME subtype
 * ("jpeg" as "jpg", "svg+xml" as "svg"), else "png". Anything but letters and digits
 * is no extension, so a name can never lead the file out of its folder.
 */
export function imageExtension(fileName, mimeType) {
  const name = String(fileName ?? '');
  const dot = name.lastIndexOf('.');
  const own = dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
  if (SAFE_EXT.test(own)) return own;
  const sub = String(mimeType ?? '').toLowerCase().split('/')[1]?.split(/[+;]/)[0]?.trim() ?? '';
  if (sub === 'jpeg') return 'jpg';
  return SAFE_EXT.test(sub) ? sub : 'png';
}

/** stem-<milliseconds>-<four base-36 characters>.<extension>. random() gives numbers in [0, 1). */
export function imageFileName(stem, ext, now, random = Math.random) {
  let tag = '';
  for (let i = 0; i < 4; i++) tag += Math.floor(random() * 36).toString(36);
  return `${stem}-${now}-${tag}.${ext}`;
}

/**
 * A link destination for Markdown: as it is, or in angle brackets when it holds white
 * space or parentheses, which would end a plain destination early.
 */
export function linkTarget(ref) {
  return /[\s()<>]/.test(ref) ? `<${ref.replace(/[<>]/g, encodeURIComponent)}>` : ref;
}

/** The Markdown of one image reference and the blank line after it. */
export function imageMarkdown(alt, ref) {
  return `![${alt}](${linkTarget(ref)})\n\n`;
}

/** Base64 payload of a data URL ("" when there is none). */
export function dataUrlPayload(dataUrl) {
  const comma = String(dataUrl ?? '').indexOf(',');
  return comma < 0 ? '' : dataUrl.slice(comma + 1);
}

/** "insImgPre" + count + "insImgSuf": written/total when any went to the folder, else total. */
export function insertedCount(written, total) {
  return written > 0 ? `${written}/${total}` : String(total);
}

/**
 * Where a tab's images go: a saved document's folder beside it (stem + "_images",
 * referenced relatively), an unsaved one's under the draft base by window label and tab
 * id (referenced absolutely: tab ids restart in every window). null without a place.
 */
export function imageFolderFor(tab, { draftBase, label }) {
  if (tab.path) {
    const name = baseName(tab.path);
    const dir = tab.path.slice(0, tab.path.length - name.length).replace(/[\\/]+$/, '');
    const stem = name.replace(/\.[^.]*$/, '') || 'doc';
    const sub = `${stem}_images`;
    return { imgDir: dir ? `${dir}/${sub}` : sub, imgSub: sub };
  }
  if (typeof draftBase !== 'string' || draftBase === '') return null;
  const imgDir = `${draftBase.replace(/[\\/]+$/, '')}/${label}/${tab.id}`;
  return { imgDir, imgSub: imgDir };
}

/**
 * The path of target relative to the folder dir, with "/" between components; target
 * unchanged without a folder. Both split at "/" and "\"; "." when they are the same.
 */
export function relPath(dir, target) {
  if (!dir) return target;
  const from = String(dir).split(/[\\/]+/).filter(Boolean);
  const to = String(target).split(/[\\/]+/).filter(Boolean);
  // Paths on different Windows drives share nothing a relative path could climb to.
  const drive = (parts) => (/^[A-Za-z]:$/.test(parts[0] || '') ? parts[0].toUpperCase() : '');
  if (drive(from) !== drive(to)) return target;
  let common = 0;
  while (common < from.length && common < to.length && from[common] === to[common]) common++;
  const rel = '../'.repeat(from.length - common) + to.slice(common).join('/');
  return rel || '.';
}

/** What a dropped path is taken for: 'folder?' (no extension: checked on disk), 'document', 'image' or null. */
export function dropKind(path) {
  if (!HAS_EXT.test(baseName(path))) return 'folder?';
  if (DOC_PATH.test(path)) return 'document';
  if (IMAGE_PATH.test(path)) return 'image';
  return null;
}

export const isDocumentName = (name) => DOC_PATH.test(name);
export const isImageName = (name) => IMAGE_PATH.test(name);
