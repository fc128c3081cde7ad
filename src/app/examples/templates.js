// The built-in example documents, one template per kind and language, and the text a
// new example tab starts with. Plain data and string work: no DOM, no host.

/** Kinds of example and the names of their tabs. */
export const EXAMPLE_NAMES = Object.freeze({
  cite: 'cite-example.md',
  mermaid: 'mermaid-example.md',
  wiki: 'wiki-example.md',
  tova: 'Tova-example.md',
});

/** The welcome document's picture: a file beside the application icon. */
export const ICON_FILE = 'tova_icon.png';
const ICON_MARK = /@ICON@/g;

const FENCE = '```';

// The embedded bibliography of the citation example, the same in every language: two
// articles (one with volume, number and pages, one with volume and pages) and a
// conference paper. The first article here is cited second in the text, so the numbers
// follow the text, not this list.
const CITE_BIB = `${FENCE}bibtex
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

const CITE_ZH = `
# 引用示例

本文演示如何在 Markdown 中引用文献。文献库就嵌在本文末尾的 bibtex 代码块里，所以这份文档自成一体；也可以通过工具栏的"文献"按钮或菜单加载一个外部 .bib 文件来代替它。预览按首次出现的顺序为文献编号，并在文末生成参考文献列表。点击上标编号跳到对应条目，点击条目前的编号跳回引用处。

## 1. 单篇引用

在方括号中写 @ 和文献键即可引用：深度学习的综述见 [@lecun2015deep]。

## 2. 多篇文献

多篇文献用分号分隔，放在同一对方括号里：[@chen2017sensing; @vaswani2017attention]。

## 3. 页码与定位

在键后加逗号和定位信息：[@lecun2015deep, p. 438]。

## 4. 重复引用

同一篇文献再次引用时沿用第一次的编号：Transformer 模型 [@vaswani2017attention] 的核心是自注意力机制 [@vaswani2017attention, 第 3 节]。

## 5. LaTeX 写法

也可以沿用 LaTeX 的写法：\\cite{chen2017sensing}，多个键用逗号分隔：\\citep{lecun2015deep, vaswani2017attention}。

## 6. 未知文献

文献库里没有的键显示为问号：[@unknown2020]。

## 7. 多个键共用定位

多个键也可以带一个定位信息，它属于整组引用：[@lecun2015deep; @chen2017sensing, p. 12]。

## 内嵌文献库

下面的 bibtex 代码块不会显示在预览中，但其中的条目可以被引用。注意第一条在正文中是第二个被引用的，所以编号为 2。

${CITE_BIB}`;

const CITE_EN = `
# Citation example

This document shows how to cite works in Markdown. Its bibliography is embedded in the bibtex block at the end, so the document is self-contained; you can load an external .bib file instead from the "Refs" button of the toolbar or from the menu. The preview numbers the works in order of first appearance and adds a reference list at the end. Click a superscript number to reach its entry, and the number in front of an entry to jump back to where it is cited.

## 1. A single citation

Write @ and the key inside square brackets: for a survey of deep learning see [@lecun2015deep].

## 2. Two keys

Separate several works with a semicolon inside one pair of brackets: [@chen2017sensing; @vaswani2017attention].

## 3. A locator

Add a comma and a locator after the key: [@lecun2015deep, p. 438].

## 4. The same work twice

A work cited again keeps its first number: the Transformer [@vaswani2017attention] is built on self-attention [@vaswani2017attention, sec. 3].

## 5. The LaTeX form

The LaTeX form works too: \\cite{chen2017sensing}, and several keys separated by commas: \\citep{lecun2015deep, vaswani2017attention}.

## 6. An unknown key

A key that the bibliography lacks shows as a question mark: [@unknown2020].

## 7. Several keys with one locator

Several keys may share one locator, which belongs to the whole group: [@lecun2015deep; @chen2017sensing, p. 12].

## The embedded bibliography

The bibtex block below is not shown in the preview, but its entries can be cited. Its first entry is the second work cited in the text, so it is numbered 2.

${CITE_BIB}`;

/** The diagrams are the same in every language; only the headings around them change. */
function mermaidDoc(h) {
  return `
# ${h.title}

${h.intro}

## ${h.flow}

${FENCE}mermaid
flowchart LR
  A[${h.a}] --> B{${h.b}}
  B -- ${h.yes} --> C[${h.c}]
  B -- ${h.no} --> D[${h.d}]
  D --> A
