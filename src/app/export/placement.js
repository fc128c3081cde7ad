// Where a document's images go when it is saved under a new name: the folder beside the
// new file, the names inside it, and the references rewritten to point there. Plain
// string work; the file operations come in as `io` (see placeImages).
import { linkTarget } from '../images/paths.js';

export const IMAGE_FOLDER_SUFFIX = '_images';

const PASS_THROUGH = /^(data:|http:|https:|blob:|asset:|mailto:|#)/i;
const ABSOLUTE = /^(\/|[A-Za-z]:[\\/])/;
// ![alt](target ...): the target is either <...> or a run without blanks, where balanced
// parentheses one level deep belong to the name ("fig(1).png").
const IMAGE_REF = /!\[((?:\\.|[^\\\]\n])*)\]\(([ \t]*)(<[^<>\n]*>|(?:[^\s()]|\([^\s()]*\))*)/g;

/** Folder and last component of a path split at its last "/" or "\". */
export function splitLast(path) {
  const i = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return i < 0 ? { dir: '', base: path } : { dir: path.slice(0, i), base: path.slice(i + 1) };
}

/** A document's stem: its file name without the extension, "doc" when that is empty. */
export function docStem(path) {
  const { base } = splitLast(path);
  const dot = base.lastIndexOf('.');
  const stem = dot >= 0 ? base.slice(0, dot) : base;
  return stem || 'doc';
}

/** The image folder of a document saved at `path`: { dir, sub, folder } (sub is the reference prefix). */
export function imageFolderOf(path) {
  const { dir } = splitLast(path);
  const sub = docStem(path) + IMAGE_FOLDER_SUFFIX;
  return { dir, sub, folder: dir ? `${dir}/${sub}` : sub };
}

/** A file name with "_n" before its extension (the part from its last "."), or at its end without one. */
export function numberedName(name, n) {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? `${name}_${n}` : `${name.slice(0, dot)}_${n}${name.slice(dot)}`;
}

/** Whether a target is an absolute file path ("/..." or a drive letter, a colon and a separator). */
export const isAbsolutePath = (target) => ABSOLUTE.test(target);

/** Whether a target is left as it is: empty, inline, remote, mail or an in-page fragment. */
export const isPassThrough = (target) => target === '' || PASS_THROUGH.test(target);

/**
 * A path in one spelling, for telling whether two paths name the same file: "/" as the
 * separator, no empty or "." components, ".." applied.
 */
export function samePathKey(path) {
  const p = String(path).replace(/\\/g, '/');
  const lead = p.startsWith('/') ? '/' : '';
  const out = [];
  for (const part of p.split('/')) {
    if (part === '' || part === '.') continue;
    if (part === '..' && out.length && out[out.length - 1] !== '..') out.pop();
    else out.push(part);
  }
  return lead + out.join('/');
}

function decodeTarget(raw) {
  const bare = raw.startsWith('<') && raw.endsWith('>') ? raw.slice(1, -1) : raw;
  try {
    return decodeURIComponent(bare);
  } catch {
    return bare;
  }
}

/** The distinct image targets of a Markdown text in order: [{ written, target }] (target decoded). */
export function imageTargets(text) {
  const seen = new Set();
  const out = [];
  for (const m of text.matchAll(IMAGE_REF)) {
    const written = m[3];
    if (seen.has(written)) continue;
    seen.add(written);
    out.push({ written, target: decodeTarget(written) });
  }
  return out;
}

/** The text with every image target written as a key of `map` replaced by its value. */
export function rewriteImageTargets(text, map) {
  if (map.size === 0) return text;
  return text.replace(IMAGE_REF, (whole, alt, blank, written) => (
    map.has(written) ? `![${alt}](${blank}${map.get(written)}` : whole
  ));
}

/** The text with every "<old prefix>/" replaced by "<new prefix>/". */
export function replacePrefix(text, oldPrefix, newPrefix) {
  return text.split(`${oldPrefix}/`).join(`${newPrefix}/`);
}

/** The first of "<folder>", "<folder>_2", "<folder>_3", ... for which exists() answers false. */
export async function freeFolder(folder, sub, exists) {
  if (!(await exists(folder))) return { folder, sub, renamed: false };
  for (let n = 2; ; n++) {
    if (!(await exists(`${folder}_${n}`))) return { folder: `${folder}_${n}`, sub: `${sub}_${n}`, renamed: true };
  }
}

/**
 * Copies the images the text refers to into `folder` (referenced as `sub`) and answers
 * { ok, map } where map takes each changed target as written to its new target. `base`
 * is the folder relative targets start from ('' : relative targets are skipped);
 * `missingIsFailure` says whether a source that does not exist is a failure. A reference
 * changes only when its file is in place, so the text never points at a missing copy.
 */
export async function copyReferencedImages(text, { folder, sub, base, missingIsFailure }, io) {
  const map = new Map();
  // Lower-cased names taken in the folder (a case-insensitive file system would merge
  // "A.png" and "a.png"), and the name each source already got.
  const taken = new Set();
  const bySource = new Map();
  let ok = true;
  const targets = imageTargets(text).filter(({ target }) => !isPassThrough(target));
  let done = 0;
  for (const { written, target } of targets) {
    if (io.cancelled && io.cancelled()) return { ok: false, map, cancelled: true };
    io.progress?.(done++, targets.length);
    let source;
    if (isAbsolutePath(target)) source = target;
    else if (base) source = `${base}/${target}`;
    else continue;
    const sourceKey = samePathKey(source);
    let name = bySource.get(sourceKey);
    if (name === undefined) {
      const first = splitLast(source).base;
      if (!first) continue;
      name = first;
      for (let n = 2; ; n++) {
        const dest = `${folder}/${name}`;
        const free = !taken.has(name.toLowerCase())
          && (samePathKey(dest) === sourceKey || !(await io.exists(dest)));
        if (free) break;
        name = numberedName(first, n);
      }
      const dest = `${folder}/${name}`;
      let inPlace = samePathKey(dest) === sourceKey;
      if (!inPlace) {
        if (await io.exists(source)) {
          try {
            await io.copy(source, dest);
            inPlace = true;
          } catch (err) {
            io.log?.('copying an image failed:', source, err);
            ok = false;
          }
        } else if (missingIsFailure) {
          ok = false;
        }
      }
      if (!inPlace) continue;
      taken.add(name.toLowerCase());
      bySource.set(sourceKey, name);
    }
    const next = linkTarget(`${sub}/${name}`);
    if (next !== written) map.set(written, next);
  }
  io.progress?.(targets.length, targets.length);
  return { ok, map };
}

/**
 * Places the images of a document just written to `newPath` (text: what was written).
 * Answers { ok, rewrite, imgDir, imgSub, renamedTo } where ok is false when an
 * essential step failed, rewrite (or null) is the change made to the text (already
 * written to newPath by then), and imgDir/imgSub the tab's new image folder (undefined:
 * unchanged). io: { exists, copy, move, write(path, text), cancelled?, progress?, log? },
 * each async and rejecting on failure.
 */
export async function placeImages({ tab, oldPath, newPath, text }, io) {
  const { dir, sub, folder } = imageFolderOf(newPath);
  let ok = true;
  let rewrite = null;
  const writeAgain = async (fn) => {
    const next = fn(text);
    if (next === text) return;
    rewrite = fn;
    try {
      await io.write(newPath, next);
    } catch (err) {
      io.log?.('writing the document again failed:', newPath, err);
      ok = false;
    }
  };

  if (!oldPath && tab.imgDir) {
    // A draft: its own image folder moves beside the document.
    if (samePathKey(tab.imgDir) === samePathKey(folder)) return { ok, rewrite };
    if (!(await io.exists(tab.imgDir))) {
      // Nothing was ever written there: nothing to move, no folder to rename.
      return { ok, rewrite, imgDir: folder, imgSub: sub };
    }
    const free = await freeFolder(folder, sub, io.exists);
    try {
      await io.move(tab.imgDir, free.folder);
    } catch (err) {
      io.log?.('moving the draft images failed:', tab.imgDir, err);
      // The references still point at the draft folder, which is still there.
      return { ok: false, rewrite };
    }
    const oldSub = tab.imgSub;
    if (oldSub && oldSub !== free.sub) await writeAgain((s) => replacePrefix(s, oldSub, free.sub));
    return { ok, rewrite, imgDir: free.folder, imgSub: free.sub, renamedTo: free.renamed ? free.sub : undefined };
  }

  const base = oldPath ? splitLast(oldPath).dir : (tab.dir || '');
  const copied = await copyReferencedImages(text, { folder, sub, base, missingIsFailure: Boolean(oldPath) }, io);
  if (!copied.ok) ok = false;
  await writeAgain((s) => rewriteImageTargets(s, copied.map));
  return { ok, rewrite, imgDir: dir ? folder : undefined, imgSub: dir ? sub : undefined, cancelled: copied.cancelled };
}

const INLINE_SOURCE = /^(data:|http:|https:|blob:|asset:)/i;

/**
 * The file an image of the rendered document stands for, for an export: its source
 * percent-decoded, taken as it is when absolute, else joined to the document's folder;
 * null for empty, inline or remote sources and for relative ones without a folder.
 */
export function exportImagePath(src, dir) {
  if (!src || INLINE_SOURCE.test(src)) return null;
  let path = src;
  try {
    path = decodeURIComponent(src);
  } catch {
    path = src;
  }
  if (isAbsolutePath(path)) return path;
  return dir ? `${dir}/${path}` : null;
}

/**
 * The notice that the image folder was renamed, in the interface language (English when
 * that language has none), with {n} replaced by the new prefix. table: the per-language
 * texts of the "imgFolderNotice" label table.
 */
export function renameNotice(table, lang, sub) {
  const texts = table || {};
  const text = (typeof texts[lang] === 'string' && texts[lang]) || texts.en || '{n}';
  return text.replace('{n}', () => sub);
}
