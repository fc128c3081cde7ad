// One-line reasons for a formula or a diagram that failed, cut from the libraries'
// messages: those repeat the source with a caret under it and list every token the
// parser would have taken, which is noise in the preview beside the source itself.

/** Longest reason shown; the whole message stays in the tooltip. */
export const REASON_CHARS = 160;

function clip(text) {
  const one = text.replace(/\s+/g, ' ').trim();
  return one.length > REASON_CHARS ? `${one.slice(0, REASON_CHARS - 1)}…` : one;
}

/**
 * KaTeX: "ParseError: KaTeX parse error: Expected group after '^' at position 2: x^̲"
 * becomes "Expected group after '^' at position 2" (the quoted source is dropped).
 */
export function formulaReason(message) {
  let text = String(message).replace(/^ParseError:\s*/, '').replace(/^KaTeX parse error:\s*/, '');
  text = text.replace(/(at position \d+|at end of input):[\s\S]*$/, '$1');
  return clip(text);
}

// The parser's names for where the text stopped; "1" is its end-of-input symbol.
const UNEXPECTED = new Map([
  ['EOF', 'unexpected end of input'],
  ['1', 'unexpected end of input'],
  ['NEWLINE', 'unexpected end of line'],
]);

/**
 * Mermaid: "Parse error on line 1:\n<source>\n----^\nExpecting 'A', 'B', got 'EOF'"
 * becomes "Parse error on line 1: unexpected end of input"; other messages keep their
 * first line.
 */
export function diagramReason(message) {
  const lines = String(message).split('\n').map((line) => line.trim()).filter(Boolean);
  if (lines.length === 0) return '';
  const head = lines[0].replace(/:$/, '');
  const expecting = lines.slice(1).find((line) => /^Expecting .*, got '[^']*'$/.test(line));
  if (expecting) {
    const got = /got '([^']*)'$/.exec(expecting)[1];
    return clip(`${head}: ${UNEXPECTED.get(got) || `unexpected '${got}'`}`);
  }
  return clip(head);
}
