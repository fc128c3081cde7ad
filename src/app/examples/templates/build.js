// Builders of the example documents. Everything that is not prose lives here once:
// the embedded bibliography, the diagram sources, the shortcut column, the formula and
// the code, so that every language carries the same citations, diagrams, formulas and
// code, and a language module holds nothing but its words.

const FENCE = '```';

// The embedded bibliography of the citation example: two articles (one with volume,
// number and pages, one with volume and pages) and a conference paper. The first article
// here is cited second in the text, so the numbers follow the text, not this list.
export const CITE_BIB = `${FENCE}bibtex
@article{chen2017sensing,
  title   = {Sensing the unseen: distributed acoustic monitoring of urban soundscapes},
  author  = {Chen, Li-Wei and Martin, Jonathan S. and Okafor, Ngozi and Rossi, Giulia},
  journal = {Journal of Environmental Acoustics},
  volume  = {360},
  number  = {6389},
  pages   = {439--444},
  year    = {2017}
}

@article{lecun2015deep,
  title   = {Deep learning},
  author  = {LeCun, Yann and Bengio, Yoshua and Hinton, Geoffrey},
  journal = {Nature},
  volume  = {521},
  pages   = {436--444},
  year    = {2015}
}

@inproceedings{vaswani2017attention,
  title     = {Attention is all you need},
  author    = {Vaswani, Ashish and Shazeer, Noam and Parmar, Niki and others},
  booktitle = {Advances in Neural Information Processing Systems},
  pages     = {5998--6008},
  year      = {2017}
}
${FENCE}
`;

/**
 * The citation example. `c`: title, intro, sections (seven [heading, paragraph] pairs,
 * in this order: one citation, two keys, a locator, the same work twice, the LaTeX form,
 * an unknown key, several keys with one locator), bibHeading and bibNote. The paragraphs
 * carry the citations themselves.
 */
export function citeDoc(c) {
  if (c.sections.length !== 7) throw new Error('the citation example has seven sections');
  const sections = c.sections.map(([heading, text], i) => `## ${i + 1}. ${heading}\n\n${text}\n`).join('\n');
  return `# ${c.title}\n\n${c.intro}\n\n${sections}\n## ${c.bibHeading}\n\n${c.bibNote}\n\n${CITE_BIB}`;
}

/** The diagram example: the same seven diagrams in every language, with `m`'s labels. */
export function mermaidDoc(m) {
  return `# ${m.title}

${m.intro}

## ${m.flow}

${FENCE}mermaid
flowchart LR
  A["${m.start}"] --> B{"${m.approved}"}
  B -->|${m.yes}| C["${m.publish}"]
  B -->|${m.no}| D["${m.revise}"]
  D --> A
${FENCE}

## ${m.seq}

${FENCE}mermaid
sequenceDiagram
  participant U as ${m.user}
  participant T as Tova
  participant H as ${m.host}
  U->>T: Ctrl+S
  T->>H: write_file_at
  H-->>T: ${m.ok}
  T-->>U: ${m.saved}
${FENCE}

## ${m.cls}

${FENCE}mermaid
classDiagram
  class Document {
    +String name
    +String path
    +save()
  }
  class Tab {
    +int id
    +bool dirty
  }
  Tab --> Document
${FENCE}

## ${m.state}

${FENCE}mermaid
stateDiagram-v2
  state "${m.clean}" as Clean
  state "${m.dirty}" as Dirty
  [*] --> Clean
  Clean --> Dirty: ${m.edit}
  Dirty --> Clean: ${m.save}
  Dirty --> [*]: ${m.discard}
${FENCE}

## ${m.gantt}

${FENCE}mermaid
gantt
  title ${m.plan}
  dateFormat YYYY-MM-DD
  section ${m.draft}
  ${m.outline} :a1, 2024-01-01, 3d
  ${m.writing} :after a1, 5d
  section ${m.review}
  ${m.revision} :2024-01-10, 4d
${FENCE}

## ${m.pie}

${FENCE}mermaid
pie title ${m.time}
  "${m.writing}" : 55
  "${m.reading}" : 30
  "${m.review}" : 15
${FENCE}

## ${m.er}

${FENCE}mermaid
erDiagram
  AUTHOR ||--o{ NOTE : "${m.writes}"
  NOTE }o--o{ TAG : "${m.has}"
  NOTE {
    string title
    date created
  }
${FENCE}
`;
}

const SHORTCUTS = ['Ctrl+N', 'Ctrl+O', 'Ctrl+S', 'Ctrl+Shift+S', 'Ctrl+W', 'Ctrl+F', 'Ctrl+H', 'Ctrl+B'];

/**
 * The welcome document. `w`: title, intro, start and features ([heading, items]),
 * table ([heading, [shortcut header, action header], one action per shortcut]), tasks
 * ([heading, three items]), colour ([heading, line with the two coloured spans]),
 * formulas ([heading, line with the inline formula]), code ([heading, greeting]). The
 * greeting is the string the code returns, with "{name}" where the name goes.
 */
export function tovaDoc(w) {
  const list = (items) => items.map((item) => `- ${item}`).join('\n');
  const [tableHeading, [keyHead, actionHead], actions] = w.table;
  if (actions.length !== SHORTCUTS.length) throw new Error('one action per shortcut');
  const rows = SHORTCUTS.map((key, i) => `| ${key} | ${actions[i]} |`).join('\n');
  const [tasksHeading, [done, ...open]] = w.tasks;
  const tasks = [`- [x] ${done}`, ...open.map((item) => `- [ ] ${item}`)].join('\n');
  return `# ${w.title}

![Tova](@ICON@)

${w.intro}

## ${w.start[0]}

${list(w.start[1])}

## ${w.features[0]}

${list(w.features[1])}

## ${tableHeading}

| ${keyHead} | ${actionHead} |
|---|---|
${rows}

## ${tasksHeading}

${tasks}

## ${w.colour[0]}

${w.colour[1]}

## ${w.formulas[0]}

${w.formulas[1]}

$$
\\int_{-\\infty}^{\\infty} e^{-x^2}\\,dx = \\sqrt{\\pi}
$$

## ${w.code[0]}

${FENCE}python
def greet(name):
    return f"${w.code[1]}"
${FENCE}
`;
}
