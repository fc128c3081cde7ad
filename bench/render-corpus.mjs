// Generated Markdown documents for the render benchmark: prose, lists, tables, code,
// a formula every few paragraphs and a diagram or two. Deterministic for a given size.

const WORDS = ('the of and to in is that for it as with was on be by this are from at or an which have not '
  + 'they but one all were we when there can more if been has their would what so about into than them '
  + 'equation matrix vector proof lemma theorem sample measure result value series function boundary '
  + 'system render preview offset document parser formula diagram table column section').split(' ');

const FORMULAS = [
  ['\\int_0^1 x^2\\,dx = \\frac{1}{3}', true],
  ['\\sum_{k=1}^{n} k = \\frac{n(n+1)}{2}', true],
  ['\\begin{aligned} a &= b + c \\\\ d &= e - f \\end{aligned}', true],
  ['\\mathbf{A}\\mathbf{x} = \\lambda \\mathbf{x}', true],
  ['e^{i\\pi} + 1 = 0', false],
  ['\\alpha_i \\le \\beta_j', false],
  ['\\sqrt{x^2 + y^2}', false],
  ['\\lim_{n\\to\\infty} (1 + 1/n)^n', false],
];

const DIAGRAMS = [
  'graph TD\n  A[Start] --> B{Check}\n  B -->|yes| C[Render]\n  B -->|no| D[Skip]\n  C --> E[Mount]',
  'sequenceDiagram\n  Editor->>Preview: text\n  Preview-->>Editor: offsets',
];

/** A small seeded generator (mulberry32), so every run sees the same text. */
function rng(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function sentence(rand, words = 8 + Math.floor(rand() * 10)) {
  const out = [];
  for (let i = 0; i < words; i++) out.push(WORDS[Math.floor(rand() * WORDS.length)]);
  const s = out.join(' ');
  return s[0].toUpperCase() + s.slice(1) + '.';
}

function paragraph(rand, withMath) {
  const parts = [];
  const n = 3 + Math.floor(rand() * 3);
  for (let i = 0; i < n; i++) parts.push(sentence(rand));
  if (withMath) {
    const [tex] = FORMULAS[4 + Math.floor(rand() * 4)];
    parts.splice(1, 0, `Here $${tex}$ holds, and **bold** or \`code\` too.`);
  }
  return parts.join(' ');
}

function section(rand, i, diagramsLeft) {
  const blocks = [`## Section ${i + 1}`];
  for (let p = 0; p < 4; p++) blocks.push(paragraph(rand, p % 2 === 1));
  const [tex] = FORMULAS[i % 4];
  blocks.push(`$$\n${tex}\n$$`);
  if (i % 3 === 0) blocks.push(['- item one with *emphasis*', '- item two', '  - nested item', '- item three'].join('\n'));
  if (i % 4 === 1) {
    blocks.push(['| name | value | note |', '|---|---:|:---:|', ...Array.from({ length: 4 }, (_, r) => `| row ${r} | ${(r * 3.14).toFixed(2)} | ${sentence(rand, 3)} |`)].join('\n'));
  }
  if (i % 5 === 2) blocks.push('```js\nfunction f(x) {\n  return x * 2; // $not maths$\n}\n```');
  if (diagramsLeft > 0 && i % 7 === 3) blocks.push('```mermaid\n' + DIAGRAMS[diagramsLeft % DIAGRAMS.length] + '\n```');
  return blocks.join('\n\n');
}

/** A document of about `bytes` characters with at most `diagrams` diagrams. */
export function makeDocument(bytes, { diagrams = 2, seed = 42 } = {}) {
  const rand = rng(seed);
  const parts = ['# Generated document'];
  let size = parts[0].length;
  let left = diagrams;
  for (let i = 0; size < bytes; i++) {
    const s = section(rand, i, left);
    if (s.includes('```mermaid')) left--;
    parts.push(s);
    size += s.length + 2;
  }
  return parts.join('\n\n').slice(0, bytes);
}

/** The formulas of a document, as the render pipeline finds them (for the floor). */
export function formulasOf(source) {
  const text = source.replace(/```[\s\S]*?```/g, '');
  const out = [];
  for (const m of text.matchAll(/\$\$([\s\S]+?)\$\$/g)) out.push([m[1].trim(), true]);
  for (const m of text.replace(/\$\$[\s\S]+?\$\$/g, '').matchAll(/\$([^\n$]+?)\$/g)) {
    if (!/^\s|\s$/.test(m[1])) out.push([m[1], false]);
  }
  return out;
}