${FENCE}

## ${h.seq}

${FENCE}mermaid
sequenceDiagram
  participant U as User
  participant T as Tova
  participant H as Host
  U->>T: Ctrl+S
  T->>H: write_file_at
  H-->>T: ok
  T-->>U: saved
${FENCE}

## ${h.cls}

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

## ${h.state}

${FENCE}mermaid
stateDiagram-v2
  [*] --> Clean
  Clean --> Dirty: edit
  Dirty --> Clean: save
  Dirty --> [*]: discard
${FENCE}

## ${h.gantt}

${FENCE}mermaid
gantt
  title Plan
  dateFormat YYYY-MM-DD
  section Draft
  Outline   :a1, 2024-01-01, 3d
  Writing   :after a1, 5d
  section Review
  Revision  :2024-01-10, 4d
${FENCE}

## ${h.pie}

${FENCE}mermaid
pie title Time
  "Writing" : 55
  "Reading" : 30
  "Review" : 15
${FENCE}

## ${h.er}

${FENCE}mermaid
erDiagram
  AUTHOR ||--o{ NOTE : writes
  NOTE }o--o{ TAG : has
  NOTE {
    string title
    date created
  }
${FENCE}
`;
}

const MERMAID_ZH = mermaidDoc({
  title: '图表示例', intro: '每个 mermaid 代码块在预览中渲染为图表；点击图表可以放大查看。',
  flow: '流程图', seq: '时序图', cls: '类图', state: '状态图', gantt: '甘特图', pie: '饼图', er: '实体关系图',
  a: '开始', b: '通过？', yes: '是', no: '否', c: '发布', d: '修改',
});
const MERMAID_EN = mermaidDoc({
  title: 'Diagram example', intro: 'Every mermaid code block renders as a diagram in the preview; click a diagram to view it larger.',
  flow: 'Flowchart', seq: 'Sequence diagram', cls: 'Class diagram', state: 'State diagram', gantt: 'Gantt chart', pie: 'Pie chart', er: 'Entity-relationship diagram',
  a: 'Start', b: 'Approved?', yes: 'yes', no: 'no', c: 'Publish', d: 'Revise',
});

const WIKI_ZH = `
# 双链示例

在工作区（一个文件夹）中，文档之间可以用双链互相链接。

## 标题跳转

[[#标题跳转]] 跳到本文档的标题；加竖线可以写显示文字：[[#反向链接|看反向链接一节]]。

## 跨文件链接

[[术语表]] 打开工作区中的另一个文档，[[注意力机制]] 打开子文件夹里的文档：只写文件名就能找到。没有打开工作区时，页面链接显示为待定。

## 反向链接

侧边栏的"反向链接"页列出链接到当前文档的所有文件。

## 不算双链的写法

- 代码里的 \`[[术语表]]\` 不是链接。
- 后面紧跟圆括号的 [[术语表]](https://example.com) 是普通 Markdown 链接。
`;

const WIKI_EN = `
# Wikilink example

In a workspace (a folder), documents link to each other with wikilinks.

## Heading jumps

[[#Heading jumps]] jumps to a heading of this document; a bar adds a display text: [[#Backlinks|see the backlinks section]].

## Cross-file links

[[Glossary]] opens another document of the workspace, [[attention|this one]] a document in a subfolder: the file name alone finds it. Without an open workspace, page links show as pending.

## Backlinks

The sidebar's "Backlinks" tab lists every file that links to the current document.

## Forms that are not wikilinks

- \`[[Glossary]]\` inside code is no link.
- [[Glossary]](https://example.com), followed by a parenthesis, is an ordinary Markdown link.
`;

const TOVA_ZH = `# 欢迎使用 Tova

![Tova](@ICON@)

Tova 是一个本地的 Markdown 阅读与编辑器：左侧编辑源文本，右侧实时预览。所有文档都保存在你自己的磁盘上。

## 开始

- 新建文档：Ctrl+N，或工具栏最左边的按钮
- 打开文件：Ctrl+O，或把文件拖进窗口
- 打开文件夹作为知识库：菜单"文件"中的"打开文件夹"
- 关闭程序前不必保存：打开的标签页和未保存的内容会在下次启动时回来

## 功能

- 多标签页与多窗口，未保存的内容会自动保留，下次启动时恢复
- GitHub 风格的 Markdown、TeX 数学公式、代码高亮和 Mermaid 图表
- 打开文件夹作为知识库：\`[[维基链接]]\`、反向链接与侧边栏
- 用 BibTeX 文献库编号引用，在文末生成参考文献
- 导出 PDF、独立 HTML 和可编译的 LaTeX
- 可选的 AI 助手：改写选中文本、在光标处生成或就文档提问

## 表格

| 快捷键 | 作用 |
|---|---|
| Ctrl+N | 新建 |
| Ctrl+O | 打开 |
| Ctrl+S | 保存 |
| Ctrl+Shift+S | 另存为 |
| Ctrl+W | 关闭标签页 |
| Ctrl+F | 查找 |
| Ctrl+H | 替换 |
| Ctrl+B | 加粗 |

## 任务

- [x] 打开 Tova
- [ ] 写下第一篇笔记
- [ ] 保存到磁盘

## 颜色

工具栏的颜色按钮可以给文字上色：<span style="color: #1971c2;">蓝色文字</span>、<span style="color: #e03131;">红色文字</span>。

## 公式

行内公式 $E = mc^2$，以及独立公式：

$$
\\int_{-\\infty}^{\\infty} e^{-x^2}\\,dx = \\sqrt{\\pi}
$$

## 代码

\`\`\`python
def greet(name):
    return f"你好，{name}！"
\`\`\`
`;

const TOVA_EN = `# Welcome to Tova

![Tova](@ICON@)

Tova is a local Markdown reader and editor: edit the source on the left and see the live preview on the right. Every document stays on your own disk.

## Getting started

- New document: Ctrl+N, or the first button of the toolbar
- Open a file: Ctrl+O, or drop it on the window
- Open a folder as a vault: "Open folder" in the File menu
- No need to save before quitting: open tabs and unsaved text come back at the next start

## Features

- Several tabs and windows; unsaved text is kept automatically and comes back at the next start
- GitHub-flavoured Markdown, TeX mathematics, highlighted code and Mermaid diagrams
- Open a folder as a vault: \`[[wikilinks]]\`, backlinks and a sidebar
- Numbered citations from a BibTeX library, with a reference list at the end
- Export to PDF, a standalone HTML page and compilable LaTeX
- An optional AI assistant: rewrite a selection, write at the cursor or ask about the document

## Table

| Shortcut | Action |
|---|---|
| Ctrl+N | New |
| Ctrl+O | Open |
| Ctrl+S | Save |
| Ctrl+Shift+S | Save as |
| Ctrl+W | Close the tab |
| Ctrl+F | Find |
| Ctrl+H | Replace |
| Ctrl+B | Bold |

## Tasks

- [x] Open Tova
- [ ] Write a first note
- [ ] Save it to disk

## Colour

The colour button of the toolbar colours text: <span style="color: #1971c2;">blue text</span>, <span style="color: #e03131;">red text</span>.

## Formulas

Inline $E = mc^2$, and a display formula:

$$
\\int_{-\\infty}^{\\infty} e^{-x^2}\\,dx = \\sqrt{\\pi}
$$

## Code

\`\`\`python
def greet(name):
    return f"Hello, {name}!"
\`\`\`
`;

/** Templates by id: kind + "-example-tpl-" + language code. */
export const TEMPLATES = Object.freeze({
  'cite-example-tpl-zh': CITE_ZH,
  'cite-example-tpl-en': CITE_EN,
  'mermaid-example-tpl-zh': MERMAID_ZH,
  'mermaid-example-tpl-en': MERMAID_EN,
  'wiki-example-tpl-zh': WIKI_ZH,
  'wiki-example-tpl-en': WIKI_EN,
  'tova-example-tpl-zh': TOVA_ZH,
  'tova-example-tpl-en': TOVA_EN,
});

const own = (table, key) => Object.prototype.hasOwnProperty.call(table, key);

/**
 * The text of an example of `kind` in `lang`: that language's template, else the
 * Chinese one, trimmed; "" for an unknown kind. In the welcome document the picture
 * names the icon file (the tab's folder is the icon's, so the name alone resolves).
 */
export function getSampleDoc(kind, lang = 'zh', templates = TEMPLATES) {
  const id = `${kind}-example-tpl-${lang}`;
  const fallback = `${kind}-example-tpl-zh`;
  const raw = own(templates, id) ? templates[id] : own(templates, fallback) ? templates[fallback] : '';
  const text = raw.trim();
  return kind === 'tova' ? text.replace(ICON_MARK, ICON_FILE) : text;
}
