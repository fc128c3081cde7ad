// Word count and caret position of the status bar.

const CJK = /[\u4e00-\u9fa5]/g;
const WORD = /[A-Za-z0-9_]+/g;

/** CJK characters count one each; other words are runs of ASCII letters, digits and "_". */
export function countWords(text) {
  const cjk = text.match(CJK)?.length ?? 0;
  const words = text.replace(CJK, ' ').match(WORD)?.length ?? 0;
  return cjk + words;
}

/** 1-based line and column of an offset. */
export function caretPosition(text, offset) {
  const before = text.slice(0, offset);
  const lastBreak = before.lastIndexOf('\n');
  let line = 1;
  for (let i = before.indexOf('\n'); i >= 0; i = before.indexOf('\n', i + 1)) line++;
  return { line, col: offset - lastBreak };
}
