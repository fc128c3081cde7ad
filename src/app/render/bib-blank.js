// Embedded bibliography blocks: fenced blocks labelled "bibtex" feed the citation
// database and must never show in the preview. They are blanked character for
// character, so every offset after them still equals the editor's.

const BIB_FENCE = /(^|\n)[ \t]*(`{3}|~{3})\s*bibtex\s*\n([\s\S]*?)\n[ \t]*\2/g;

/** Every character except line breaks becomes a space (line by line: a block has thousands of characters). */
export function blankKeepingLines(text) {
  return text.split('\n').map((line) => ' '.repeat(line.length)).join('\n');
}

/**
 * Blanks every embedded bibtex block. Returns { text, bib }: the text of the same
 * length with the blocks blanked, and the trimmed bodies joined by a blank line.
 */
export function extractEmbeddedBib(text) {
  const bodies = [];
  const blanked = text.replace(BIB_FENCE, (match, lead, _fence, body) => {
    bodies.push(body.trim());
    return lead + blankKeepingLines(match.slice(lead.length));
  });
  return { text: blanked, bib: bodies.join('\n\n') };
}
