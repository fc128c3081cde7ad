// Word count of the status bar.

const isCjk = (c) => c >= 0x4e00 && c <= 0x9fa5;
const isWordChar = (c) => (c >= 0x30 && c <= 0x39) || (c >= 0x41 && c <= 0x5a) || (c >= 0x61 && c <= 0x7a) || c === 0x5f;

/**
 * Characters U+4E00..U+9FA5 count one word each; every other word is a run of
 * [A-Za-z0-9_], runs being broken by anything else (those characters included).
 * One pass without copies: it runs after every render of documents of megabytes.
 */
export function countWords(text) {
  let count = 0;
  let inWord = false;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (isWordChar(c)) {
      if (!inWord) count++;
      inWord = true;
    } else {
      if (isCjk(c)) count++;
      inWord = false;
    }
  }
  return count;
}

/**
 * countWords over an immutable text tree (CodeMirror's document: a node lists its
 * `children`, a leaf has none and gives its text with sliceString), remembering each
 * subtree's count. An edited document shares its unchanged subtrees with the one before,
 * so counting it reads only the leaves the edit made. Subtrees hold whole lines and a
 * line break ends a word, so the counts add up.
 */
export function createWordCounter() {
  const counts = new WeakMap();
  return function count(node) {
    let n = counts.get(node);
    if (n !== undefined) return n;
    n = 0;
    if (node.children) for (const child of node.children) n += count(child);
    else n = countWords(node.sliceString(0));
    counts.set(node, n);
    return n;
  };
}

/**
 * 1-based line and column of an offset: line breaks before it plus one, and the distance
 * from the last of them. (The status bar reads the same from the editor's line index.)
 */
export function caretPosition(text, offset) {
  const before = text.slice(0, offset);
  const lastBreak = before.lastIndexOf('\n');
  let line = 1;
  for (let i = before.indexOf('\n'); i >= 0; i = before.indexOf('\n', i + 1)) line++;
  return { line, col: offset - lastBreak };
}
