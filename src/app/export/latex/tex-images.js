// The images of a LaTeX export: which files to copy into the figures folder beside the
// .tex file, and the document text with every reference pointing at its copy.

const IMAGE_REF = /!\[[^\]]*\]\(([^)]*)\)/g;
const LEFT_ALONE = /^(?:data:|https?:|blob:|asset:|mailto:|#)/i;
const ABSOLUTE = /^(?:\/|[A-Za-z]:[\\/])/;

/** An image reference's target: its first word (or the whole of "<…>"), as written and decoded. */
function targetOf(inner) {
  const text = inner.trim();
  const written = text.startsWith('<') && text.includes('>') ? text.slice(0, text.indexOf('>') + 1) : text.split(/\s+/)[0];
  const bare = written.replace(/^<|>$/g, '');
  let decoded = bare;
  try {
    decoded = decodeURIComponent(bare);
  } catch {
    // Not percent-encoded text: the file name is the target itself.
  }
  return { written, decoded };
}

const fileName = (path) => path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);

/** name, or name with "_2", "_3", … before its extension, whichever `used` does not hold yet. */
function freeName(name, used) {
  if (!used.has(name.toLowerCase())) return name;
  const dot = name.lastIndexOf('.');
  const [stem, ext] = dot > 0 ? [name.slice(0, dot), name.slice(dot)] : [name, ''];
  for (let n = 2; ; n++) {
    const candidate = `${stem}_${n}${ext}`;
    if (!used.has(candidate.toLowerCase())) return candidate;
  }
}

/**
 * The copies an export makes: for each distinct image target of src that names a local
 * file (relative targets need the document's folder `dir`), { written, from, to, ref }:
 * the target as written, the source path, the copy's path in figsDir and the reference
 * figsSub + "/" + its name. Two different files of one name get distinct copies; names
 * in `reserved` (the diagram figures) are never given to an image.
 */
export function planImageCopies(src, { dir, figsDir, figsSub, reserved = [] }) {
  const used = new Set(reserved.map((n) => n.toLowerCase()));
  const bySource = new Map();
  const plan = [];
  const seen = new Set();
  for (const m of String(src).matchAll(IMAGE_REF)) {
    const { written, decoded } = targetOf(m[1]);
    if (!written || seen.has(written) || !decoded || LEFT_ALONE.test(decoded)) continue;
    seen.add(written);
    let from;
    if (ABSOLUTE.test(decoded)) from = decoded;
    else if (dir) from = `${dir.replace(/[\\/]+$/, '')}/${decoded}`;
    else continue;
    let name = bySource.get(from);
    if (!name) {
      name = freeName(fileName(from) || 'image', used);
      used.add(name.toLowerCase());
      bySource.set(from, name);
    }
    const ref = `${figsSub}/${name}`;
    plan.push({ written, from, to: `${figsDir}/${name}`, ref: /[\s()<>]/.test(ref) ? `<${ref}>` : ref });
  }
  return plan;
}

const escapeRe = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** src with every "](" + target as written (ending there) replaced by "](" + its copy's reference. */
export function rewriteImageRefs(src, plan) {
  let out = String(src);
  for (const { written, ref } of plan) {
    out = out.replace(new RegExp(`\\]\\(\\s*${escapeRe(written)}(?=[\\s)])`, 'g'), () => `](${ref}`);
  }
  return out;
}
