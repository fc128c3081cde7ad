// Library style sheets made self-contained: font files inlined as data URLs.

const FONT_FACE = /@font-face\s*\{[^}]*\}/g;
const SRC_DECL = /src\s*:[^;}]*/;
const WOFF2_URL = /url\(\s*["']?([^"')]+\.woff2)["']?\s*\)/;

/**
 * Rewrites every @font-face so that its only source is the woff2 file as a data URL.
 * readFont(relativeUrl) returns the file's bytes. Throws when a face has no woff2
 * source or when any url() other than a data URL is left in the sheet.
 */
export function inlineWoff2Fonts(css, readFont) {
  const out = css.replace(FONT_FACE, (face) => {
    const src = SRC_DECL.exec(face);
    const woff2 = src && WOFF2_URL.exec(src[0]);
    if (!woff2) throw new Error(`@font-face without a woff2 source: ${face.slice(0, 120)}`);
    const data = Buffer.from(readFont(woff2[1])).toString('base64');
    return face.replace(SRC_DECL, `src:url(data:font/woff2;base64,${data}) format("woff2")`);
  });
  assertNoExternalUrls(out);
  return out;
}

/** The page may load nothing by address: every url() in its style must be a data URL. */
export function assertNoExternalUrls(css) {
  const re = /url\(\s*["']?([^"')]*)/g;
  let m;
  while ((m = re.exec(css))) {
    if (!m[1].startsWith('data:')) throw new Error(`style sheet refers to an external resource: url(${m[1]})`);
  }
}
