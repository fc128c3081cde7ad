// The scripts a document is written in, and the preamble that names the engine and
// loads what those scripts, the colours and the citation commands of the text need.

const SCRIPT_RANGES = Object.freeze({
  cjk: '\\u1100-\\u11FF\\u2E80-\\u2EFF\\u3000-\\u303F\\u3040-\\u30FF\\u31F0-\\u31FF\\u3400-\\u4DBF\\u4E00-\\u9FFF\\uA960-\\uA97F\\uAC00-\\uD7AF\\uF900-\\uFAFF\\uFF00-\\uFFEF',
  arabic: '\\u0600-\\u06FF\\u0750-\\u077F\\uFB50-\\uFDFF\\uFE70-\\uFEFF',
  hebrew: '\\u0590-\\u05FF\\uFB1D-\\uFB4F',
  cyrillic: '\\u0400-\\u04FF',
  greek: '\\u0370-\\u03FF\\u1F00-\\u1FFF',
  devanagari: '\\u0900-\\u097F',
  thai: '\\u0E00-\\u0E7F',
});

const SCRIPT_PATTERNS = Object.freeze(
  Object.fromEntries(Object.entries(SCRIPT_RANGES).map(([name, ranges]) => [name, new RegExp(`[${ranges}]`)])),
);

/** Scripts that need XeLaTeX with polyglossia. */
const COMPLEX_SCRIPTS = Object.freeze(['arabic', 'hebrew', 'devanagari', 'thai']);

/** Which scripts occur in src: { cjk, arabic, hebrew, cyrillic, greek, devanagari, thai } as booleans. */
export function detectTexLangs(src) {
  const text = String(src);
  return Object.fromEntries(Object.entries(SCRIPT_PATTERNS).map(([name, re]) => [name, re.test(text)]));
}

/** Whether the scripts need XeLaTeX (CJK or a complex script). */
export function needsXeLatex(langs) {
  return Boolean(langs.cjk || COMPLEX_SCRIPTS.some((s) => langs[s]));
}

/**
 * The preamble, one line per entry, its first line naming the engine. hasColor adds
 * xcolor; options.natbib loads natbib (numeric) so that "\citep" and the like that the
 * text copies as written are defined.
 */
export function texPreamble(langs, hasColor, { natbib = false } = {}) {
  const xe = needsXeLatex(langs);
  const complex = COMPLEX_SCRIPTS.some((s) => langs[s]);
  const lines = [xe ? '% !TEX program = xelatex' : '% !TEX program = pdflatex', '\\documentclass{article}'];
  if (xe) lines.push('\\usepackage{fontspec}');
  else lines.push('\\usepackage[utf8]{inputenc}', langs.cyrillic ? '\\usepackage[T2A]{fontenc}' : '\\usepackage[T1]{fontenc}');
  if (langs.cjk) lines.push('\\usepackage[UTF8]{ctex}');
  if (!xe) {
    if (langs.cyrillic) lines.push('\\usepackage[russian,english]{babel}');
    else if (langs.greek) lines.push('\\usepackage[greek,english]{babel}');
  }
  if (xe && complex) {
    lines.push('% 注意：阿拉伯/希伯来/印地/泰等复杂脚本需 polyglossia 并设相应字体', '\\usepackage{polyglossia}');
  }
  // natbib goes before hyperref, which adapts its citation links to it.
  if (natbib) lines.push('\\usepackage[numbers]{natbib}');
  lines.push('\\usepackage{hyperref}', '\\usepackage{graphicx}', '\\usepackage[normalem]{ulem}', '\\usepackage{amsmath,amssymb}');
  if (hasColor) lines.push('\\usepackage[dvipsnames]{xcolor}');
  return lines.join('\n');
}
