// The welcome document opened on the first start (example kind "tova"). Its picture
// stands as "@ICON@" in the templates and names the icon file beside the application
// icon, which is why the welcome tab takes the icon's folder as its directory. Formulas
// and code come last: the first screen of the first start then needs none of the
// libraries that are loaded at first use.

export const WELCOME_KIND = 'tova';
export const ICON_FILE = 'tova_icon.png';

const TEMPLATES = Object.freeze({
  zh: `# 欢迎使用 Tova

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
`,
  en: `# Welcome to Tova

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
`,
});

/** The welcome text in `lang` (Chinese when there is none in that language), trimmed, with its picture named. */
export function welcomeText(lang) {
  const template = TEMPLATES[lang] ?? TEMPLATES.zh;
  return template.trim().replaceAll('@ICON@', ICON_FILE);
}

/**
 * The current text of a built-in example `kind` in `lang`; "" for kinds this module does
 * not hold, which the session then leaves as they were written.
 */
export function sampleTemplate(kind, lang) {
  return kind === WELCOME_KIND ? welcomeText(lang) : '';
}
